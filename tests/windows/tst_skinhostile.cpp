// SPDX-License-Identifier: GPL-3.0-or-later
// The selection file and the skin's description file as they turn up in the
// wild: cut short, with foreign line ends and code pages, with bytes no editor
// shows, and colour values at and past every limit. A good skin loads as
// written; a bad one is refused with a message that names the file, the line
// and the fault, whatever the folders it lies in are called.

#include "windows/SkinLoader.h"

#include "failure/Failure.h"
#include "tests/support/SkinFolders.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <optional>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The three lines end up in field1, field6 and field5. The last is also the background colour: 255
// is &H000000FF, which is pure red in the order blue, green, red.
const QByteArray kGoodSkinFile = "Meadow\r\nsix\r\n255\r\n";

// Small pictures, all alike: these tests are about the files beside them.
const QList<SkinLook> kLooks{
    {u"back-normal.bmp"_s, QSize(8, 4), Qt::darkGreen},
    {u"back-down.bmp"_s, QSize(8, 4), Qt::darkGreen},
    {u"back-up.bmp"_s, QSize(8, 4), Qt::darkGreen},
};

// The folders with a complete skin "default" that the selection file names.
class SkinPlaces final : public SkinFolders
{
public:
    // Writes a skin that loads, so that a test has to overwrite only the file it is about.
    // Whatever then goes wrong comes from that file.
    SkinPlaces(const QString& programName, const QString& currentName)
        : SkinFolders(programName, currentName)
    {
        writeSkin(u"default"_s, kGoodSkinFile, kLooks);
        select(u"default"_s);
    }

    // This is the file of the skin "default", even when a test selects another skin.
    QString skinFile() const { return skinFolder(u"default"_s) + u"/skin.dat"_s; }

    // Fills the placeholders <info>, <skin> and <skins> of an expected message.
    QString expand(QString text) const
    {
        // The closing bracket keeps <skin> from matching inside <skins>, so the order of the
        // replacements does not matter. Plain replacement also leaves a percent sign in a folder
        // name alone, which arg() might take for a marker.
        return text.replace(u"<info>"_s, selectionFile())
            .replace(u"<skin>"_s, skinFile())
            .replace(u"<skins>"_s, skinsFolder());
    }
};

// The folder names every refusal is tried under: plain ones, and ones that a
// message template would take for its own placeholders.
struct Layout
{
    // Added to the row's name, so that the same row under two layouts keeps two different names.
    const char* tag;
    QString program;
    QString current;
};
// The second layout puts %1, %2 and %3 into the paths. A message built by one arg() call after
// another would fill those in with later values, and the comparison of the whole message would
// show it.
const Layout kLayouts[] = {
    {"", u"program"_s, u"current"_s},
    {", percent folders", u"program 50%1 off"_s, u"current %2%3"_s},
};

// Joins two pieces around a NUL character. A conversion from a plain C string stops at the first
// NUL, so "Mea\0dow" in one piece would give only "Mea".
QString nul(const char* before, const char* after)
{
    return QString::fromUtf8(before) + QChar(u'\0') + QString::fromUtf8(after);
}

// These endings begin with a space because they follow the quoted text or the printed value of the
// colour. This one is for text that cannot be read as a number at all.
const QString kNotANumber =
    u" is not a number: a number is decimal (an optional sign, digits, an optional fraction), &H hexadecimal or &O octal"_s;
// For numbers that fit 32 bits, have the top bit clear and exceed &H00FFFFFF, such as 16777216 and
// 2147483647.
const QString kNotAColour = u" is not a colour: a colour is &H00BBGGRR, or a system colour from &H80000000 on"_s;
// For numbers with the top bit set that lie past &H80000018. As signed values they are negative,
// for example -2147483623 for &H80000019.
const QString kNoSystemColour = u" names no system colour: the system colours run from &H80000000 to &H80000018"_s;
const QString kRounded =
    u" is outside the 32-bit range: once rounded it does not lie within -2147483648 to 2147483647"_s;

} // namespace

