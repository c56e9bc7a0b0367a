#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

// Looks for a byte string, comparing the needle in full only where its rarest
// bytes stand where they belong.
class ByteSearch final
{
public:
    explicit ByteSearch(std::string needle);

    // Where the needle first starts at or after `from`, or npos: a pass 32
    // positions at a time where the processor can, testing the needle's two
    // rarest bytes before comparing it whole.
    static constexpr std::size_t npos = std::string_view::npos;
    std::size_t find(std::string_view haystack, std::size_t from = 0) const;

    // Calls onMatch(position) for the needle's positions from `from` on, in
    // one pass; onMatch returns where to go on from (past the position), or
    // npos to stop. A caller that wants one match per record jumps to the
    // next record instead of starting a search for each.
    template<typename OnMatch>
    void forEachMatch(std::string_view haystack, std::size_t from, OnMatch&& onMatch) const
    {
        scanMatches(
            haystack, from,
            [](void* context, std::size_t position) -> std::size_t {
                return (*static_cast<std::remove_reference_t<OnMatch>*>(context))(position);
            },
            &onMatch);
    }

    // How many positions the needle starts at, overlapping ones included: a
    // pass over a whole buffer, 128 positions at a time where the processor
    // can.
    std::size_t count(std::string_view haystack) const;

private:
    using MatchCallback = std::size_t (*)(void* context, std::size_t position);
    void scanMatches(std::string_view haystack, std::size_t from, MatchCallback onMatch, void* context) const;
    bool matchesAt(const char* candidate) const;

    std::string m_needle;
    std::size_t m_firstOffset = 0;
    std::size_t m_secondOffset = 0;
};
