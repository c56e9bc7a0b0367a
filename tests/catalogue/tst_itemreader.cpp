// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/ItemReader.h"
#include "failure/Failure.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Runs ItemReader over small files and checks the items it returns, the messages of its failures
// and the encoding it settles on. Fixtures are written byte for byte into a temporary directory,
// so line ends, quotes and malformed sequences reach the reader as spelled in the case. Syntax and
// encoding cases are tables of named structs, and each case runs once reading in pieces or by
// default and once reading whole. Separate tests cover line numbers, opening and closing, who
// keeps the bytes of a file held whole, and input that is larger than one piece.
QString writeFile(const QTemporaryDir& dir, const QByteArray& bytes, const QString& name = QStringLiteral("data.dat"))
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // A short write counts as an error too, because write returns the number of bytes taken, or
    // -1. A fixture cut short would otherwise look like a fault in the reader.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the fixture");
    // The local QFile is destroyed on return, which flushes and closes it, so the bytes are in the
    // file before a reader opens the path.
    return path;
}

// One read: 'T' a text item, 'I' an integer item, 'L' the rest of the line.
struct Step
{
    char kind;
    QString value; // an integer's value is written as its decimal text
};

// Cases fill this by position, so one that sets failingKind has to give failure first. An empty
// list of steps makes the failing read the very first one, as in EmptyFile.
struct SyntaxCase
{
    std::string name;
    QByteArray bytes;
    std::vector<Step> steps;
    // When set, the read after the listed steps fails with a message holding this text.
    std::optional<QString> failure = std::nullopt;
    // Looked at only when failure is set; it takes the same letters as Step::kind.
    char failingKind = 'T';
};

// GoogleTest finds this overload by the argument's type and prints the case's name in its reports,
// in place of a dump of the struct's bytes.
void PrintTo(const SyntaxCase& c, std::ostream* os)
{
    *os << c.name;
}

// Gives the three kinds of read one result type, so that a case can mix them in a single list. An
// integer comes back in its shortest decimal form: the input +7 is compared as 7, and
// 000000000000000000001 as 1.
QString read(ItemReader& reader, char kind)
{
    switch (kind) {
    case 'T':
        return reader.readText(u"the item");
    case 'I':
        return QString::number(reader.readInteger(u"the number"));
    default:
        return reader.readLine(u"the line");
    }
}

class ItemSyntax : public ::testing::TestWithParam<SyntaxCase>
{
};

// Performs the listed reads in order on one reader, so each starts where the one before it
// stopped. A Failure thrown by a listed step is not caught here and fails the test through
// GoogleTest.
void expectSyntax(const SyntaxCase& c, ItemReader::Reading reading)
{
    // Declared before the reader so that it is destroyed after it: the directory and its file are
    // removed only once the reader is gone.
    QTemporaryDir dir;
    ItemReader reader(writeFile(dir, c.bytes), reading);
    // A mismatch is recorded and the loop goes on, so one wrong item shows along with what it does
    // to the items after it. The number in the report counts from 1.
    for (std::size_t i = 0; i < c.steps.size(); ++i)
        EXPECT_EQ(read(reader, c.steps[i].kind), c.steps[i].value) << "read " << i + 1;
    // Without a failure nothing is read beyond the steps, so such a case says nothing about input
    // left over. To check that the items are used up, give kEnds as the failure.
    if (c.failure) {
        try {
            read(reader, c.failingKind);
            ADD_FAILURE() << "the read after the last step did not fail";
        } catch (const Failure& error) {
            // Looks for a part of the message only, since the whole begins with the path of the
            // temporary directory, which differs from run to run.
            EXPECT_TRUE(error.message().contains(*c.failure)) << error.what();
        }
    }
}

// Both tests on this fixture take every instantiation of it, so a case added to either table below
// is checked in both reading modes.
TEST_P(ItemSyntax, ReadsItemsInOrder)
{
    expectSyntax(GetParam(), ItemReader::Reading::Pieces);
}

