#include "catalogue/ByteSearch.h"

#include <cstring>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ORVEK_BYTESEARCH_AVX2 1
#include <immintrin.h>
#endif

namespace {

// The scalar search for the few positions a block search leaves at the end,
// and the whole search where no vector unit is used.
std::size_t findScalar(std::string_view haystack, std::string_view needle, std::size_t from)
{
    if (from > haystack.size())
        return ByteSearch::npos;
    return haystack.find(needle, from);
}

bool restMatches(const char* candidate, std::string_view needle)
{
    // The first and last bytes already agree.
    return needle.size() <= 2 || std::memcmp(candidate + 1, needle.data() + 1, needle.size() - 2) == 0;
}

#ifdef ORVEK_BYTESEARCH_AVX2

// Calls `onMatch(position)` for every match at or after `from`, in order,
// until it returns false; returns where the vector loop stopped, so the caller
// can finish the last few positions by other means.
template<typename OnMatch>
__attribute__((target("avx2"))) std::size_t scanAvx2(std::string_view haystack, std::string_view needle,
                                                     std::size_t from, OnMatch&& onMatch)
{
    const std::size_t n = needle.size();
    const __m256i first = _mm256_set1_epi8(needle.front());
    const __m256i last = _mm256_set1_epi8(needle.back());
    const char* data = haystack.data();
    std::size_t i = from;
    for (; i + n - 1 + 32 <= haystack.size(); i += 32) {
        const __m256i blockFirst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const __m256i blockLast = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + n - 1));
        const __m256i both = _mm256_and_si256(_mm256_cmpeq_epi8(first, blockFirst), _mm256_cmpeq_epi8(last, blockLast));
        auto mask = static_cast<unsigned>(_mm256_movemask_epi8(both));
        while (mask != 0) {
            const std::size_t position = i + static_cast<std::size_t>(__builtin_ctz(mask));
            if (restMatches(data + position, needle) && !onMatch(position))
                return ByteSearch::npos;
            mask &= mask - 1;
        }
    }
    return i;
}

// The segment search: every vector block is tested for the needle, and once
// a segment holds a match the search goes on at the start of the next one,
// without leaving the loop.
__attribute__((target("avx2"))) std::size_t findSegmentsAvx2(std::string_view haystack, std::string_view needle,
                                                             std::span<const std::size_t> starts, qint16* out,
                                                             std::size_t& segment, std::size_t& stopped)
{
    const std::size_t n = needle.size();
    const __m256i first = _mm256_set1_epi8(needle.front());
    const __m256i last = _mm256_set1_epi8(needle.back());
    const char* data = haystack.data();
    std::size_t count = 0;
    std::size_t i = 0;
    while (i + n - 1 + 64 <= haystack.size()) {
        const char* block = data + i;
        const __m256i firstLow = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
        const __m256i firstHigh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
        const __m256i lastLow = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + n - 1));
        const __m256i lastHigh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + n - 1 + 32));
        const auto low = static_cast<quint32>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(first, firstLow), _mm256_cmpeq_epi8(last, lastLow))));
        const auto high = static_cast<quint32>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(first, firstHigh), _mm256_cmpeq_epi8(last, lastHigh))));
        quint64 mask = (quint64(high) << 32) | low;
        std::size_t next = i + 64;
        while (mask != 0) {
            const std::size_t position = i + static_cast<std::size_t>(__builtin_ctzll(mask));
            if (restMatches(data + position, needle)) {
                while (starts[segment + 1] <= position)
                    ++segment;
                out[++count] = static_cast<qint16>(segment + 1);
                ++segment;
                next = starts[segment];
                break;
            }
            mask &= mask - 1;
        }
        i = next;
    }
    stopped = i;
    return count;
}

bool hasAvx2()
{
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

#endif

} // namespace

ByteSearch::ByteSearch(std::string needle)
    : m_needle(std::move(needle))
{
}

std::size_t ByteSearch::find(std::string_view haystack, std::size_t from) const
{
    const std::string_view needle = m_needle;
    if (needle.empty())
        return from <= haystack.size() ? from : npos;
    if (needle.size() == 1) {
        if (from >= haystack.size())
            return npos;
        const void* hit = std::memchr(haystack.data() + from, needle.front(), haystack.size() - from);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - haystack.data()) : npos;
    }
#ifdef ORVEK_BYTESEARCH_AVX2
    if (hasAvx2()) {
        std::size_t found = npos;
        const std::size_t stopped = scanAvx2(haystack, needle, from, [&found](std::size_t position) {
            found = position;
            return false;
        });
        return stopped == npos ? found : findScalar(haystack, needle, stopped);
    }
#endif
    return findScalar(haystack, needle, from);
}

std::size_t ByteSearch::findSegments(std::string_view haystack, std::span<const std::size_t> starts, qint16* out) const
{
    const std::string_view needle = m_needle;
    std::size_t count = 0;
    std::size_t segment = 0;
    std::size_t from = 0;
#ifdef ORVEK_BYTESEARCH_AVX2
    if (!needle.empty() && hasAvx2())
        count = findSegmentsAvx2(haystack, needle, starts, out, segment, from);
#endif
    for (std::size_t hit = find(haystack, from); hit != npos; hit = find(haystack, starts[segment])) {
        while (starts[segment + 1] <= hit)
            ++segment;
        out[++count] = static_cast<qint16>(segment + 1);
        ++segment;
    }
    return count;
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
        from = scanAvx2(haystack, needle, 0, [&total](std::size_t) {
            ++total;
            return true;
        });
    }
#endif
    for (std::size_t hit = findScalar(haystack, needle, from); hit != npos; hit = findScalar(haystack, needle, hit + 1))
        ++total;
    return total;
}