// Each test builds its own SkinPlaces for every row, overwrites the selection file or skin.dat,
// and loads through the fixture's loader. A good row is judged by the record and the skin that
// come back, a bad one by the full message of the Failure thrown. No row can see the files of
// another.
class SkinHostileTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsAsWritten_data();
    void loadsAsWritten();
    void refuses_data();
    void refuses();
    void refusesUnreadablePlaces_data();
    void refusesUnreadablePlaces();
};

void SkinHostileTest::loadsAsWritten_data()
{
    QTest::addColumn<QByteArray>("selection");
    QTest::addColumn<QString>("skinName"); // a further skin the selection may name
    QTest::addColumn<QByteArray>("skinFile");
    QTest::addColumn<QString>("field1");
    QTest::addColumn<QString>("field6");
    QTest::addColumn<QString>("field5");
    QTest::addColumn<qint32>("colour");

    const QByteArray sel = "default\r\n";
    const QString grun = u"Wiese grün"_s;
    // These rows vary only the selection file, so the expected fields stay those of the good skin.
    // A row whose selection names a skin other than "default" passes that name too, and the test
    // then creates the skin.
    const auto good = [&](const char* tag, const QByteArray& selection, const QString& skinName = QString()) {
        QTest::newRow(tag) << selection << skinName << kGoodSkinFile << u"Meadow"_s << u"six"_s << u"255"_s << 255;
    };
    good("selection, CR only", "default\r");
    good("selection, LF only", "default\n");
    good("selection without a line end", "default");
    good("selection with spaces around", "   default   \r\n");
    good("selection with more items after it", "default,other\r\nmore\r\n");
    // The literal is split because a hexadecimal escape takes in every hexadecimal digit after it:
    // \xbf followed directly by "def" would be read as one escape that is too large.
    good("selection with a byte-order mark", "\xef\xbb\xbf"
                                             "default\r\n");
    // The byte FC never occurs in valid UTF-8, so the name can only come out as "grün" if the file
    // is read as Windows-1252.
    good("selection in Windows-1252", "Wiese gr\xfcn\r\n", grun);
    // The mark announces UTF-8, yet the text after it is not valid UTF-8. The mark must be dropped
    // and the rest still read as Windows-1252.
    good("selection with a byte-order mark, then Windows-1252", "\xef\xbb\xbfWiese gr\xfcn\r\n", grun);

    const auto skin = [&](const char* tag, const QByteArray& skinFile, const QString& field1, const QString& field6,
                          const QString& field5, qint32 colour) {
        QTest::newRow(tag) << sel << QString() << skinFile << field1 << field6 << field5 << colour;
    };
    // The comma stays in field1 because the first line is taken whole. Only the lines after it are
    // split into items at commas.
    skin("skin.dat, CR only", "Meadow, green\rsix\r255\r", u"Meadow, green"_s, u"six"_s, u"255"_s, 255);
    skin("skin.dat, LF only", "Meadow, green\nsix\n255\n", u"Meadow, green"_s, u"six"_s, u"255"_s, 255);
    skin("skin.dat, mixed line ends", "Meadow, green\nsix\r\n255\r", u"Meadow, green"_s, u"six"_s, u"255"_s, 255);
    skin("skin.dat without a final line end", "Meadow\r\nsix\r\n255", u"Meadow"_s, u"six"_s, u"255"_s, 255);
    skin("skin.dat with a byte-order mark", "\xef\xbb\xbfMeadow\r\nsix\r\n255\r\n", u"Meadow"_s, u"six"_s, u"255"_s,
         255);
    skin("skin.dat with a byte-order mark, then Windows-1252", "\xef\xbb\xbfWiese gr\xfcn\r\nsix\r\n255\r\n", grun,
         u"six"_s, u"255"_s, 255);
    // The bytes 93 and 94 are curly quotes in Windows-1252. They are not the plain quote that
    // opens a quoted item, so they stay part of the text.
    skin("skin.dat in Windows-1252", "Gr\xfcn \x80\r\n\x93six\x94\r\n255\r\n", u"Grün €"_s, u"“six”"_s, u"255"_s, 255);
    // QByteArrayLiteral takes its length from the literal and so keeps the NUL bytes. A QByteArray
    // made from a plain C string would end at the first one.
    skin("skin.dat with NUL bytes", QByteArrayLiteral("Mea\0dow\r\ns\0ix\r\n255\r\n"), nul("Mea", "dow"),
         nul("s", "ix"), u"255"_s, 255);
    skin("empty item before the colour", "Meadow\r\n\r\n255\r\n", u"Meadow"_s, QString(), u"255"_s, 255);
    // The line end inside the quotes belongs to the item, and the comma after the closing quote
    // ends it, so the colour follows on the same line.
    skin("colour after a quoted item over two lines", "Meadow\r\n\"six\r\nseven\",255\r\n", u"Meadow"_s,
         u"six\r\nseven"_s, u"255"_s, 255);

    // Each limit from inside, in a way of writing it that the file may use.
    const auto colour = [&](const char* tag, const char* text, qint32 value) {
        // The text is expected twice: field5 keeps it exactly as written, while the colour is its
        // value. "&O77777777" stays that text in field5 and gives 16777215.
        skin(tag, "Meadow\r\nsix\r\n" + QByteArray(text) + "\r\n", u"Meadow"_s, u"six"_s, QString::fromLatin1(text),
             value);
    };
    colour("largest colour, decimal", "16777215", 0x00FFFFFF);
    colour("largest colour, hexadecimal with zeros", "&H00FFFFFF", 0x00FFFFFF);
    colour("largest colour, octal", "&O77777777", 0x00FFFFFF);
    // The number lies halfway between 16777214 and 16777215 and goes to the even one. Rounding up
    // would also give a permitted colour, so only the value shows the difference.
    colour("half below the largest colour, to even", "16777214.5", 0x00FFFFFE);
    colour("first system colour", "&H80000000", static_cast<qint32>(0x80000000u));
    colour("last system colour", "&H80000018", static_cast<qint32>(0x80000018u));
    colour("first system colour, decimal", "-2147483648", static_cast<qint32>(0x80000000u));
    // -2147483648 plus 24 is -2147483624, the signed form of &H80000018.
    colour("last system colour, decimal", "-2147483624", static_cast<qint32>(0x80000018u));
    colour("negative zero", "-0", 0);
}

