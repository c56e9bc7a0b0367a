#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Looks for a byte string, comparing the needle in full only where its rarest
// bytes stand where they belong.
class ByteSearch final
{
public:
    explicit ByteSearch(std::string needle);

    // Whether the needle occurs in a short haystack (a single entry's text):
    // it looks for the needle's rarest byte and compares around each one.
    bool occursIn(std::string_view haystack) const;

    // How many positions the needle starts at, overlapping ones included: a
    // pass over a whole buffer, 128 positions at a time where the processor
    // can.
    std::size_t count(std::string_view haystack) const;

private:
    std::string m_needle;
    std::size_t m_firstOffset = 0;
    std::size_t m_secondOffset = 0;
};
