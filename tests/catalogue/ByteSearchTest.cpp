/*
 * Checks ByteSearch against std::string. Fixed cases pin down where count and find begin and stop
 * at the borders of a text, and 200 rounds of generated texts compare both methods with a plain
 * search. The plain count moves on by one byte after a match, not by the needle's length, so
 * overlapping matches count on both sides.
 */
#include "catalogue/ByteSearch.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <string>

namespace {

std::size_t countByHand(std::string_view haystack, std::string_view needle)
{
    std::size_t total = 0;
    for (std::size_t at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at + 1))
        ++total;
    return total;
}

TEST(ByteSearch, EdgesOfTheHaystack)
{
    const std::string text = "server at the start, in the middle a server, and at the end a server";
    const ByteSearch server("server");
    EXPECT_EQ(server.count(text), 3u);
    EXPECT_EQ(server.find(text), 0u);
    // Starting at 1 steps over the match at 0; the next one follows the 37 bytes of "server at the
    // start, in the middle a ".
    EXPECT_EQ(server.find(text, 1), 37u);
    // Six bytes before the end is the last place the needle fits; one byte further leaves only
    // five.
    EXPECT_EQ(server.find(text, text.size() - 6), text.size() - 6);
    EXPECT_EQ(server.find(text, text.size() - 5), ByteSearch::npos);
    EXPECT_EQ(server.find("server"), 0u);
    EXPECT_EQ(server.find("serve"), ByteSearch::npos);
    EXPECT_EQ(server.find(""), ByteSearch::npos);
    EXPECT_EQ(server.find("server", 7), ByteSearch::npos); // from beyond the end
    // An empty needle matches at the starting position itself, as with std::string.
    EXPECT_EQ(ByteSearch("").find("anything", 3), 3u);
    EXPECT_EQ(ByteSearch("aa").count("aaaa"), 3u); // overlapping matches count
}

// Long random texts over a small alphabet give matches and near misses at
// every position of the 32- and 128-byte blocks, across block edges and in the
// tails after the last whole block, from any starting position.
TEST(ByteSearch, AgreesWithAPlainSearchOnRandomText)
{
    // The fixed seed repeats the same texts in each run, so a failure can be reproduced.
    QRandomGenerator random(11);
    const std::string alphabet = "abcv \xc3\xa9";
    for (int round = 0; round < 200; ++round) {
        std::string text(static_cast<std::size_t>(random.bounded(1, 700)), ' ');
        for (char& c : text)
            c = alphabet[random.bounded(static_cast<int>(alphabet.size()))];
        const std::size_t length = static_cast<std::size_t>(random.bounded(1, 7));
        const std::size_t at = static_cast<std::size_t>(random.bounded(static_cast<int>(text.size())));
        std::string needle = text.substr(at, length);
        // Changing the last byte often gives a needle that the text holds only in part.
        if (round % 3 == 0)
            needle.back() = 'v';
        const ByteSearch search(needle);
        EXPECT_EQ(search.count(text), countByHand(text, needle)) << "needle \"" << needle << "\"";
        // The extra one lets the search start exactly at the end of the text.
        const std::size_t from = static_cast<std::size_t>(random.bounded(static_cast<int>(text.size()) + 1));
        EXPECT_EQ(search.find(text, from), text.find(needle, from)) << "needle \"" << needle << "\" from " << from;
        EXPECT_EQ(search.find(text), text.find(needle)) << "needle \"" << needle << "\"";
    }
}

} // namespace