// A catalogue is read whole at once: the same items, the same failures.
TEST_P(ItemSyntax, ReadsItemsInOrderReadWhole)
{
    expectSyntax(GetParam(), ItemReader::Reading::Whole);
}

// The part of the message shared by text, integer and line reads past the end. The name of the
// item asked for comes after it and is left out here, so it fits all three kinds.
const QString kEnds = QStringLiteral("the file ends before");

// A comma before a line end opens one more, empty item: "a,,b,\r\nc" yields a, empty, b, empty, c.
// A comma or line end that closes the file opens none, so the read after "a," fails. A space also
// ends an integer: "12 34" holds two, while in "12 ,x" the space and comma together are one
// separator. What is not a plain number reads as 0, and 1.5 is one such item, not two; a plain
// number outside -32768 to 32767 fails instead.
INSTANTIATE_TEST_SUITE_P(
    Reader, ItemSyntax,
    ::testing::Values(
        SyntaxCase{"QuotedTextKeepsItsComma",
                   "\"Tools, and more\",word\r\n",
                   {{'T', QStringLiteral("Tools, and more")}, {'T', QStringLiteral("word")}}},
        SyntaxCase{
            "DigitAndLettersAsIntegers", "3\r\nabc\r\n", {{'I', QStringLiteral("3")}, {'I', QStringLiteral("0")}}},
        SyntaxCase{"EmptyLineAsText", "\r\nnext\r\n", {{'T', QString()}, {'T', QStringLiteral("next")}}},
        SyntaxCase{"EmptyLineAsRestOfLine", "\r\nnext\r\n", {{'L', QString()}, {'T', QStringLiteral("next")}}},
        SyntaxCase{"RestOfLineKeepsCommasQuotesAndSpaces",
                   " a, \"b\" ,c \r\nnext\r\n",
                   {{'L', QStringLiteral(" a, \"b\" ,c ")}, {'T', QStringLiteral("next")}}},
        SyntaxCase{"FourItemsOnOneLine",
                   "h,s,f,d\r\n",
                   {{'T', QStringLiteral("h")},
                    {'T', QStringLiteral("s")},
                    {'T', QStringLiteral("f")},
                    {'T', QStringLiteral("d")}}},
        SyntaxCase{"ItemsSpreadOverLines",
                   "h,s\r\nf\r\nd",
                   {{'T', QStringLiteral("h")},
                    {'T', QStringLiteral("s")},
                    {'T', QStringLiteral("f")},
                    {'T', QStringLiteral("d")}}},
        SyntaxCase{
            "CarriageReturnAloneEndsALine",
            "a\rb\r\rc",
            {{'T', QStringLiteral("a")}, {'T', QStringLiteral("b")}, {'T', QString()}, {'T', QStringLiteral("c")}}},
        SyntaxCase{
            "LineFeedAloneEndsALine",
            "a\nb\n\nc",
            {{'T', QStringLiteral("a")}, {'T', QStringLiteral("b")}, {'T', QString()}, {'T', QStringLiteral("c")}}},
        SyntaxCase{"CrLfIsOneLineEnd",
                   "a\r\n\r\nb",
                   {{'T', QStringLiteral("a")}, {'T', QString()}, {'T', QStringLiteral("b")}}},
        SyntaxCase{"LeadingSpacesSkippedTrailingDropped",
                   "   a  ,  \"  b c \"  \r\n",
                   {{'T', QStringLiteral("a")}, {'T', QStringLiteral("  b c ")}}},
        SyntaxCase{"EmptyItems",
                   "a,,b,\r\nc",
                   {{'T', QStringLiteral("a")},
                    {'T', QString()},
                    {'T', QStringLiteral("b")},
                    {'T', QString()},
                    {'T', QStringLiteral("c")}}},
        SyntaxCase{"QuoteInsideUnquotedTextIsKept",
                   "say \"hi\" now,next",
                   {{'T', QStringLiteral("say \"hi\" now")}, {'T', QStringLiteral("next")}}},
        SyntaxCase{"TextAfterClosingQuoteIsPassedOver",
                   "\"ab\"cd,e\r\n\"x\" y\r\nz",
                   {{'T', QStringLiteral("ab")},
                    {'T', QStringLiteral("e")},
                    {'T', QStringLiteral("x")},
                    {'T', QStringLiteral("z")}}},
        SyntaxCase{"QuotedTextMaySpanLines",
                   "\"one\r\ntwo\",three",
                   {{'T', QStringLiteral("one\r\ntwo")}, {'T', QStringLiteral("three")}}},
        SyntaxCase{"QuotedEmptyText", "\"\",x", {{'T', QString()}, {'T', QStringLiteral("x")}}},
        SyntaxCase{"SignedIntegers",
                   "-12,+7, 32767 ,-32768\r\n",
                   {{'I', QStringLiteral("-12")},
                    {'I', QStringLiteral("7")},
                    {'I', QStringLiteral("32767")},
                    {'I', QStringLiteral("-32768")}}},
        SyntaxCase{"IntegerEndedBySpace",
                   "12 ,x\r\n12 34\r\n",
                   {{'I', QStringLiteral("12")},
                    {'T', QStringLiteral("x")},
                    {'I', QStringLiteral("12")},
                    {'I', QStringLiteral("34")}}},
        SyntaxCase{"FractionsExponentsAndPrefixesAreNotNumbers",
                   "1.5,1e3,&H10,12abc,-",
                   {{'I', QStringLiteral("0")},
                    {'I', QStringLiteral("0")},
                    {'I', QStringLiteral("0")},
                    {'I', QStringLiteral("0")},
                    {'I', QStringLiteral("0")}}},
        SyntaxCase{"EmptyIntegerIsZero",
                   ",5\r\n\r\n",
                   {{'I', QStringLiteral("0")}, {'I', QStringLiteral("5")}, {'I', QStringLiteral("0")}}},
        SyntaxCase{"QuotedInteger", "\" 42 \",7", {{'I', QStringLiteral("42")}, {'I', QStringLiteral("7")}}},
        SyntaxCase{"LeadingZeros", "000000000000000000001", {{'I', QStringLiteral("1")}}},
        SyntaxCase{"LastLineWithoutLineEnd", "a\r\nlast", {{'T', QStringLiteral("a")}, {'L', QStringLiteral("last")}}},
        SyntaxCase{
            "OneItemFewerThanAskedFor", "a\r\nb\r\n", {{'T', QStringLiteral("a")}, {'T', QStringLiteral("b")}}, kEnds},
        SyntaxCase{"RestOfLineAtEndOfFile", "a\r\n", {{'T', QStringLiteral("a")}}, kEnds, 'L'},
        SyntaxCase{"IntegerAtEndOfFile", "a,", {{'T', QStringLiteral("a")}}, kEnds, 'I'},
        SyntaxCase{"EmptyFile", "", {}, kEnds},
        SyntaxCase{"UnterminatedQuote",
                   "ok,\"never closed\r\nat all",
                   {{'T', QStringLiteral("ok")}},
                   QStringLiteral("the file ends inside the quoted text of the item")},
        SyntaxCase{"IntegerTooLarge",
                   "32768",
                   {},
                   QStringLiteral("the number is 32768, which does not fit between -32768 and 32767"),
                   'I'},
        SyntaxCase{"IntegerTooSmall", "-32769", {}, QStringLiteral("does not fit"), 'I'},
        SyntaxCase{"IntegerFarTooLarge", "99999999999999999999999", {}, QStringLiteral("does not fit"), 'I'}),
    [](const ::testing::TestParamInfo<SyntaxCase>& info) { return info.param.name; });