void SkinHostileTest::loadsAsWritten()
{
    QFETCH(QByteArray, selection);
    QFETCH(QString, skinName);
    QFETCH(QByteArray, skinFile);
    QFETCH(QString, field1);
    QFETCH(QString, field6);
    QFETCH(QString, field5);
    QFETCH(qint32, colour);

    SkinPlaces places(u"program"_s, u"current"_s);
    QVERIFY(places.isValid());
    testFiles::writeFile(places.selectionFile(), selection);
    testFiles::writeFile(places.skinFile(), skinFile);
    // The further skin gets the same skin.dat as "default". The fields therefore do not show which
    // of the two was loaded, only that the name was decoded to a folder that exists.
    if (!skinName.isEmpty())
        places.writeSkin(skinName, skinFile, kLooks);

    SkinRecord record;
    // The result is declared outside the try block so that the checks can follow it. QFAIL returns
    // from the test, so the optional holds a skin whenever those checks are reached.
    std::optional<SkinLoader::Skin> skin;
    try {
        skin = places.loader().load(record);
    } catch (const Failure& error) {
        QFAIL(qPrintable(error.message()));
    }
    QCOMPARE(record.field1, field1);
    QCOMPARE(record.field6, field6);
    QCOMPARE(record.field5, field5);
    QCOMPARE(skin->backColour.value(), colour);
    QVERIFY(!skin->normal.isNull());
}

