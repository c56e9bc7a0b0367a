#pragma once

#include <QtGlobal>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// Finds a byte string in a large buffer. It compares two of the needle's
// bytes, the rarest ones, at 128 positions at once and checks the whole needle
// only where both agree, so a pass over a catalogue's text runs at close to
// memory speed.
class ByteSearch final
{
public:
    static constexpr std::size_t npos = std::string_view::npos;

    explicit ByteSearch(std::string needle);

    // The first position at or after `from` where the needle starts, or npos.
    std::size_t find(std::string_view haystack, std::size_t from) const;
    // How many positions the needle starts at, overlapping ones included.
    std::size_t count(std::string_view haystack) const;

    // `haystack` is cut into segments: segment i is [starts[i], starts[i + 1]),
    // and `starts` ends with haystack.size(). Writes i + 1 for every segment i
    // that holds the needle into out[1], out[2], … in order and returns how
    // many there are. The caller makes sure no match can span two segments.
    std::size_t findSegments(std::string_view haystack, std::span<const std::size_t> starts, qint16* out) const;

private:
    std::string m_needle;
    std::size_t m_firstOffset = 0;
    std::size_t m_secondOffset = 0;
};