// The reader looks for the bytes that end an item sixteen at a time from
// where the item starts, and the rest of the buffer one by one: each such byte
// is found as the last of a block, the first of the next and in the shorter
// rest, and a CR LF split between two blocks is still one line end.
QByteArray letters(int count)
{
    return QByteArray(count, 'a');
}

// The decoded counterpart of letters(count), used as the expected value so that input and
// expectation change length together.
QString letterText(int count)
{
    return QString(count, u'a');
}

INSTANTIATE_TEST_SUITE_P(
    BlockBoundaries, ItemSyntax,
    ::testing::Values(
        SyntaxCase{"CommaLastOfABlock", letters(15) + ",b", {{'T', letterText(15)}, {'T', QStringLiteral("b")}}},
        SyntaxCase{"CommaFirstOfTheNextBlock", letters(16) + ",b", {{'T', letterText(16)}, {'T', QStringLiteral("b")}}},
        SyntaxCase{"CommaInTheShorterRest", letters(17) + ",b", {{'T', letterText(17)}, {'T', QStringLiteral("b")}}},
        SyntaxCase{"ItemEndsWithTheFileAtABlockEnd", letters(32), {{'T', letterText(32)}}, kEnds},
        SyntaxCase{
            "LineFeedFirstOfTheNextBlock", letters(16) + "\nb", {{'T', letterText(16)}, {'T', QStringLiteral("b")}}},
        SyntaxCase{"ClosingQuoteLastOfABlock",
                   "\"" + letters(15) + "\",b",
                   {{'T', letterText(15)}, {'T', QStringLiteral("b")}}},
        SyntaxCase{"ClosingQuoteFirstOfTheNextBlock",
                   "\"" + letters(16) + "\",b",
                   {{'T', letterText(16)}, {'T', QStringLiteral("b")}}},
        SyntaxCase{"ClosingQuoteInTheShorterRest", "\"" + letters(17) + "\"", {{'T', letterText(17)}}, kEnds},
        SyntaxCase{"UnterminatedQuoteAtABlockEnd",
                   "\"" + letters(31),
                   {},
                   QStringLiteral("line 1: the file ends inside the quoted text of the item")},
        SyntaxCase{"QuotedCrLfSplitBetweenBlocksIsOneLineEnd",
                   "\"" + letters(15) + "\r\nb\",99999",
                   {{'T', letterText(15) + QStringLiteral("\r\nb")}},
                   QStringLiteral("line 2: the number is 99999"),
                   'I'},
        SyntaxCase{"QuotedCrAloneLastOfABlockEndsALine",
                   "\"" + letters(15) + "\rb\"\r\n99999",
                   {{'T', letterText(15) + QStringLiteral("\rb")}},
                   QStringLiteral("line 3: the number is 99999"),
                   'I'},
        SyntaxCase{"QuotedLineFeedsInTheShorterRest",
                   "\"" + letters(16) + "\n\n\"\n99999",
                   {{'T', letterText(16) + QStringLiteral("\n\n")}},
                   QStringLiteral("line 4: the number is 99999"),
                   'I'},
        SyntaxCase{"NumberEndedBySpaceFirstOfTheNextBlock",
                   QByteArray(15, '0') + "7 ,b",
                   {{'I', QStringLiteral("7")}, {'T', QStringLiteral("b")}}},
        SyntaxCase{"RestOfLineEndsFirstOfTheNextBlock",
                   letters(16) + "\r\nb",
                   {{'L', letterText(16)}, {'T', QStringLiteral("b")}}}),
    [](const ::testing::TestParamInfo<SyntaxCase>& info) { return info.param.name; });