void SkinHostileTest::refuses_data()
{
    QTest::addColumn<QString>("programName");
    QTest::addColumn<QString>("currentName");
    QTest::addColumn<QByteArray>("selection");
    QTest::addColumn<QByteArray>("skinFile");
    QTest::addColumn<QString>("message");

    const QByteArray sel = "default\r\n";
    // Every row is added once for each layout, so each refusal is also tried with percent signs in
    // its paths.
    for (const Layout& layout : kLayouts) {
        // The messages keep their placeholders here, because the real paths exist only once the
        // test has made its folders.
        const auto row = [&](const char* tag, const QByteArray& selection, const QByteArray& skinFile,
                             const QString& message) {
            QTest::addRow("%s%s", tag, layout.tag)
                << layout.program << layout.current << selection << skinFile << message;
        };
        const auto colour = [&](const char* tag, const char* text, const QString& message) {
            row(tag, sel, "Meadow\r\nsix\r\n" + QByteArray(text) + "\r\n",
                u"<skin>, line 3: the background colour "_s + message);
        };

        // The closing quote is missing, so the line end is swallowed as part of the name. The
        // message points to where the quote was opened.
        row("selection ends inside a quoted name", "\"default\r\n", kGoodSkinFile,
            u"<info>, line 1: the file ends inside the quoted text of the skin name, which begins on this line"_s);
        row("selection only a byte-order mark", "\xef\xbb\xbf", kGoodSkinFile,
            u"<info>, line 1: the file ends before the skin name"_s);
        row("selection in Windows-1252 naming no folder", "gr\xfcn\r\n", kGoodSkinFile,
            u"<info>: the skin \"grün\" has no folder: <skins>/grün does not exist"_s);
        // Spaces inside quotes are kept, so this is no parent folder.
        row("quoted dot dot with spaces", "\" .. \"\r\n", kGoodSkinFile,
            u"<info>: the skin \" .. \" has no folder: <skins>/ ..  does not exist"_s);
        // 300 characters are more than common file systems allow in one name. It is still to be
        // reported as a missing folder. One arg() call fills both %1 markers, and it runs before
        // expand() brings in folder names with markers of their own.
        row("name longer than a folder name may be", QByteArray(300, 'n') + "\r\n", kGoodSkinFile,
            u"<info>: the skin \"%1\" has no folder: <skins>/%1 does not exist"_s.arg(QString(300, u'n')));

        row("skin.dat only a byte-order mark", sel, "\xef\xbb\xbf",
            u"<skin>, line 1: the file ends before the skin's first line"_s);
        row("skin.dat, CR only, cut short", sel, "Meadow\rsix\r",
            u"<skin>, line 2: the file ends before the background colour"_s);
        row("skin.dat, LF only, cut short", sel, "Meadow\n",
            u"<skin>, line 1: the file ends before the item before the background colour"_s);
        row("skin.dat, mixed line ends, colour on line 3", sel, "\rMeadow\nsix",
            u"<skin>, line 3: the background colour \"six\""_s + kNotANumber);
        row("skin.dat ends inside the quoted item before the colour", sel, "Meadow\r\n\"six\r\n255\r\n",
            u"<skin>, line 2: the file ends inside the quoted text of the item before the background colour, which "
            u"begins "
            "on this line"_s);
        row("skin.dat ends inside a quoted colour", sel, "Meadow\r\nsix\r\n\"255\r\n",
            u"<skin>, line 3: the file ends inside the quoted text of the background colour, which begins on this line"_s);
        row("colour on the line of the item before it", sel, "Meadow\r\nsix,16777216\r\n",
            u"<skin>, line 2: the background colour &H01000000 (16777216)"_s + kNotAColour);
        row("colour after a quoted item over two lines", sel, "Meadow\r\n\"six\r\nseven\",navy\r\n",
            u"<skin>, line 3: the background colour \"navy\""_s + kNotANumber);
        // The literal is split between the NUL and the 5, since \05 in one piece would be a single
        // octal escape.
        row("colour with a NUL", sel,
            QByteArrayLiteral("Meadow\r\nsix\r\n25\0"
                              "5\r\n"),
            u"<skin>, line 3: the background colour \""_s + nul("25", "5") + u'"' + kNotANumber);
        // Windows-1252's no-break space is not a space that may surround a number.
        row("colour after a no-break space", sel,
            "Meadow\r\nsix\r\n\xa0"
            "255\r\n",
            u"<skin>, line 3: the background colour \"\u00a0"
            "255\""_s
                + kNotANumber);

        // The number lies halfway between 16777215 and 16777216. The even one is 16777216, one
        // past the limit, and the message shows this rounded value.
        colour("just past the largest colour, by rounding", "16777215.5", u"&H01000000 (16777216)"_s + kNotAColour);
        colour("just past the largest colour, octal", "&O100000000", u"&H01000000 (16777216)"_s + kNotAColour);
        colour("just past the last system colour, decimal", "-2147483623",
               u"&H80000019 (-2147483623)"_s + kNoSystemColour);
        // This fits 32 bits and so passes as a number, -1 when signed. It is refused only
        // afterwards, as a system colour.
        colour("all 32 bits set", "&HFFFFFFFF", u"&HFFFFFFFF (-1)"_s + kNoSystemColour);
        colour("largest 32-bit number", "2147483647", u"&H7FFFFFFF (2147483647)"_s + kNotAColour);
        // Rounding to even gives 2147483648, one too many for 32 bits with a sign. There is no
        // value to print, so the message quotes the text as written.
        colour("past the largest 32-bit number, by rounding", "2147483647.5", u"\"2147483647.5\""_s + kRounded);
        colour("past the smallest 32-bit number", "-2147483649", u"\"-2147483649\""_s + kRounded);
        colour("hexadecimal past 32 bits", "&H100000000",
               u"\"&H100000000\" is outside the 32-bit range: hexadecimal digits give at most 32 bits (&HFFFFFFFF)"_s);
        // 4 times 8 to the power of 10 is 4294967296, the first number that needs 33 bits. The
        // hexadecimal row above has the same value.
        colour("octal past 32 bits", "&O40000000000",
               u"\"&O40000000000\" is outside the 32-bit range: octal digits give at most 32 bits (&HFFFFFFFF)"_s);
    }
}

