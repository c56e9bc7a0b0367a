// SPDX-License-Identifier: GPL-3.0-or-later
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
    const auto pairs = [&](const char* block) __attribute__((target("avx2")))
    {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + firstOffset));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + secondOffset));
        return static_cast<quint64>(static_cast<quint32>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(first, a), _mm256_cmpeq_epi8(second, b)))));
    };

    std::size_t i = 0;
    for (; i + reach + 128 <= haystack.size(); i += 128) {
        const char* block = data + i;
        // Bit k of a half stands for position i + 64 * half + k.
        const quint64 halves[2] = {pairs(block) | (pairs(block + 32) << 32),
                                   pairs(block + 64) | (pairs(block + 96) << 32)};
        for (int half = 0; half < 2; ++half) {
            for (quint64 mask = halves[half]; mask != 0; mask &= mask - 1)
                onCandidate(i + 64 * half + static_cast<std::size_t>(__builtin_ctzll(mask)));
        }
    }
    return i;
}

#endif

} // namespace

#ifdef ORVEK_BYTESEARCH_AVX2
namespace {

// Searches [at, last] of a run 32 positions at a time; returns where the
// loop stopped, or npos when the run is done.
template<typename Scan>
__attribute__((target("avx2"))) std::size_t scanRunAvx2(Scan& scan, std::size_t at, std::size_t last, std::size_t size,
                                                        std::size_t firstOffset, std::size_t secondOffset,
                                                        char firstByte, char secondByte)
{
    const __m256i first = _mm256_set1_epi8(firstByte);
    const __m256i second = _mm256_set1_epi8(secondByte);
    const std::size_t reach = std::max(firstOffset, secondOffset);
    while (at <= last && at + reach + 32 <= size) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(scan.data + at + firstOffset));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(scan.data + at + secondOffset));
        auto mask = static_cast<quint32>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(first, a), _mm256_cmpeq_epi8(second, b))));
        std::size_t next = at + 32;
        for (; mask != 0; mask &= mask - 1) {
            const std::size_t position = at + static_cast<std::size_t>(__builtin_ctz(mask));
            if (position > last)
                return ByteSearch::npos;
            if (scan.equalsAt(position)) {
                next = scan.matchAt(position);
                if (next == ByteSearch::npos)
                    return ByteSearch::npos;
                break;
            }
        }
        at = next;
    }
    return at;
}

} // namespace
#endif

// One run of unmarked records being searched: where the next record starts,
// and what a match does.
struct ByteSearch::RecordScan
{
    const ByteSearch& search;
    const char* data;
    const std::size_t* starts;
    std::size_t stride;
    std::span<char> marked;
    std::size_t record; // the record the scan is in, or before
    std::size_t runEnd; // the first record after the run

    std::size_t start(std::size_t r) const { return starts[r * stride]; }

    bool equalsAt(std::size_t position) const
    {
        const std::string& needle = search.m_needle;
        // The two tested bytes are all of a needle of one or two.
        if (needle.size() <= 2)
            return true;
        for (std::size_t k = 0; k < needle.size(); ++k) {
            if (data[position + k] != needle[k])
                return false;
        }
        return true;
    }

    // Marks the record holding a match at `position`; returns where the
    // next unmarked record of the run starts, or npos at the run's end.
    std::size_t matchAt(std::size_t position)
    {
        while (start(record + 1) <= position)
            ++record;
        marked[record] = 1;
        ++record;
        return record < runEnd ? start(record) : ByteSearch::npos;
    }
};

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
    for (std::size_t hit = haystack.find(needle, from); hit != std::string_view::npos;
         hit = haystack.find(needle, hit + 1))
        ++total;
    return total;
}

void ByteSearch::markRecords(std::string_view text, const std::size_t* starts, std::size_t stride,
                             std::span<char> marked) const
{
    const std::size_t n = m_needle.size();
    if (n == 0)
        return;
    RecordScan scan{*this, text.data(), starts, stride, marked, 0, 0};
    const std::size_t count = marked.size();
    const char first = m_needle[m_firstOffset];
    const char second = m_needle[m_secondOffset];
    std::size_t record = 0;
    while (record < count) {
        while (record < count && marked[record])
            ++record;
        std::size_t runEnd = record;
        while (runEnd < count && !marked[runEnd])
            ++runEnd;
        if (record == runEnd)
            return;
        scan.record = record;
        scan.runEnd = runEnd;
        const std::size_t end = scan.start(runEnd);
        std::size_t at = scan.start(record);
        if (end - at >= n) {
            const std::size_t last = end - n;
#ifdef ORVEK_BYTESEARCH_AVX2
            if (hasAvx2())
                at = scanRunAvx2(scan, at, last, text.size(), m_firstOffset, m_secondOffset, first, second);
#endif
            while (at <= last) {
                if (scan.data[at + m_firstOffset] == first && scan.data[at + m_secondOffset] == second
                    && scan.equalsAt(at)) {
                    at = scan.matchAt(at);
                } else {
                    ++at;
                }
            }
        }
        record = runEnd;
    }
}
