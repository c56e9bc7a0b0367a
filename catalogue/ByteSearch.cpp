#include "catalogue/ByteSearch.h"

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

bool matchesAt(const char* candidate, std::string_view needle)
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
// onCandidate(position) for each position where they are. onCandidate returns
// the position to go on from (a position already passed means "carry on"), or
// npos to stop. Returns the first position the loop did not reach, or npos.
template<typename OnCandidate>
__attribute__((target("avx2"))) inline std::size_t scanAvx2(std::string_view haystack, std::size_t from,
                                                            std::size_t firstOffset, std::size_t secondOffset,
                                                            char firstByte, char secondByte,
                                                            OnCandidate&& onCandidate)
{
    const __m256i first = _mm256_set1_epi8(firstByte);
    const __m256i second = _mm256_set1_epi8(secondByte);
    const char* data = haystack.data();
    const std::size_t reach = std::max(firstOffset, secondOffset);
    const auto pairs = [&](const char* block) __attribute__((target("avx2"))) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + firstOffset));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + secondOffset));
        return _mm256_and_si256(_mm256_cmpeq_epi8(first, a), _mm256_cmpeq_epi8(second, b));
    };

    std::size_t i = from;
    while (i + reach + 128 <= haystack.size()) {
        const char* block = data + i;
        const __m256i p0 = pairs(block);
        const __m256i p1 = pairs(block + 32);
        const __m256i p2 = pairs(block + 64);
        const __m256i p3 = pairs(block + 96);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(p0, p1), _mm256_or_si256(p2, p3));
        if (_mm256_testz_si256(any, any)) {
            i += 128;
            continue;
        }
        // The four masks as one: bit k stands for position i + k.
        const auto low = static_cast<quint64>(static_cast<quint32>(_mm256_movemask_epi8(p0)))
            | (static_cast<quint64>(static_cast<quint32>(_mm256_movemask_epi8(p1))) << 32);
        const auto high = static_cast<quint64>(static_cast<quint32>(_mm256_movemask_epi8(p2)))
            | (static_cast<quint64>(static_cast<quint32>(_mm256_movemask_epi8(p3))) << 32);
        std::size_t next = i + 128;
        for (int half = 0; half < 2; ++half) {
            quint64 mask = half == 0 ? low : high;
            while (mask != 0) {
                const std::size_t position = i + 64 * half + static_cast<std::size_t>(__builtin_ctzll(mask));
                const std::size_t resume = onCandidate(position);
                if (resume == ByteSearch::npos)
                    return ByteSearch::npos;
                if (resume > position) {
                    next = resume;
                    half = 2; // the rest of this block lies before the resume point
                    break;
                }
                mask &= mask - 1;
            }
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

std::size_t ByteSearch::find(std::string_view haystack, std::size_t from) const
{
    const std::string_view needle = m_needle;
    if (from > haystack.size())
        return npos;
    if (needle.empty())
        return from;
#ifdef ORVEK_BYTESEARCH_AVX2
    if (hasAvx2()) {
        std::size_t found = npos;
        const std::size_t stopped = scanAvx2(haystack, from, m_firstOffset, m_secondOffset, needle[m_firstOffset],
                                             needle[m_secondOffset], [&](std::size_t position) {
                                                 if (position + needle.size() > haystack.size()
                                                     || !matchesAt(haystack.data() + position, needle))
                                                     return std::size_t{0};
                                                 found = position;
                                                 return npos;
                                             });
        if (stopped == npos)
            return found;
        from = stopped;
    }
#endif
    return haystack.find(needle, from);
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
        from = scanAvx2(haystack, 0, m_firstOffset, m_secondOffset, needle[m_firstOffset], needle[m_secondOffset],
                        [&](std::size_t position) {
                            if (position + needle.size() <= haystack.size()
                                && matchesAt(haystack.data() + position, needle))
                                ++total;
                            return std::size_t{0};
                        });
    }
#endif
    for (std::size_t hit = haystack.find(needle, from); hit != npos; hit = haystack.find(needle, hit + 1))
        ++total;
    return total;
}

std::size_t ByteSearch::findSegments(std::string_view haystack, std::span<const std::size_t> starts, qint16* out) const
{
    const std::string_view needle = m_needle;
    std::size_t count = 0;
    std::size_t segment = 0;
    // Records the segment holding a match and says where the next one starts.
    const auto record = [&](std::size_t position) {
        while (starts[segment + 1] <= position)
            ++segment;
        out[++count] = static_cast<qint16>(segment + 1);
        ++segment;
        return starts[segment];
    };

    std::size_t from = 0;
#ifdef ORVEK_BYTESEARCH_AVX2
    if (!needle.empty() && hasAvx2()) {
        from = scanAvx2(haystack, 0, m_firstOffset, m_secondOffset, needle[m_firstOffset], needle[m_secondOffset],
                        [&](std::size_t position) {
                            if (position + needle.size() > haystack.size()
                                || !matchesAt(haystack.data() + position, needle))
                                return std::size_t{0};
                            return record(position);
                        });
    }
#endif
    for (std::size_t hit = find(haystack, from); hit != npos; hit = find(haystack, record(hit)))
        ;
    return count;
}