// Compares the complete message, so it fixes the order of the parts and the punctuation between
// them: path, line, context, then the item asked for.
TEST(ItemReaderMessages, NameFileLineContextAndItem)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "heading\r\nsubheading\r\n");
    ItemReader reader(path);
    reader.setContext(QStringLiteral("entry 7 of 12"));
    reader.readText(u"its heading");
    reader.readText(u"its subheading");
    try {
        reader.readText(u"its description");
        FAIL() << "reading past the end did not fail";
    } catch (const Failure& error) {
        EXPECT_EQ(error.message(),
                  path + QStringLiteral(", line 2: entry 7 of 12: the file ends before its description"));
    }
}

TEST(ItemReaderMessages, LineNumbersFollowEveryKindOfLineEnd)
{
    QTemporaryDir dir;
    ItemReader reader(writeFile(dir, "a\r\nb\rc\n\"d\r\ne\"\r\n99999"));
    for (int i = 0; i < 4; ++i)
        reader.readText(u"an item");
    EXPECT_EQ(reader.lineNumber(), 6);
    try {
        reader.readInteger(u"the count");
        FAIL() << "an out-of-range number was accepted";
    } catch (const Failure& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral(", line 6: the count is 99999"))) << error.what();
    }
}

TEST(ItemReaderOpen, MissingFileAndFolderFailNamingThePath)
{
    QTemporaryDir dir;
    // A folder is a case of its own because on Linux a plain open for reading succeeds on one, and
    // only the read from it fails. Both paths must be refused by the constructor, before any item
    // is asked for.
    for (const QString& path : {dir.filePath(QStringLiteral("absent.dat")), dir.path()}) {
        try {
            ItemReader reader(path);
            ADD_FAILURE() << "opened " << path.toStdString();
        } catch (const Failure& error) {
            EXPECT_TRUE(error.message().startsWith(path + QStringLiteral(" cannot be opened"))) << error.what();
        }
    }
}

