#include "catalogue/ByteSearch.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ORVEK_BYTESEARCH_AVX2 1
#include <immintrin.h>
#endif

namespace {

// How often a byte turns up in lower-cased catalogue text, roughly, from the
// letter frequencies of English prose. Comparing the needle's two rarest bytes
// first leaves the fewest places to check in full.
constexpr std::array<unsigned char, 256> kCommonness = [] {
    std::array<unsigned char, 256> table{};
    for (auto& value : table)
        value = 1;
    constexpr const char* letters = "etaoinshrdlcumwfgypbvkjxqz"; // most common first
    for (int i = 0; letters[i]; ++i)
        table[static_cast<unsigned char>(letters[i])] = static_cast<unsigned char>(200 - 7 * i);
    for (unsigned char c = '0'; c <= '9'; ++c)
        table[c] = 40;
    table[' '] = 255;
    table['.'] = table[','] = table['-'] = 60;
    table['/'] = table['_'] = table['\''] = table['"'] = 30;
    return table;
}();

bool equalsAt(const char* candidate, std::string_view needle)
{
    return std::memcmp(candidate, needle.data(), needle.size()) == 0;
}

#ifdef ORVEK_BYTESEARCH_AVX2

bool hasAvx2()
{
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

// Walks the haystack 128 bytes at a time, testing at each position whether the
// needle's two chosen bytes are where they belong, and calls
// onCandidate(position) for each position where they are, in order. Returns
// the first position the loop did not reach.
template<typename OnCandidate>
__attribute__((target("avx2"))) std::size_t scanAvx2(std::string_view haystack, std::size_t firstOffset,
                                                     std::size_t secondOffset, char firstByte, char secondByte,
                                                     OnCandidate&& onCandidate)
{
    const __m256i first = _mm256_set1_epi8(firstByte);
    const __m256i second = _mm256_set1_epi8(secondByte);
    const char* data = haystack.data();
    const std::size_t reach = std::max(firstOffset, secondOffset);
    const auto pairs = [&](const char* block) __attribute__((target("avx2"))) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + firstOffset));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + secondOffset));
        return static_cast<quint64>(static_cast<quint32>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(first, a), _mm256_cmpeq_epi8(second, b)))));
    };

    std::size_t i = 0;
    for (; i + reach + 128 <= haystack.size(); i += 128) {
        const char* block = data + i;
        // Bit k of a half stands for position i + 64 * half + k.
        const quint64 halves[2] = {pairs(block) | (pairs(block + 32) << 32), pairs(block + 64) | (pairs(block + 96) << 32)};
        for (int half = 0; half < 2; ++half) {
            for (quint64 mask = halves[half]; mask != 0; mask &= mask - 1)
                onCandidate(i + 64 * half + static_cast<std::size_t>(__builtin_ctzll(mask)));
        }
    }
    return i;
}

// Tests 32 positions at a time from `from` whether the needle's two chosen
// bytes are where they belong, and hands each position where they are to
// onCandidate, in order; onCandidate returns the position to go on from
// (beyond the one it was given) or npos to stop. Returns the first position
// the loop did not reach, or npos when it was stopped.
template<typename OnCandidate>
__attribute__((target("avx2"))) std::size_t scanFromAvx2(std::string_view haystack, std::size_t from,
                                                         std::size_t firstOffset, std::size_t secondOffset,
                                                         char firstByte, char secondByte, OnCandidate&& onCandidate)
{
    const __m256i first = _mm256_set1_epi8(firstByte);
    const __m256i second = _mm256_set1_epi8(secondByte);
    const char* data = haystack.data();
    const std::size_t reach = std::max(firstOffset, secondOffset);
    std::size_t i = from;
    while (i + reach + 32 <= haystack.size()) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + firstOffset));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + secondOffset));
        auto mask = static_cast<quint32>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(first, a), _mm256_cmpeq_epi8(second, b))));
        std::size_t next = i + 32;
        while (mask != 0) {
            const std::size_t resume = onCandidate(i + static_cast<std::size_t>(__builtin_ctz(mask)));
            if (resume == ByteSearch::npos)
                return ByteSearch::npos;
            if (resume >= i + 32) {
                next = resume;
                break;
            }
            mask &= ~((quint32(1) << (resume - i)) - 1);
        }
        i = next;
    }
    return i;
}

#endif

} // namespace

ByteSearch::ByteSearch(std::string needle)
    : m_needle(std::move(needle))
{
    // The two rarest bytes of the needle (the same one twice for a single byte).
    const auto commonness = [this](std::size_t i) { return kCommonness[static_cast<unsigned char>(m_needle[i])]; };
    for (std::size_t i = 1; i < m_needle.size(); ++i) {
        if (commonness(i) < commonness(m_firstOffset))
            m_firstOffset = i;
    }
    m_secondOffset = m_firstOffset;
    for (std::size_t i = 0; i < m_needle.size(); ++i) {
        if (i != m_firstOffset && (m_secondOffset == m_firstOffset || commonness(i) < commonness(m_secondOffset)))
            m_secondOffset = i;
    }
}

bool ByteSearch::matchesAt(const char* candidate) const
{
    // The two chosen bytes are all of a needle of one or two.
    return m_needle.size() <= 2 || equalsAt(candidate, m_needle);
}

void ByteSearch::scanMatches(std::string_view haystack, std::size_t from, MatchCallback onMatch, void* context) const
{
    const std::size_t n = m_needle.size();
    if (from > haystack.size() || n > haystack.size() - from)
        return;
    const char* const data = haystack.data();
    if (n == 0) {
        for (std::size_t at = from; at <= haystack.size();) {
            at = onMatch(context, at);
            if (at == npos)
                return;
        }
        return;
    }
    const std::size_t last = haystack.size() - n; // the last position a whole needle fits at
    const char first = m_needle[m_firstOffset];
    const char second = m_needle[m_secondOffset];
    // A candidate that is no match goes on from the next position.
    const auto onCandidate = [&](std::size_t position) -> std::size_t {
        if (position > last)
            return npos;
        if (!matchesAt(data + position))
            return position + 1;
        return onMatch(context, position);
    };
    std::size_t at = from;
#ifdef ORVEK_BYTESEARCH_AVX2
    if (hasAvx2()) {
        at = scanFromAvx2(haystack, from, m_firstOffset, m_secondOffset, first, second, onCandidate);
        if (at == npos)
            return;
    }
#endif
    while (at <= last) {
        if (data[at + m_firstOffset] == first && data[at + m_secondOffset] == second) {
            at = onCandidate(at);
            if (at == npos)
                return;
        } else {
            ++at;
        }
    }
}

std::size_t ByteSearch::find(std::string_view haystack, std::size_t from) const
{
    std::size_t found = npos;
    forEachMatch(haystack, from, [&found](std::size_t position) {
        found = position;
        return npos;
    });
    return found;
}

std::size_t ByteSearch::count(std::string_view haystack) const
{
    const std::string_view needle = m_needle;
    if (needle.empty())
        return haystack.size() + 1;
    std::size_t total = 0;
    std::size_t from = 0;
#ifdef ORVEK_BYTESEARCH_AVX2
    if (hasAvx2()) {
        from = scanAvx2(haystack, m_firstOffset, m_secondOffset, needle[m_firstOffset], needle[m_secondOffset],
                        [&](std::size_t position) {
                            if (position + needle.size() <= haystack.size()
                                && equalsAt(haystack.data() + position, needle))
                                ++total;
                        });
    }
#endif
    for (std::size_t hit = haystack.find(needle, from); hit != std::string_view::npos; hit = haystack.find(needle, hit + 1))
        ++total;
    return total;
}
