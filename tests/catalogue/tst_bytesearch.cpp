// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/ByteSearch.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    EXPECT_EQ(ByteSearch("").count("ab"), 3u);
    EXPECT_EQ(ByteSearch("aa").count("aaaa"), 3u); // overlapping matches count
}

// Records laid end to end, as the search buffers hold them, each ending with
// a NUL.
struct Records
{
    std::string text;
    std::vector<std::size_t> starts{0};

    void add(std::string_view record)
    {
        text += record;
        text += '\0';
        starts.push_back(text.size());
    }
};

std::vector<char> marked(const std::string& needle, const Records& records, std::vector<char> marks)
{
    ByteSearch(needle).markRecords(records.text, records.starts.data(), 1, marks);
    return marks;
}

TEST(ByteSearch, MarksRecordsHoldingTheNeedle)
{
    Records records;
    for (const char* record : {"server", "serve", "", "a server at the end server", "sserverr", "x", "servers"})
        records.add(record);
    EXPECT_EQ(marked("server", records, std::vector<char>(7, 0)), (std::vector<char>{1, 0, 0, 1, 1, 0, 1}));
    // A marked record stays marked and is not searched.
    EXPECT_EQ(marked("server", records, {0, 1, 0, 0, 0, 1, 0}), (std::vector<char>{1, 1, 0, 1, 1, 1, 1}));
    EXPECT_EQ(marked("vea", records, std::vector<char>(7, 0)), std::vector<char>(7, 0));
    EXPECT_EQ(marked("x", records, std::vector<char>(7, 0)), (std::vector<char>{0, 0, 0, 0, 0, 1, 0}));
}

// Long random texts over a small alphabet give matches and near misses at
// every position of the 32- and 128-byte blocks, across block and record
// edges and in the tails after the last whole block.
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

        // The same text cut into records of up to 90 bytes, some marked already.
        Records records;
        std::vector<char> before;
        std::vector<char> expected;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t length = std::min<std::size_t>(text.size() - at, random.bounded(0, 90));
            const std::string_view record = std::string_view(text).substr(at, length);
            records.add(record);
            before.push_back(random.bounded(4) == 0);
            expected.push_back(before.back() || record.find(needle) != std::string_view::npos);
            at += length;
        }
        EXPECT_EQ(marked(needle, records, before), expected) << "needle \"" << needle << "\"";
    }
}

} // namespace