void SkinHostileTest::refuses()
{
    QFETCH(QString, programName);
    QFETCH(QString, currentName);
    QFETCH(QByteArray, selection);
    QFETCH(QByteArray, skinFile);
    QFETCH(QString, message);

    SkinPlaces places(programName, currentName);
    QVERIFY(places.isValid());
    testFiles::writeFile(places.selectionFile(), selection);
    testFiles::writeFile(places.skinFile(), skinFile);

    try {
        SkinRecord record;
        places.loader().load(record);
        // QFAIL records the failure and is no Failure itself, so the handler below does not
        // mistake it for the expected refusal.
        QFAIL("the skin loaded");
    } catch (const Failure& error) {
        // The whole message is compared, so a change of wording in the loader has to be made in
        // the rows as well.
        QCOMPARE(error.message(), places.expand(message));
    }
}

void SkinHostileTest::refusesUnreadablePlaces_data()
{
    QTest::addColumn<bool>("selectionFile"); // else skin.dat
    QTest::addColumn<bool>("folder");        // else a file without read permission
    QTest::addColumn<QString>("problem");

    QTest::newRow("skininfo.dat is a folder") << true << true << u"it is a folder, not a file."_s;
    QTest::newRow("skin.dat is a folder") << false << true << u"it is a folder, not a file."_s;
    QTest::newRow("skininfo.dat unreadable") << true << false << u"Permission denied."_s;
    QTest::newRow("skin.dat unreadable") << false << false << u"Permission denied."_s;
}

void SkinHostileTest::refusesUnreadablePlaces()
{
    QFETCH(bool, selectionFile);
    QFETCH(bool, folder);
    QFETCH(QString, problem);

    SkinPlaces places(u"program"_s, u"current"_s);
    QVERIFY(places.isValid());
    const QString path = selectionFile ? places.selectionFile() : places.skinFile();
    if (folder) {
        // The file has to go first, because mkdir fails while something of that name exists.
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
    } else {
        // Only writing stays permitted, so the file is still there and opening it for reading is
        // what fails.
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
        // Root, and anyone else allowed to pass over permissions, reads it anyway.
        if (const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY); fd >= 0) {
            ::close(fd);
            QSKIP("this user may read a file without read permission (running as root?), so the refusal cannot be "
                  "shown here");
        }
    }

    try {
        SkinRecord record;
        places.loader().load(record);
        QFAIL("the skin loaded");
    } catch (const Failure& error) {
        // The message starts with the path of the file that was spoiled, which shows that the
        // loader blames the right one of the two.
        QCOMPARE(error.message(), path + u" cannot be opened: "_s + problem);
    }
}

QTEST_MAIN(SkinHostileTest)
#include "tst_skinhostile.moc"
