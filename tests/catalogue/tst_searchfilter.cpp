// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/Catalogue.h"
#include "tests/support/CatalogueGenerator.h"
#include "tests/support/LiteralSearch.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Checks which entries Catalogue::SearchFiles finds. The entries are written to Pimbro.dat in a
// temporary folder and loaded with LoadPimbro, so each test passes through the file format as
// well; a search then sets the view that viewEntries collects. The expected view is put together
// by entriesAt from slot numbers, taken from a table or from literalSearch, which serves as the
// reference. Slots count from 1. A search replaces the view and leaves the loaded entries alone,
// so one catalogue can serve many searches.
void PrintTo(const FileEntry& entry, std::ostream* os)
{
    *os << '{' << entry.Heading.toStdString() << " | " << entry.Subheading.toStdString() << '}';
}

namespace {

std::vector<FileEntry> viewEntries(const Catalogue& catalogue)
{
    std::vector<FileEntry> view;
    // The view is numbered from 1 up to and including its total.
    for (int i = 1; i <= catalogue.tmpTotFiles(); ++i)
        view.push_back(catalogue.tmpFiles(i));
    return view;
}

std::vector<FileEntry> entriesAt(const std::vector<FileEntry>& entries, const std::vector<int>& slots)
{
    std::vector<FileEntry> result;
    // Slot 1 is index 0. Through at, a slot of 0 or one past the end throws instead of reading
    // outside the vector.
    for (const int slot : slots)
        result.push_back(entries.at(slot - 1));
    return result;
}

// Returns void so that ASSERT can be used. A failed ASSERT leaves only this function, and the
// calling test runs on.
void loadEntries(Catalogue& catalogue, const QTemporaryDir& folder, const std::vector<FileEntry>& entries)
{
    QFile file(folder.filePath(QStringLiteral("Pimbro.dat")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(writeCatalogue(QStringLiteral("http://p/"), entries));
    // Closed before loading, so that no bytes are still waiting in the file's buffer.
    file.close();
    catalogue.LoadPimbro(folder.path());
}

FileEntry entry(const char* heading, const char* subheading, const char* fileName, const char* description)
{
    // The order differs from the parameters: the struct starts with the subheading and ends with
    // the heading. All four are strings, so a swap would compile.
    return FileEntry{QString::fromUtf8(subheading), QString::fromUtf8(fileName), QString::fromUtf8(description),
                     QString::fromUtf8(heading)};
}

// U+FEFF in front of the heading and subheading, which a careless UTF-8
// decode drops as a byte-order mark, and a NUL near the subheading's end.
FileEntry startsWithZeroWidthNoBreakSpace(FileEntry entry)
{
    entry.Heading.prepend(QChar(0xFEFF));
    entry.Subheading.prepend(QChar(0xFEFF));
    // Appended as a character, because fromUtf8 on a C string would stop at the NUL. The
    // subheading "nul" ends up as U+FEFF, n, u, l, NUL, x.
    entry.Subheading += QChar(u'\0');
    entry.Subheading += u'x';
    return entry;
}

// Slot by slot: what each entry is there to show.
const std::vector<FileEntry> kEntries = {
    entry("PHOTO Lab", "edits pictures", "lab.zip", "Crops and rotates."),                  // 1: capitals in a heading
    entry("", "", "ghost.zip", ""),                                                         // 2: nothing searched
    entry("Sound Desk", "a telephoto helper", "desk.zip", "Mixes audio."),                  // 3: inside a longer word
    entry("Zip Helper", "archives", "secretword.zip", "Only the description says banana."), // 4: description only
    entry("", "", "only.zip", "a description with no title"),                               // 5: empty titles
    entry("qx", "jw", "x.zip", "vk"),                                                       // 6: field boundaries
    entry("Äpfel Über", "straße", "u.zip", "İstanbul"),                                     // 7: beyond ASCII
    startsWithZeroWidthNoBreakSpace(entry("mark", "nul", "z.zip", "")),                     // 8: U+FEFF first
};

struct FilterCase
{
    std::string name;
    QString needle;
    // 1 searches the descriptions as well, 0 only headings and subheadings.
    int descriptionsToo;
    // In ascending order, since the comparison also checks that matches keep the order of the
    // catalogue.
    std::vector<int> slots;
};

void PrintTo(const FilterCase& c, std::ostream* os)
{
    *os << c.name;
}

class Filter : public ::testing::TestWithParam<FilterCase>
{
};

TEST_P(Filter, KeepsMatchingEntriesInCatalogueOrder)
{
    QTemporaryDir folder;
    Catalogue catalogue;
    loadEntries(catalogue, folder, kEntries);
    catalogue.SearchFiles(GetParam().needle, GetParam().descriptionsToo);
    EXPECT_EQ(viewEntries(catalogue), entriesAt(kEntries, GetParam().slots));
    // The total and the list from UpdateFiles are checked apart from the entries, so the three
    // cannot drift away from each other.
    EXPECT_EQ(catalogue.tmpTotFiles(), static_cast<int>(GetParam().slots.size()));
    EXPECT_EQ(catalogue.UpdateFiles().size(), static_cast<qsizetype>(GetParam().slots.size()));
    // The program's search must agree with the literal one on every case.
    EXPECT_EQ(literalSearch(kEntries, GetParam().needle, GetParam().descriptionsToo), GetParam().slots);
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, Filter,
    ::testing::Values(FilterCase{"EmptyTextKeepsEntriesWithAnySearchedText", QString(), 1, {1, 3, 4, 5, 6, 7, 8}},
                      FilterCase{"EmptyTextWithoutDescriptions", QString(), 0, {1, 3, 4, 6, 7, 8}},
                      FilterCase{"CapitalisedNeedleMatchesAnyCase", QStringLiteral("Photo"), 1, {1, 3}},
                      FilterCase{"DescriptionOnlyMatchWhenTicked", QStringLiteral("banana"), 1, {4}},
                      FilterCase{"DescriptionOnlyMatchWhenNotTicked", QStringLiteral("banana"), 0, {}},
                      FilterCase{"FileNameNeverMatches", QStringLiteral("secretword"), 1, {}},
                      FilterCase{"NothingMatches", QStringLiteral("no such text"), 1, {}},
                      FilterCase{"MatchesKeepCatalogueOrder", QStringLiteral("e"), 0, {1, 3, 4, 7}},
                      FilterCase{"NeverAcrossHeadingAndSubheading", QStringLiteral("xj"), 1, {}},
                      FilterCase{"NeverAcrossSubheadingAndDescription", QStringLiteral("wv"), 1, {}},
                      FilterCase{"WholeFieldMatches", QStringLiteral("JW"), 0, {6}},
                      FilterCase{"NulInNeedleNeverJoinsFields",
                                 QString(QStringLiteral("x")) + QChar(u'\0') + QStringLiteral("j"),
                                 1,
                                 {}},
                      FilterCase{"LowerCasingBeyondAscii", QStringLiteral("ÄPFEL"), 0, {7}},
                      FilterCase{"SharpSIsNotFolded", QStringLiteral("strasse"), 1, {}},
                      FilterCase{"DottedCapitalILowersToTwoCharacters", QStringLiteral("i̇stanbul"), 1, {7}},
                      FilterCase{"SpacesAreNotTrimmed", QStringLiteral(" lab"), 1, {1}},
                      FilterCase{"LeadingZeroWidthNoBreakSpace", QStringLiteral("\uFEFFmark"), 1, {8}},
                      FilterCase{"LeadingZeroWidthNoBreakSpaceWithNul",
                                 QString(QStringLiteral("\uFEFFnul")) + QChar(u'\0') + QStringLiteral("x"),
                                 0,
                                 {8}}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

TEST(FilterState, EachSearchStartsFromTheWholeCatalogue)
{
    QTemporaryDir folder;
    Catalogue catalogue;
    loadEntries(catalogue, folder, kEntries);
    catalogue.SearchFiles(QStringLiteral("banana"), 1);
    // Slot 4 alone is in the view now. If the next search narrowed this view instead of starting
    // again, "photo" would find nothing.
    ASSERT_EQ(catalogue.tmpTotFiles(), 1);
    catalogue.SearchFiles(QStringLiteral("photo"), 1);
    EXPECT_EQ(viewEntries(catalogue), entriesAt(kEntries, {1, 3}));
    EXPECT_EQ(catalogue.Files(4), kEntries[3]); // the catalogue itself never changes
}

// On generated catalogues with commas, quotes and NULs, and on needles cut
// from their own texts in mixed case, the program's search finds exactly what
// the literal search finds.
TEST(FilterAgreement, AgreesWithTheLiteralSearch)
{
    GeneratorOptions options;
    options.entries = 600;
    options.commas = true;
    options.quotes = true;
    std::vector<FileEntry> entries = generateEntries(options);
    // Set by hand for the needle "l", NUL, "i" below, which occurs across the NUL in this heading.
    // The two entries after it cover an empty description and empty titles.
    entries[10].Heading = QString(QStringLiteral("nul")) + QChar(u'\0') + QStringLiteral("inside");
    entries[11].Description.clear();
    entries[12].Heading.clear();
    entries[12].Subheading.clear();

    QTemporaryDir folder;
    Catalogue catalogue;
    loadEntries(catalogue, folder, entries);

    // The fixed seed gives the same needles on every run, so a mismatch can be repeated.
    QRandomGenerator random(7);
    QStringList needles = {QString(),
                           QStringLiteral("e"),
                           QStringLiteral("E"),
                           QStringLiteral("\""),
                           QStringLiteral(","),
                           QStringLiteral(", "),
                           QString(QChar(u'\0')),
                           QString(QStringLiteral("l")) + QChar(u'\0') + QStringLiteral("i"),
                           QStringLiteral("zzz")};
    for (int i = 0; i < 300; ++i) {
        const FileEntry& source = entries[random.bounded(static_cast<int>(entries.size()))];
        // The field goes by i modulo 3 and upper case by i modulo 2, so each field is tried both
        // ways: 0 takes a heading as it is, 3 one in upper case.
        const QString& field = (i % 3 == 0) ? source.Heading : (i % 3 == 1) ? source.Subheading : source.Description;
        // An empty field has nothing to cut, and the lengths below need at least one character.
        if (field.isEmpty())
            continue;
        // bounded leaves out its upper limit, so the length is 1 to 8 and never more than the
        // field has.
        const int length = 1 + random.bounded(qMin<qsizetype>(8, field.size()));
        // The added 1 lets the cut reach the field's end: with 5 characters and length 3 the start
        // is 0, 1 or 2.
        QString needle = field.mid(random.bounded(static_cast<int>(field.size() - length + 1)), length);
        if (i % 2)
            needle = needle.toUpper();
        needles.append(needle);
    }

    for (const QString& needle : std::as_const(needles)) {
        for (const int box : {0, 1}) {
            catalogue.SearchFiles(needle, box);
            // Compares whole entries in order, so a wrong order fails as well as a missing or
            // extra match.
            EXPECT_EQ(viewEntries(catalogue), entriesAt(entries, literalSearch(entries, needle, box)))
                << "needle \"" << needle.toStdString() << "\", box " << box;
        }
    }
}

// A catalogue written in Windows-1252 is searched in its own bytes: letters
// of both cases beyond ASCII, and needles that hold characters the code page
// cannot write or that lower-case into it, find what the literal search finds.
TEST(FilterAgreement, AgreesWithTheLiteralSearchInWindows1252)
{
    // Mixes pairs that have both cases in the code page with letters that leave it or grow in
    // upper case: the micro sign becomes a Greek capital that Windows-1252 lacks, and sharp s
    // becomes SS.
    const QString alphabet = QString::fromUtf8("aAbBéÉšŠÿŸœŒžŽ€ßµ   xyzkK");
    QRandomGenerator random(5);
    const auto text = [&](int length) {
        QString result;
        for (int i = 0; i < length; ++i)
            result += alphabet[random.bounded(static_cast<int>(alphabet.size()))];
        // Spaces at the ends would be dropped from an unquoted item on reading, and the loaded
        // entry would no longer equal this one.
        return result.trimmed();
    };
    std::vector<FileEntry> entries;
    for (int i = 0; i < 300; ++i)
        entries.push_back(FileEntry{text(12), QStringLiteral("f%1.zip").arg(i), text(40), text(10)});
    // A byte that is no UTF-8, so that the file is read as Windows-1252.
    entries[0].Heading = QString::fromUtf8("éa");

    QStringEncoder windows1252("windows-1252");
    // Which encodings Qt knows by name depends on the platform and on how Qt was built.
    ASSERT_TRUE(windows1252.isValid());
    // The count in the first line must equal the number of entries made above.
    QByteArray bytes = windows1252.encode(QStringLiteral("300\r\nhttp://p/\r\n"));
    for (const FileEntry& entry : entries) {
        // The file has the heading first, unlike the struct. Pointers let the loop go over the
        // fields without copying them.
        for (const QString* field : {&entry.Heading, &entry.Subheading, &entry.FileName, &entry.Description})
            bytes += windows1252.encode(formatItem(*field) + QStringLiteral("\r\n"));
    }
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("Pimbro.dat")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    Catalogue catalogue;
    catalogue.LoadPimbro(folder.path());
    // Shows that the file was taken as Windows-1252 before anything is searched; otherwise the
    // accented heading would not come back as it was written.
    ASSERT_EQ(catalogue.Files(1), entries[0]);

    // The first needle cannot be written in the code page. U+212A, the Kelvin sign, cannot either,
    // but it lowers to a plain k, which the texts contain. "ss" is there to show that it does not
    // find a sharp s.
    QStringList needles = {QString::fromUtf8("ā"), QString::fromUtf8("\u212A"), QString::fromUtf8("ŸÿŸ"),
                           QString::fromUtf8("ss"), QString::fromUtf8("€ €")};
    for (int i = 0; i < 300; ++i) {
        const FileEntry& source = entries[random.bounded(static_cast<int>(entries.size()))];
        const QString& field = (i % 3 == 0) ? source.Heading : (i % 3 == 1) ? source.Subheading : source.Description;
        if (field.isEmpty())
            continue;
        const int length = 1 + random.bounded(qMin<qsizetype>(5, field.size()));
        QString needle = field.mid(random.bounded(static_cast<int>(field.size() - length + 1)), length);
        // Upper case can lengthen the needle, as sharp s turns into SS, so it may end up longer
        // than the piece cut from the field.
        needles.append(i % 2 ? needle.toUpper() : needle);
    }
    for (const QString& needle : std::as_const(needles)) {
        for (const int box : {0, 1}) {
            // Each needle is searched both without and with descriptions, on the one catalogue
            // loaded above.
            catalogue.SearchFiles(needle, box);
            EXPECT_EQ(viewEntries(catalogue), entriesAt(entries, literalSearch(entries, needle, box)))
                << "needle \"" << needle.toStdString() << "\", box " << box;
        }
    }
}

} // namespace
