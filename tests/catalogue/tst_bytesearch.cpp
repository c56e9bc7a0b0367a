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
    EXPECT_TRUE(server.occursIn(text));
    EXPECT_TRUE(server.occursIn("server"));
    EXPECT_FALSE(server.occursIn("serve"));
    EXPECT_FALSE(server.occursIn(""));
    EXPECT_TRUE(ByteSearch("").occursIn("anything"));
    EXPECT_EQ(ByteSearch("aa").count("aaaa"), 3u); // overlapping matches count
}

// Long random texts over a small alphabet give matches and near misses at
// every position of the 16- and 128-byte blocks, across block edges and in the
// tails after the last whole block.
TEST(ByteSearch, AgreesWithAPlainSearchOnRandomText)
{
    QRandomGenerator random(11);
    const std::string alphabet = "abcv \xc3\xa9";
    for (int round = 0; round < 200; ++round) {
        std::string text(static_cast<std::size_t>(random.bounded(1, 700)), ' ');
        for (char& c : text)
            c = alphabet[random.bounded(static_cast<int>(alphabet.size()))];
        const std::size_t length = static_cast<std::size_t>(random.bounded(1, 7));
        const std::size_t at = static_cast<std::size_t>(random.bounded(static_cast<int>(text.size())));
        std::string needle = text.substr(at, length);
        if (round % 3 == 0)
            needle.back() = 'v';
        const ByteSearch search(needle);
        EXPECT_EQ(search.count(text), countByHand(text, needle)) << "needle \"" << needle << "\"";
        EXPECT_EQ(search.occursIn(text), text.find(needle) != std::string::npos) << "needle \"" << needle << "\"";
    }
}

} // namespace
