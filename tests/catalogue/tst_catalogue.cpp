// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/Catalogue.h"
#include "failure/Failure.h"
#include "tests/support/CatalogueGenerator.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Copies the lines of the current view into a QStringList, so a test can compare the whole list in
// one expectation. What it returns depends on the last load, search or reset.
QStringList listLines(const Catalogue& catalogue)
{
    const ResultLines lines = catalogue.UpdateFiles();
    QStringList result;
    for (int i = 0; i < lines.size(); ++i)
        result.append(lines.at(i));
    return result;
}

// Gives each test its own temporary folder and its own Catalogue. Loading twice within one test
// goes through the same Catalogue, which is how the tests see what a reload replaces and what it
// keeps.
class CatalogueFile : public ::testing::Test
{
protected:
    // Writes the bytes as Pimbro.dat into a fresh program folder and loads it.
    void load(const QByteArray& bytes)
    {
        write(bytes);
        catalogue.LoadPimbro(folder.path());
    }

    // Truncating matters when a test writes twice: a shorter file would otherwise keep the tail of
    // the longer one. The ASSERT macros need a function returning void, and a failed one leaves
    // only this function, not its caller.
    void write(const QByteArray& bytes)
    {
        QFile file(folder.filePath(QStringLiteral("Pimbro.dat")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // Turns a Failure into its message and gives a null string when the load succeeded, so an
    // empty result means the file was accepted. Other exceptions pass through to the test.
    QString loadError(const QByteArray& bytes)
    {
        write(bytes);
        try {
            catalogue.LoadPimbro(folder.path());
        } catch (const Failure& error) {
            return error.message();
        }
        return QString();
    }

    // Declared before the catalogue, so the folder is removed only after the catalogue has been
    // destroyed.
    QTemporaryDir folder;
    Catalogue catalogue;
};

// The first entry puts one item on each line and the second puts all four on one line, so line
// ends and commas both have to separate items. Quotes keep the commas inside an item. The items
// come as heading, subheading, file name, description.
const QByteArray kTwoEntries = "2\r\n"
                               "\"https://files.orvek.example/\"\r\n"
                               "Photo Lab\r\n"
                               "\"edits, crops and prints\"\r\n"
                               "photo/photo-2.1.zip\r\n"
                               "A picture editor.\r\n"
                               "Sound Desk,records audio,sound/desk.tar.gz,\"Mixes, records and plays.\"\r\n";

TEST_F(CatalogueFile, LoadsCountPrefixAndEntriesInFileOrder)
{
    load(kTwoEntries);
    EXPECT_EQ(catalogue.TotFiles(), 2);
    EXPECT_EQ(catalogue.tmpTotFiles(), 2);
    EXPECT_EQ(catalogue.Extension(), QStringLiteral("https://files.orvek.example/"));
    // The initializer follows the member order of FileEntry, which puts the heading last, unlike
    // the order in the file.
    EXPECT_EQ(catalogue.Files(1),
              (FileEntry{QStringLiteral("edits, crops and prints"), QStringLiteral("photo/photo-2.1.zip"),
                         QStringLiteral("A picture editor."), QStringLiteral("Photo Lab")}));
    EXPECT_EQ(catalogue.Files(2).Heading, QStringLiteral("Sound Desk"));
    EXPECT_EQ(catalogue.Files(2).Description, QStringLiteral("Mixes, records and plays."));
    // Entries count from slot 1. Slot 0 can be read but stays empty, in the full store and in the
    // view alike.
    EXPECT_EQ(catalogue.Files(0), FileEntry{});
    EXPECT_EQ(catalogue.tmpFiles(0), FileEntry{});
    EXPECT_EQ(catalogue.tmpFiles(1), catalogue.Files(1));
    EXPECT_EQ(catalogue.tmpFiles(2), catalogue.Files(2));
    EXPECT_EQ(listLines(catalogue), (QStringList{QStringLiteral("Photo Lab - edits, crops and prints"),
                                                 QStringLiteral("Sound Desk - records audio")}));
}

TEST_F(CatalogueFile, SelectionTextsJoinPrefixAndFileNameAsTheyStand)
{
    load(kTwoEntries);
    // The argument is a list row counted from 0, while Files() and tmpFiles() count slots from 1:
    // row 1 is slot 2, Sound Desk.
    const SelectionTexts second = catalogue.selectionTexts(1);
    EXPECT_EQ(second.description, QStringLiteral("Mixes, records and plays."));
    EXPECT_EQ(second.address, QStringLiteral("https://files.orvek.example/sound/desk.tar.gz"));

    // Row -1 stands for no selection. It leads to the empty slot 0, so the address is the prefix
    // with nothing after it.
    const SelectionTexts none = catalogue.selectionTexts(-1);
    EXPECT_EQ(none.description, QString());
    EXPECT_EQ(none.address, QStringLiteral("https://files.orvek.example/"));

    // This prefix ends without a slash and the file name begins with one, so plain joining gives
    // exactly one slash between them. None is added or removed.
    load("1\r\nhttp://host/dir\r\nh\r\ns\r\n/file.zip\r\nd\r\n");
    EXPECT_EQ(catalogue.selectionTexts(0).address, QStringLiteral("http://host/dir/file.zip"));
}

TEST_F(CatalogueFile, SelectionFollowsTheFilteredView)
{
    load(kTwoEntries);
    catalogue.SearchFiles(QStringLiteral("sound"), 1);
    ASSERT_EQ(catalogue.tmpTotFiles(), 1);
    // Row 0 now means the first match, which is slot 2 of the full catalogue. Looking the row up
    // in the unfiltered store would give Photo Lab's description.
    EXPECT_EQ(catalogue.selectionTexts(0).description, QStringLiteral("Mixes, records and plays."));
    EXPECT_EQ(listLines(catalogue), QStringList{QStringLiteral("Sound Desk - records audio")});

    catalogue.resetView();
    EXPECT_EQ(catalogue.tmpTotFiles(), 2);
    EXPECT_EQ(catalogue.selectionTexts(0).description, QStringLiteral("A picture editor."));
    EXPECT_EQ(catalogue.UpdateFiles().size(), 2);
}

// The searched texts are made at the first search after a load; one made
// for the catalogue before must not answer for the next, and a reload that
// fails keeps the searches of the one shown.
TEST_F(CatalogueFile, SearchesFollowTheCatalogueLoadedLast)
{
    load(kTwoEntries);
    // This search has to run before the second load: it makes the searched texts of the first
    // catalogue, which the later searches must not use.
    catalogue.SearchFiles(QStringLiteral("sound"), 1);
    ASSERT_EQ(catalogue.tmpTotFiles(), 1);

    load("2\r\np\r\nLens Kit,optics,lens.zip,Grinds lenses.\r\nTape Deck,sound,tape.zip,Plays tapes.\r\n");
    catalogue.SearchFiles(QStringLiteral("LENS"), 0);
    ASSERT_EQ(catalogue.tmpTotFiles(), 1);
    EXPECT_EQ(catalogue.tmpFiles(1).Heading, QStringLiteral("Lens Kit"));
    // The word stands only in a description, so it is found only because the second argument is 1.
    catalogue.SearchFiles(QStringLiteral("tapes"), 1);
    ASSERT_EQ(catalogue.tmpTotFiles(), 1);
    EXPECT_EQ(catalogue.tmpFiles(1).Heading, QStringLiteral("Tape Deck"));

    // The file announces three entries and holds one, so the load fails after some of it has been
    // read.
    EXPECT_FALSE(loadError("3\r\np\r\nh,s,f,d\r\n").isEmpty());
    // With 0 the subheading is still searched, and that is where Tape Deck has this word. The
    // first catalogue would have answered Sound Desk, and the refused file nothing.
    catalogue.SearchFiles(QStringLiteral("sound"), 0);
    ASSERT_EQ(catalogue.tmpTotFiles(), 1);
    EXPECT_EQ(catalogue.tmpFiles(1).Heading, QStringLiteral("Tape Deck"));
}

TEST_F(CatalogueFile, HandedOutLinesKeepTheViewTheyWereMadeFor)
{
    load(kTwoEntries);
    const ResultLines before = catalogue.UpdateFiles();
    catalogue.SearchFiles(QStringLiteral("sound"), 1);
    load("1\r\np\r\nOther,entry,f,d\r\n");
    ASSERT_EQ(before.size(), 2);
    EXPECT_EQ(before.at(1), QStringLiteral("Sound Desk - records audio"));
}

TEST_F(CatalogueFile, CountOfZeroStillReadsThePrefix)
{
    load("0\r\nhttp://prefix/\r\n");
    EXPECT_EQ(catalogue.TotFiles(), 0);
    EXPECT_EQ(catalogue.Extension(), QStringLiteral("http://prefix/"));
    EXPECT_EQ(catalogue.UpdateFiles().size(), 0);
}

TEST_F(CatalogueFile, NegativeCountReadsNoEntryAndFindsNothing)
{
    // The negative count is stored as read, in both totals, while the list made from it has size 0
    // instead of a negative one.
    load("-3\r\nhttp://prefix/\r\nnot,read\r\n");
    EXPECT_EQ(catalogue.TotFiles(), -3);
    EXPECT_EQ(catalogue.tmpTotFiles(), -3);
    EXPECT_EQ(catalogue.UpdateFiles().size(), 0);
    // A search sets the view's total to the number of matches, so it goes from -3 to 0.
    catalogue.SearchFiles(QString(), 1);
    EXPECT_EQ(catalogue.tmpTotFiles(), 0);
    catalogue.resetView();
    EXPECT_EQ(catalogue.UpdateFiles().size(), 0);
}

TEST_F(CatalogueFile, EmptyHeadingAndSubheadingMakeABareHyphen)
{
    // Three commas make four items, of which only the file name has text. The empty item after the
    // last comma still counts as the description.
    load("1\r\np\r\n,,f,\r\n");
    EXPECT_EQ(listLines(catalogue), QStringList{QStringLiteral(" - ")});
}

TEST_F(CatalogueFile, ItemsAfterTheLastEntryAreNeverRead)
{
    // Reading stops after the fourth item of the only entry. The unclosed quote that follows would
    // be an error inside an entry, but here it is never reached.
    load("1\r\np\r\nh\r\ns\r\nf\r\nd\r\n99999\r\n\"never closed");
    EXPECT_EQ(catalogue.TotFiles(), 1);
    EXPECT_EQ(catalogue.Files(1).Description, QStringLiteral("d"));
}

TEST_F(CatalogueFile, FullCapacityLoads)
{
    GeneratorOptions options;
    options.entries = Catalogue::kCapacity;
    options.commas = true;
    options.quotes = true;
    const std::vector<FileEntry> entries = generateEntries(options);
    load(writeCatalogue(options.prefix, entries));
    ASSERT_EQ(catalogue.TotFiles(), Catalogue::kCapacity);
    // The first generated entry lands in slot 1 and the last in slot kCapacity, so a full
    // catalogue needs one slot more than its capacity.
    EXPECT_EQ(catalogue.Files(1), entries.front());
    EXPECT_EQ(catalogue.Files(Catalogue::kCapacity), entries.back());
    EXPECT_EQ(catalogue.UpdateFiles().size(), Catalogue::kCapacity);
}

TEST_F(CatalogueFile, SlotsOutsideTheArraysAreRefused)
{
    load(kTwoEntries);
    EXPECT_THROW(catalogue.Files(Catalogue::kSlots), Failure);
    EXPECT_THROW(catalogue.tmpFiles(-1), Failure);
    // Rows sit one below slots, so row kCapacity would be slot kCapacity + 1. For the same reason
    // row -1 is accepted by selectionTexts() while slot -1 is refused by tmpFiles().
    EXPECT_THROW(catalogue.selectionTexts(Catalogue::kCapacity), Failure);
}

TEST_F(CatalogueFile, SlotsPastASmallCatalogueReadAsNeverWritten)
{
    load(kTwoEntries);
    // Two slots just past the count and the last one there is: inside the arrays but beyond the
    // entries, they read as empty instead of throwing.
    for (int slot : {3, 4, Catalogue::kCapacity}) {
        EXPECT_EQ(catalogue.tmpFiles(slot), FileEntry{}) << "slot " << slot;
        const SelectionTexts texts = catalogue.selectionTexts(slot - 1);
        EXPECT_TRUE(texts.description.isEmpty()) << "slot " << slot;
        EXPECT_EQ(texts.address, catalogue.Extension()) << "slot " << slot;
    }
}

struct FailureCase
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
    QByteArray bytes;
    QString message; // after the file's path
};

// GoogleTest finds this by argument-dependent lookup and prints the case by name instead of
// dumping its bytes.
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

// Uses WithParamInterface because CatalogueFile already derives from Test; TestWithParam would
// bring in a second Test base.
class LoadFailure : public CatalogueFile, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(LoadFailure, NamesFilePlaceAndProblemAndKeepsTheOldStore)
{
    load(kTwoEntries);
    const QString message = loadError(GetParam().bytes);
    EXPECT_EQ(message, folder.filePath(QStringLiteral("Pimbro.dat")) + GetParam().message);
    EXPECT_EQ(catalogue.TotFiles(), 2);
    EXPECT_EQ(catalogue.Files(1).Heading, QStringLiteral("Photo Lab"));
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, LoadFailure,
    ::testing::Values(
        FailureCase{"EmptyFile", "", QStringLiteral(", line 1: the file ends before the entry count")},
        FailureCase{"CountOnly", "3\r\n", QStringLiteral(", line 1: the file ends before the download address prefix")},
        FailureCase{"CountTooLargeToRead", "32768\r\np\r\n",
                    QStringLiteral(", line 1: the entry count is 32768, which does not fit between -32768 and 32767")},
        FailureCase{"CountTooSmallToRead", "-32769\r\np\r\n",
                    QStringLiteral(", line 1: the entry count is -32769, which does not fit between -32768 and 32767")},
        FailureCase{
            "CountAboveCapacity", "10001\r\np\r\n",
            QStringLiteral(", line 1: the file announces 10001 entries, but a catalogue holds at most 10000 entries.")},
        FailureCase{
            "LargestCountAboveCapacity", "32767\r\n",
            QStringLiteral(", line 1: the file announces 32767 entries, but a catalogue holds at most 10000 entries.")},
        FailureCase{"EndsBeforeADescription", "2\r\np\r\nh,s,f,d\r\nh2\r\ns2\r\nf2\r\n",
                    QStringLiteral(", line 6: entry 2 of 2: the file ends before its description")},
        FailureCase{"EndsBeforeAnEntry", "12\r\np\r\nh,s,f,d\r\n",
                    QStringLiteral(", line 3: entry 2 of 12: the file ends before its heading")},
        FailureCase{"EndsInsideAQuotedDescription", "1\r\np\r\nh,s,f,\"half a sentence\r\n",
                    QStringLiteral(", line 3: entry 1 of 1: the file ends inside the quoted text of its description, "
                                   "which begins on this line")}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(CatalogueFile, MissingFileFailsNamingIt)
{
    const QString path = folder.filePath(QStringLiteral("Pimbro.dat"));
    try {
        catalogue.LoadPimbro(folder.path());
        FAIL() << "a missing catalogue loaded";
    } catch (const Failure& error) {
        // Only the start is compared, because the reason after it comes from the system and can
        // differ in wording.
        EXPECT_TRUE(error.message().startsWith(path + QStringLiteral(" cannot be opened"))) << error.what();
    }
}

} // namespace