TEST(ItemReaderOpen, AClosedReaderRefusesToReadAndLeavesTheOthersOpen)
{
    QTemporaryDir dir;
    // The two files need names of their own: with writeFile's default name the second call would
    // overwrite the first file.
    const QString firstPath = writeFile(dir, "a,b", QStringLiteral("one.dat"));
    ItemReader first(firstPath);
    ItemReader second(writeFile(dir, "c,d", QStringLiteral("two.dat")));
    EXPECT_EQ(first.readText(u"an item"), QStringLiteral("a"));
    first.close();
    EXPECT_FALSE(first.isOpen());
    try {
        first.readText(u"an item");
        ADD_FAILURE() << "read after close";
    } catch (const Failure& error) {
        // The message names the path alone, with neither the line nor the item asked for.
        EXPECT_EQ(error.message(), firstPath + QStringLiteral(" was read after it was closed.")) << error.what();
    }
    first.close(); // a second close changes nothing
    EXPECT_FALSE(first.isOpen());
    EXPECT_TRUE(second.isOpen());
    // The second reader starts at its own first item: neither the read from the first reader nor
    // its closing has moved it.
    EXPECT_EQ(second.readText(u"an item"), QStringLiteral("c"));
    EXPECT_EQ(second.readText(u"an item"), QStringLiteral("d"));
}

// Held whole, the texts are views of the held file, which outlives the
// reader; the file removed once it is open changes nothing that is read.
TEST(ItemReaderWhole, TextsStayInTheHeldFileAfterTheReaderAndTheFileAreGone)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "first,\"second, quoted\"\r\nthird");
    std::shared_ptr<const HeldFile> held;
    // Declared outside the inner block so that they can be looked at after the reader has been
    // destroyed. They own nothing; only held keeps their bytes alive.
    QByteArrayView first, second, third;
    {
        ItemReader reader(path, ItemReader::Reading::Whole);
        // Removing the name of an open file leaves its contents in place on Linux, so the reads
        // that follow still find them.
        ASSERT_TRUE(QFile::remove(path));
        first = reader.readTextBytes(u"the first");
        second = reader.readTextBytes(u"the second");
        third = reader.readTextBytes(u"the third");
        // Has to be taken while the reader exists. Without this shared pointer nothing in the test
        // would keep the file held, and the three views would dangle after the block.
        held = reader.heldFile();
    }
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->isMapped());
    // Tells whether a text lies within the held bytes instead of in a copy. The end may equal the
    // end of the file, as it does for third, which is the last item and has no line end after it.
    const auto inHeld = [&held](QByteArrayView text) {
        const QByteArrayView bytes = held->bytes();
        return text.data() >= bytes.data() && text.data() + text.size() <= bytes.data() + bytes.size();
    };
    EXPECT_EQ(first, "first");
    EXPECT_EQ(second, "second, quoted");
    EXPECT_EQ(third, "third");
    EXPECT_TRUE(inHeld(first) && inHeld(second) && inHeld(third));
}

