// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// Looks for a byte string, comparing the needle in full only where its two
// rarest bytes stand where they belong, 32 positions at a time where the
// processor can.
class ByteSearch final
{
public:
    explicit ByteSearch(std::string needle);

    // How many positions the needle starts at, overlapping ones included: a
    // pass over a whole buffer, 128 positions at a time where the processor
    // can.
    std::size_t count(std::string_view haystack) const;

    static constexpr std::size_t npos = std::string_view::npos;

    // For records laid end to end in `text`, record r occupying
    // [starts[r * stride], starts[(r + 1) * stride]) and ending with a byte
    // the needle lacks: sets marked[r] for each record not yet marked that
    // holds the needle. A record is searched only up to its first match, and
    // a marked one not at all.
    void markRecords(std::string_view text, const std::size_t* starts, std::size_t stride,
                     std::span<char> marked) const;

private:
    struct RecordScan;

    std::string m_needle;
    std::size_t m_firstOffset = 0;
    std::size_t m_secondOffset = 0;
};