// A file open for writing elsewhere cannot be leased, so it is read into one
// buffer: the same items, and the texts are views of that buffer.
TEST(ItemReaderWhole, AFileBeingWrittenIsReadIntoABufferOfItsOwn)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "first,\"second, quoted\"\r\nthird");
    // Stays open until the test ends, so the reader meets a file with a writer. ReadWrite keeps
    // the contents, where WriteOnly alone would truncate the fixture.
    QFile writer(path);
    ASSERT_TRUE(writer.open(QIODevice::ReadWrite));
    ItemReader reader(path, ItemReader::Reading::Whole);
    EXPECT_EQ(reader.readText(u"the first"), QStringLiteral("first"));
    // Taken before the next read and compared after it, which shows that reading on does not
    // disturb a view handed out earlier.
    const QByteArrayView second = reader.readTextBytes(u"the second");
    EXPECT_EQ(reader.readText(u"the third"), QStringLiteral("third"));
    // Stops the test if there is no held file, because the lines below dereference the pointer.
    ASSERT_TRUE(reader.heldFile());
    EXPECT_FALSE(reader.heldFile()->isMapped());
    EXPECT_EQ(second, "second, quoted");
    EXPECT_TRUE(second.data() >= reader.heldFile()->bytes().data()
                && second.data() + second.size()
                       <= reader.heldFile()->bytes().data() + reader.heldFile()->bytes().size());
}

// The reader takes the file in pieces of 256 KiB; an item, a CR LF or a UTF-8
// sequence cut by a piece's end must read as if the file were whole.
class PieceEdge : public ::testing::TestWithParam<int>
{
};

TEST_P(PieceEdge, ItemsAcrossThePieceEndReadWhole)
{
    constexpr int kPiece = 256 * 1024;
    // Shifts the text after the padding across the end of the first piece, one byte per parameter.
    // With 0 the padding is 262136 bytes and the piece ends between the closing quote and the
    // comma; 3 splits the CR LF inside the quotes; 7 splits the one after the padding; from 8 on
    // the piece ends before that line end or within the padding.
    const QByteArray padding(kPiece - 8 + GetParam(), 'p');
    QTemporaryDir dir;
    ItemReader reader(writeFile(dir, padding + "\r\n\"q\r\nx\",caf\xc3\xa9 \r\n-42 \r\nlast"));
    EXPECT_EQ(reader.readText(u"the padding"), QString::fromLatin1(padding));
    EXPECT_EQ(reader.readText(u"the quoted item"), QStringLiteral("q\r\nx"));
    EXPECT_EQ(reader.readText(u"the word"), QString::fromUtf8("café"));
    EXPECT_EQ(reader.readInteger(u"the number"), -42);
    EXPECT_EQ(reader.lineNumber(), 5);
    EXPECT_EQ(reader.readLine(u"the last line"), QStringLiteral("last"));
}

// Range leaves out its upper bound, so the parameters are 0 to 15.
INSTANTIATE_TEST_SUITE_P(Reader, PieceEdge, ::testing::Range(0, 16));

// Whether the file is UTF-8 is told by all of its bytes, also those far
// behind the item read; the check goes ahead of the items without losing
// their place.
TEST(ItemReaderEncoding, ABadByteFarBehindMakesEarlierTextsWindows1252)
{
    QTemporaryDir dir;
    // 600 KiB is more than two pieces of 256 KiB, so the bad byte after it falls in the third
    // piece, well beyond the one that holds the first word.
    const QByteArray far(600 * 1024, 'x');
    for (const bool bad : {false, true}) {
        ItemReader reader(writeFile(dir, "caf\xc3\xa9\r\n" + far + (bad ? "\xff" : "") + "\r\nend"));
        // The bytes C3 A9 are é in UTF-8 but the two characters Ã and © in Windows-1252. The first
        // read therefore has to know already about the FF at the far end, which is valid nowhere
        // in UTF-8.
        EXPECT_EQ(reader.readText(u"the word"), QString::fromUtf8(bad ? "cafÃ©" : "café"));
        // The long line spans several pieces and must come back complete after the check has gone
        // ahead of it.
        EXPECT_EQ(reader.readLine(u"the long line"),
                  QString::fromLatin1(far) + (bad ? QString::fromUtf8("ÿ") : QString()));
        EXPECT_EQ(reader.readText(u"the last word"), QStringLiteral("end"));
        EXPECT_EQ(reader.encoding(), bad ? TextEncoding::Windows1252 : TextEncoding::Utf8);
    }
}

// Bytes this process has read so far, by any means.
std::optional<qint64> bytesRead()
{
    // Linux lists one counter per line here, as a name with a colon and a number. The rchar
    // counter covers bytes delivered by read calls, whether or not they came from the page cache,
    // so the result does not hang on what is cached.
    std::ifstream io("/proc/self/io");
    std::string key;
    qint64 value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    // Reached when the file cannot be opened or has no such counter; the caller then skips its
    // test instead of failing it.
    return std::nullopt;
}

// The skin's selection file is read for its first item; a huge one (here a
// sparse 1 GiB) must cost a piece of it, not the whole in memory.
TEST(ItemReaderOpen, TheFirstItemOfAHugeFileReadsAPieceOfIt)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "default\r\n");
    // Growing the file adds zero bytes after the line end, so the first item stays "default".
    ASSERT_TRUE(QFile::resize(path, qint64(1) << 30));
    // Taken after the fixture is written and before the reader is built, so that whatever the
    // opening reads is counted too.
    const std::optional<qint64> before = bytesRead();
    if (!before)
        GTEST_SKIP() << "/proc/self/io cannot be read here";
    ItemReader reader(path);
    EXPECT_EQ(reader.readText(u"the skin name"), QStringLiteral("default"));
    reader.close();
    // The limit of 1 MiB is four pieces, which leaves room for the reading of the counter itself
    // while staying far below the 1 GiB of the file.
    EXPECT_LT(*bytesRead() - *before, 1024 * 1024);
}

// The text is what reading the bytes as one line must give, so the bytes of a case must not hold a
// line end.
struct EncodingCase
{
    std::string name;
    QByteArray bytes;
    QString text;
};

void PrintTo(const EncodingCase& c, std::ostream* os)
{
    *os << c.name;
}

class Encoding : public ::testing::TestWithParam<EncodingCase>
{
};

// Uses readLine because it keeps spaces, commas and quotes, so the comparison covers the whole
// decoded content and not just a trimmed item.
TEST_P(Encoding, DecodesUtf8ElseWindows1252)
{
    QTemporaryDir dir;
    ItemReader reader(writeFile(dir, GetParam().bytes));
    EXPECT_EQ(reader.readLine(u"the line"), GetParam().text);
}

TEST_P(Encoding, DecodesUtf8ElseWindows1252ReadWhole)
{
    QTemporaryDir dir;
    ItemReader reader(writeFile(dir, GetParam().bytes), ItemReader::Reading::Whole);
    EXPECT_EQ(reader.readLine(u"the line"), GetParam().text);
}

// One invalid byte decides for the whole file: in C3 A9 20 E9 the first pair is valid, yet it
// reads as Ã© because the lone E9 is a sequence cut short. UTF-8 loses up to two byte order marks
// at the start and keeps a third as U+FEFF; Windows-1252 loses one, and a second shows as ï»¿.
// Some literals are split before "caf" because a hex escape takes in all hex digits that follow
// it. The NUL case passes its length, since a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Reader, Encoding,
    ::testing::Values(
        EncodingCase{"Ascii", "plain text", QStringLiteral("plain text")},
        EncodingCase{"Utf8", "caf\xc3\xa9 \xe2\x82\xac", QString::fromUtf8("café €")},
        EncodingCase{"Utf8ByteOrderMarkDropped",
                     "\xef\xbb\xbf"
                     "caf\xc3\xa9",
                     QString::fromUtf8("café")},
        EncodingCase{"Utf8SecondByteOrderMarkDroppedToo",
                     "\xef\xbb\xbf\xef\xbb\xbf"
                     "caf\xc3\xa9",
                     QString::fromUtf8("café")},
        EncodingCase{"Utf8ThirdByteOrderMarkKept", "\xef\xbb\xbf\xef\xbb\xbf\xef\xbb\xbfx", QStringLiteral("\uFEFFx")},
        EncodingCase{"Windows1252SecondByteOrderMarkKept",
                     "\xef\xbb\xbf\xef\xbb\xbf"
                     "caf\xe9",
                     QString::fromUtf8("ï»¿café")},
        EncodingCase{"Windows1252Latin", "caf\xe9 na\xefve", QString::fromUtf8("café naïve")},
        EncodingCase{"Windows1252Specials", "\x80 \x93q\x94 \x96 \x85 \x99", QString::fromUtf8("€ “q” – … ™")},
        EncodingCase{"OneInvalidByteMakesItWindows1252", "\xc3\xa9 \xe9 x", QString::fromUtf8("Ã© é x")},
        EncodingCase{"TruncatedSequenceAtTheEnd", "\xc3\xa9 \xe9", QString::fromUtf8("Ã© é")},
        EncodingCase{"UndefinedWindows1252Bytes", "\x81\x8d\x8f\x90\x9d",
                     QStringLiteral("\u0081\u008d\u008f\u0090\u009d")},
        EncodingCase{"NulBytesAreKept", QByteArray("a\0b", 3),
                     QString(QStringLiteral("a")) + QChar(u'\0') + QStringLiteral("b")}),
    [](const ::testing::TestParamInfo<EncodingCase>& info) { return info.param.name; });

// ASCII is passed over sixty-four bytes at a time, then eight, then one by
// one: a byte that is not ASCII is judged wherever it stands among them.
INSTANTIATE_TEST_SUITE_P(
    AsciiBlocks, Encoding,
    ::testing::Values(
        EncodingCase{"Windows1252LastOfABlock", QByteArray(63, 'a') + "\xe9", QString(63, u'a') + QChar(0xE9)},
        EncodingCase{"Windows1252FirstOfTheNextBlock", QByteArray(64, 'a') + "\xe9", QString(64, u'a') + QChar(0xE9)},
        EncodingCase{"Windows1252AfterTwoBlocksInTheShorterRest", QByteArray(128, 'a') + "bcd\xe9",
                     QString(128, u'a') + QStringLiteral("bcd") + QChar(0xE9)},
        EncodingCase{"Utf8SplitBetweenBlocks", QByteArray(63, 'a') + "\xc3\xa9" + QByteArray(64, 'b'),
                     QString(63, u'a') + QChar(0xE9) + QString(64, u'b')},
        EncodingCase{"BadUtf8AfterAValidSequenceTwoBlocksOn", "\xc3\xa9" + QByteArray(128, 'a') + "\xa9",
                     QStringLiteral("\u00c3\u00a9") + QString(128, u'a') + QChar(0xA9)}),
    [](const ::testing::TestParamInfo<EncodingCase>& info) { return info.param.name; });

} // namespace
