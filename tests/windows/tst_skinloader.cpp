// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/SkinLoader.h"

#include "failure/Failure.h"
#include "tests/support/SkinFolders.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The three looks differ in size and colour, so a picture in the wrong place
// shows.
const SkinLook kNormal{u"back-normal.bmp"_s, QSize(40, 20), QColor(0, 160, 0)};
// Each side is one pixel longer than in kNormal, so a size check alone is enough to tell the two
// pictures apart.
const SkinLook kDown{u"back-down.bmp"_s, QSize(41, 21), QColor(200, 0, 0)};
const SkinLook kUp{u"back-up.bmp"_s, QSize(42, 22), QColor(0, 0, 220)};
const QList<SkinLook> kLooks{kNormal, kDown, kUp};

// The first line goes to field1, the second to field6 and the third to field5. The third also
// gives the background colour: &H800000 is read as hexadecimal 0x800000.
const QByteArray kGoodSkinFile = "Green meadow\r\nsix\r\n&H800000\r\n";

// The folders with a complete skin "default" that the selection file names.
class MeadowFolders final : public SkinFolders
{
public:
    // Writes the skin before any test can ask isValid(), so each test checks that first and only
    // then changes single files of the good set.
    MeadowFolders()
    {
        writeSkin(u"default"_s, kGoodSkinFile, kLooks);
        select(u"default"_s);
    }
};

// QCOMPARE returns from this helper only, not from the test that called it. The failure is still
// recorded, and the caller goes on to its next picture.
void verifyLook(const QPixmap& picture, const SkinLook& look)
{
    QCOMPARE(picture.size(), look.size);
    QCOMPARE(picture.toImage().pixelColor(0, 0), look.colour);
}

} // namespace

// Qt Test finds the tests as private slots. A slot whose name ends in _data runs first and fills a
// table, then the slot of the same name runs once for each row. Every run builds its own folders,
// so no row sees files left by another.
class SkinLoaderTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsSkin_data();
    void readsSkin();
    void loadsPicturesInPlace();
    void readsSelectionFromCurrentFolderAndSkinFromProgramFolder();
    void selectionFileOfTheProgramsFolderStandsInForAMissingOne_data();
    void selectionFileOfTheProgramsFolderStandsInForAMissingOne();
    void reportsFailures_data();
    void reportsFailures();
    void keepsFieldsReadBeforeAFailure();
    void refusesSkinNames_data();
    void refusesSkinNames();
    void refusesFolderLeadingOutside();
    void acceptsPlainNames_data();
    void acceptsPlainNames();
};

void SkinLoaderTest::readsSkin_data()
{
    // Column names and types must match the QFETCH lines in readsSkin(), which looks the values up
    // by name at run time.
    QTest::addColumn<QByteArray>("skinFile");
    QTest::addColumn<QString>("field1");
    QTest::addColumn<QString>("field6");
    QTest::addColumn<QString>("field5");
    QTest::addColumn<qint32>("colour");

    QTest::newRow("one item a line") << kGoodSkinFile << u"Green meadow"_s << u"six"_s << u"&H800000"_s << 0x800000;
    // The first line is taken whole, with its commas and quotes. From the second line on, quotes
    // enclose an item: they are dropped, and the comma between them does not split it.
    QTest::newRow("commas and quotes in the first line")
        << QByteArray("Meadow, \"green\", with commas\r\n\"six, quoted\"\r\n255\r\n")
        << u"Meadow, \"green\", with commas"_s << u"six, quoted"_s << u"255"_s << 255;
    // A comma ends an item just as a line end does, so field5 is found on the second line here:
    // &HFF00 gives 65280.
    QTest::newRow("both items on the second line")
        << QByteArray("Meadow\r\nsix,&HFF00\r\n") << u"Meadow"_s << u"six"_s << u"&HFF00"_s << 0xFF00;
    QTest::newRow("empty first line") << QByteArray("\r\nsix\r\n0\r\n") << QString() << u"six"_s << u"0"_s << 0;
    // 0x8000000F does not fit a positive qint32, hence the cast. The expected value is
    // -2147483633, the same 32 bits read as signed.
    QTest::newRow("system colour") << QByteArray("Meadow\r\nsix\r\n&H8000000F\r\n") << u"Meadow"_s << u"six"_s
                                   << u"&H8000000F"_s << static_cast<qint32>(0x8000000Fu);
    // field5 keeps the spaces inside the quotes, while the number is read without them. The
    // expected 254 rules out rounding the half up to 255.
    QTest::newRow("quoted decimal with spaces and a half")
        << QByteArray("Meadow\r\nsix\r\n\" 254.5 \"\r\n") << u"Meadow"_s << u"six"_s << u" 254.5 "_s << 254;
}

void SkinLoaderTest::readsSkin()
{
    QFETCH(QByteArray, skinFile);
    QFETCH(QString, field1);
    QFETCH(QString, field6);
    QFETCH(QString, field5);
    QFETCH(qint32, colour);

    MeadowFolders folders;
    QVERIFY(folders.isValid());
    // Replaces the good skin.dat that the constructor wrote; the selection file and the pictures
    // stay good.
    testFiles::writeFile(folders.skinsFolder() + u"/default/skin.dat"_s, skinFile);

    // Every field starts with a value of its own, so a field that load() leaves alone can be told
    // from one it cleared or filled.
    SkinRecord record{u"old 1"_s, u"old 2"_s, u"old 3"_s, u"old 4"_s, u"old 5"_s, u"old 6"_s};
    const SkinLoader::Skin skin = folders.loader().load(record);

    QCOMPARE(record.field1, field1);
    QCOMPARE(record.field6, field6);
    QCOMPARE(record.field5, field5);
    QCOMPARE(skin.backColour.value(), colour);
    // Only fields 1, 5 and 6 come from a skin.
    QCOMPARE(record.field2, u"old 2"_s);
    QCOMPARE(record.field3, u"old 3"_s);
    QCOMPARE(record.field4, u"old 4"_s);
}

void SkinLoaderTest::loadsPicturesInPlace()
{
    MeadowFolders folders;
    QVERIFY(folders.isValid());
    SkinRecord record;
    const SkinLoader::Skin skin = folders.loader().load(record);

    verifyLook(skin.normal, kNormal);
    verifyLook(skin.down, kDown);
    verifyLook(skin.up, kUp);
}

// Each complete skin has its own first line and colour, so the loaded values tell which path was
// taken. "Decoy" with 1 would mean the selection came from the program's folder, "Wrong folder"
// with 2 that the skin came from the current folder.
void SkinLoaderTest::readsSelectionFromCurrentFolderAndSkinFromProgramFolder()
{
    MeadowFolders folders;
    QVERIFY(folders.isValid());
    // Decoys: a selection file in the program's folder, and a "skins" folder
    // in the current folder holding a skin of the chosen name.
    testFiles::writeFile(folders.programFolder() + u"/skininfo.dat"_s, "decoy\r\n");
    SkinFolders::writeSkinAt(folders.skinsFolder() + u"/decoy"_s, "Decoy\r\nsix\r\n1\r\n", kLooks);
    SkinFolders::writeSkinAt(folders.currentFolder() + u"/skins/chosen"_s, "Wrong folder\r\nsix\r\n2\r\n", kLooks);
    SkinFolders::writeSkinAt(folders.skinsFolder() + u"/chosen"_s, "Chosen\r\nsix\r\n3\r\n", kLooks);
    testFiles::writeFile(folders.selectionFile(), "chosen\r\n");

    SkinRecord record;
    const SkinLoader::Skin skin = folders.loader().load(record);

    QCOMPARE(record.field1, u"Chosen"_s);
    QCOMPARE(skin.backColour.value(), 3);
}

void SkinLoaderTest::selectionFileOfTheProgramsFolderStandsInForAMissingOne_data()
{
    // The program's folder names "chosen" in every row. The current folder's
    // file is written as `current` says: "<none>", "<folder>", "<dangling>"
    // (a link to nothing), or those bytes.
    QTest::addColumn<QByteArray>("current");
    QTest::addColumn<QString>("field1");   // of the skin loaded; empty when it fails
    QTest::addColumn<QString>("fragment"); // of the failure, "@" the fixture's root

    QTest::newRow("none in the current folder") << QByteArray("<none>") << u"Chosen"_s << QString();
    // Both folders hold a selection file here. The program's names "chosen", so "Green meadow"
    // shows that the current folder's file wins.
    QTest::newRow("the current folder's names another") << QByteArray("default\r\n") << u"Green meadow"_s << QString();
    // Whatever the current folder holds under that name is the user's: its
    // failure is theirs to see, not passed over.
    QTest::newRow("the current folder's is empty")
        << QByteArray() << QString() << u"@/current/skininfo.dat, line 1: the file ends before the skin name"_s;
    QTest::newRow("the current folder's is a folder")
        << QByteArray("<folder>") << QString() << u"@/current/skininfo.dat cannot be opened: it is a folder"_s;
    QTest::newRow("the current folder's leads nowhere")
        << QByteArray("<dangling>") << QString() << u"@/current/skininfo.dat cannot be opened"_s;
}

void SkinLoaderTest::selectionFileOfTheProgramsFolderStandsInForAMissingOne()
{
    QFETCH(QByteArray, current);
    QFETCH(QString, field1);
    QFETCH(QString, fragment);

    SkinFolders folders;
    QVERIFY(folders.isValid());
    folders.writeSkin(u"default"_s, kGoodSkinFile, kLooks);
    folders.writeSkin(u"chosen"_s, "Chosen\r\nsix\r\n3\r\n", kLooks);
    testFiles::writeFile(folders.programFolder() + u"/skininfo.dat"_s, "chosen\r\n");
    if (current == "<folder>")
        QVERIFY(QDir().mkpath(folders.selectionFile()));
    else if (current == "<dangling>")
        QVERIFY(QFile::link(folders.root() + u"/nothing"_s, folders.selectionFile()));
    else if (current != "<none>")
        testFiles::writeFile(folders.selectionFile(), current);

    SkinRecord record;
    try {
        folders.loader().load(record);
        // An empty field1 marks a row that has to fail, so getting this far is an error there. The
        // catch block applies the reverse check to rows that should load.
        QVERIFY2(!field1.isEmpty(), "the skin loaded");
        QCOMPARE(record.field1, field1);
    } catch (const Failure& error) {
        QVERIFY2(field1.isEmpty(), qPrintable(error.message()));
        fragment.replace(u'@', folders.root());
        QVERIFY2(error.message().contains(fragment), qPrintable(u"\"%1\" not in: %2"_s.arg(fragment, error.message())));
    }
}

void SkinLoaderTest::reportsFailures_data()
{
    // One thing broken in an otherwise good pair of folders. "@" in the
    // expected fragments stands for the fixture's root.
    QTest::addColumn<QString>("remove");
    QTest::addColumn<QByteArray>("selection");
    QTest::addColumn<QByteArray>("skinFile");
    // The name of a picture in the default skin to overwrite with bytes that are no bitmap; empty
    // leaves all three good.
    QTest::addColumn<QString>("corruptPicture");
    QTest::addColumn<QStringList>("fragments");

    const QByteArray good = kGoodSkinFile;
    const QByteArray sel = "default\r\n";
    const QString skinDat = u"@/program/skins/default/skin.dat"_s;

    // The selection is written and then deleted again. MeadowFolders puts no selection file in the
    // program's folder, so neither place has one.
    QTest::newRow("no selection file in either folder")
        << u"current/skininfo.dat"_s << sel << good << QString()
        << QStringList{u"Neither the folder the program was started from, @/current, nor the program's folder, "
                       u"@/program, holds a skininfo.dat"_s};
    QTest::newRow("empty selection file") << QString() << QByteArray() << good << QString()
                                          << QStringList{u"@/current/skininfo.dat"_s, u"the skin name"_s};
    QTest::newRow("no skins folder") << u"program/skins"_s << sel << good << QString()
                                     << QStringList{u"skins folder @/program/skins does not exist"_s};
    QTest::newRow("no skin folder") << QString() << QByteArray("missing\r\n") << good << QString()
                                    << QStringList{u"\"missing\""_s, u"@/program/skins/missing does not exist"_s};
    QTest::newRow("no skin.dat") << u"program/skins/default/skin.dat"_s << sel << good << QString()
                                 << QStringList{skinDat + u" cannot be opened"_s};
    QTest::newRow("empty skin.dat") << QString() << sel << QByteArray() << QString()
                                    << QStringList{skinDat, u"the skin's first line"_s};
    QTest::newRow("skin.dat ends after its first line")
        << QString() << sel << QByteArray("Meadow\r\n") << QString()
        << QStringList{skinDat, u"ends before the item before the background colour"_s};
    QTest::newRow("skin.dat ends before the colour") << QString() << sel << QByteArray("Meadow\r\nsix\r\n") << QString()
                                                     << QStringList{skinDat, u"ends before the background colour"_s};
    // The third line exists but is empty, so the item is read as "" and refused as a colour. In
    // the row before, the file stops after its second line, and the complaint is about the end of
    // the file.
    QTest::newRow("empty colour") << QString() << sel << QByteArray("Meadow\r\nsix\r\n\r\n") << QString()
                                  << QStringList{skinDat + u", line 3: the background colour \"\""_s, u"empty"_s};
    QTest::newRow("colour not a number") << QString() << sel << QByteArray("Meadow\r\nsix\r\nnavy\r\n") << QString()
                                         << QStringList{skinDat + u", line 3"_s, u"\"navy\" is not a number"_s};
    // 4294967296 is 2 to the power of 32, one more than the largest unsigned 32-bit value,
    // 4294967295.
    QTest::newRow("colour beyond 32 bits")
        << QString() << sel << QByteArray("Meadow\r\nsix\r\n4294967296\r\n") << QString()
        << QStringList{skinDat, u"\"4294967296\" is outside the 32-bit range"_s};
    // One above &HFFFFFF. It fits in 32 bits, so it passes the range check of the row before and
    // is refused only as a colour. The message pads it to eight digits.
    QTest::newRow("colour the toolkit refuses")
        << QString() << sel << QByteArray("Meadow\r\nsix\r\n&H1000000\r\n") << QString()
        << QStringList{skinDat, u"&H01000000"_s, u"is not a colour"_s};
    // The same high bit as the &H8000000F that readsSkin_data() expects to load, but with 19
    // hexadecimal, 25, in the low byte, which is outside the set.
    QTest::newRow("system colour outside the set")
        << QString() << sel << QByteArray("Meadow\r\nsix\r\n&H80000019\r\n") << QString()
        << QStringList{skinDat, u"&H80000019"_s, u"names no system colour"_s};
    // Two rows for each picture, six in all, so that a failure in any of the three is shown to
    // name its own file.
    for (const SkinLook& look : kLooks) {
        const QString path = u"@/program/skins/default/"_s + look.file;
        // A named variable keeps the bytes alive while addRow() formats the row's name from the
        // pointer.
        const QByteArray tag = look.file.toUtf8();
        QTest::addRow("%s missing", tag.constData()) << u"program/skins/default/"_s + look.file << sel << good
                                                     << QString() << QStringList{path, u"does not exist"_s};
        QTest::addRow("%s unreadable", tag.constData()) << QString() << sel << good << look.file << QStringList{path};
    }
}

void SkinLoaderTest::reportsFailures()
{
    QFETCH(QString, remove);
    QFETCH(QByteArray, selection);
    QFETCH(QByteArray, skinFile);
    QFETCH(QString, corruptPicture);
    QFETCH(QStringList, fragments);

    MeadowFolders folders;
    QVERIFY(folders.isValid());
    // Both files are written for every row, even with unchanged content, and the deletion comes
    // last: done earlier, it would be undone here, or the write would find its folder gone.
    testFiles::writeFile(folders.selectionFile(), selection);
    testFiles::writeFile(folders.skinsFolder() + u"/default/skin.dat"_s, skinFile);
    if (!corruptPicture.isEmpty())
        testFiles::writeFile(folders.skinsFolder() + u"/default/"_s + corruptPicture, "BM not a bitmap");
    if (!remove.isEmpty()) {
        const QString path = folders.root() + u'/' + remove;
        // QFile::remove() does not delete folders, so "program/skins" takes the recursive branch
        // and "current/skininfo.dat" the other.
        QVERIFY2(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path), qPrintable(path));
    }

    QString message;
    try {
        SkinRecord record;
        folders.loader().load(record);
        QFAIL("the skin loaded");
    } catch (const Failure& error) {
        message = error.message();
    }
    // Taken by value because replace() changes the fragment. All of a row's fragments must occur
    // in the message, in any order.
    for (QString fragment : fragments) {
        fragment.replace(u'@', folders.root());
        QVERIFY2(message.contains(fragment), qPrintable(u"\"%1\" not in: %2"_s.arg(fragment, message)));
    }
}

// load() fills the record as it reads, in the order field1, field6, field5, and does not roll
// back. This file ends before the colour, so the first two hold new values while field5 is still
// empty.
void SkinLoaderTest::keepsFieldsReadBeforeAFailure()
{
    MeadowFolders folders;
    QVERIFY(folders.isValid());
    testFiles::writeFile(folders.skinsFolder() + u"/default/skin.dat"_s, "Meadow\r\nsix\r\n");

    SkinRecord record;
    QVERIFY_THROWS_EXCEPTION(Failure, folders.loader().load(record));
    QCOMPARE(record.field1, u"Meadow"_s);
    QCOMPARE(record.field6, u"six"_s);
    QCOMPARE(record.field5, QString());
}

void SkinLoaderTest::refusesSkinNames_data()
{
    QTest::addColumn<QByteArray>("selection");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

    // The file has a first line with nothing on it, so a name was read and is refused. A file of
    // no bytes fails earlier, as reportsFailures_data() expects.
    QTest::newRow("empty") << QByteArray("\r\n") << QString() << u"it is empty"_s;
    QTest::newRow("dot") << QByteArray(".\r\n") << u"."_s << u"name no skin folder"_s;
    QTest::newRow("dot dot") << QByteArray("..\r\n") << u".."_s << u"name no skin folder"_s;
    QTest::newRow("parent then folder") << QByteArray("../outside\r\n") << u"../outside"_s << u"path separator"_s;
    // From program/skins, two steps up reach the fixture's root, and the rest leads to the
    // complete skin in program/outside.
    QTest::newRow("two parents") << QByteArray("../../program/outside\r\n") << u"../../program/outside"_s
                                 << u"path separator"_s;
    QTest::newRow("absolute path") << QByteArray("@/program/outside\r\n") << u"@/program/outside"_s
                                   << u"path separator"_s;
    // A backslash is an ordinary character in a Linux file name, yet it is refused as a separator
    // too.
    QTest::newRow("backslash") << QByteArray("..\\outside\r\n") << u"..\\outside"_s << u"path separator"_s;
    // This stays inside the skins folder and still counts as refused: a name stands for one folder
    // directly below it.
    QTest::newRow("nested folder") << QByteArray("default/inner\r\n") << u"default/inner"_s << u"path separator"_s;
    QTest::newRow("control character") << QByteArray("\"out\x01side\"\r\n") << u"out\x01side"_s
                                       << u"control character"_s;
    // QByteArrayLiteral takes the length from the literal. The QByteArray constructor used in the
    // other rows stops at the first NUL and would leave just "out".
    QTest::newRow("NUL character") << QByteArrayLiteral("out\0side\r\n") << u"out\0side"_s << u"control character"_s;
    QTest::newRow("delete character") << QByteArray("outside\x7f\r\n") << u"outside\x7f"_s << u"control character"_s;
    QTest::newRow("a file, not a folder") << QByteArray("plain-file\r\n") << u"plain-file"_s << u"is not a folder"_s;
}

void SkinLoaderTest::refusesSkinNames()
{
    QFETCH(QByteArray, selection);
    QFETCH(QString, name);
    QFETCH(QString, reason);

    MeadowFolders folders;
    QVERIFY(folders.isValid());
    // Every name above would find a complete skin if it were followed.
    SkinFolders::writeSkinAt(folders.programFolder() + u"/outside"_s, kGoodSkinFile, kLooks);
    SkinFolders::writeSkinAt(folders.skinsFolder() + u"/default/inner"_s, kGoodSkinFile, kLooks);
    SkinFolders::writeSkinAt(folders.skinsFolder() + u"/out\x01side"_s, kGoodSkinFile, kLooks);
    SkinFolders::writeSkinAt(folders.skinsFolder() + u"/outside\x7f"_s, kGoodSkinFile, kLooks);
    testFiles::writeFile(folders.skinsFolder() + u"/plain-file"_s, "");
    // Only the absolute path row contains "@". The selection and the expected name get the same
    // root, so the message can be compared with the name as written.
    testFiles::writeFile(folders.selectionFile(), selection.replace('@', folders.root().toUtf8()));
    name.replace(u'@', folders.root());

    try {
        SkinRecord record;
        folders.loader().load(record);
        QFAIL("the name was followed");
    } catch (const Failure& error) {
        const QString message = error.message();
        // The message has to open with the selection file's path and repeat the name unchanged,
        // control characters included, followed by the reason.
        QVERIFY2(message.startsWith(folders.selectionFile() + u": the skin name \""_s + name + u"\" is refused"_s),
                 qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
    }
}

// "linked" passes every rule about the name itself, so the refusal can only come from where the
// folder leads. The target is a complete skin, which would load if the link were followed.
void SkinLoaderTest::refusesFolderLeadingOutside()
{
    MeadowFolders folders;
    QVERIFY(folders.isValid());
    const QString outside = folders.programFolder() + u"/outside"_s;
    SkinFolders::writeSkinAt(outside, kGoodSkinFile, kLooks);
    QVERIFY(QFile::link(outside, folders.skinsFolder() + u"/linked"_s));
    testFiles::writeFile(folders.selectionFile(), "linked\r\n");

    try {
        SkinRecord record;
        folders.loader().load(record);
        QFAIL("the link was followed");
    } catch (const Failure& error) {
        const QString message = error.message();
        QVERIFY2(message.contains(u"\"linked\" is refused"_s), qPrintable(message));
        QVERIFY2(message.contains(u"outside the skins folder"_s), qPrintable(message));
    }
}

void SkinLoaderTest::acceptsPlainNames_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("space inside") << u"Green Meadow"_s;
    QTest::newRow("dots inside") << u"meadow.v2"_s;
    // Only the exact names "." and ".." are refused for their dots; a longer name that starts with
    // them is a plain folder name.
    QTest::newRow("leading dots") << u"..meadow"_s;
    QTest::newRow("non-ASCII") << u"Wiese grün"_s;
}

void SkinLoaderTest::acceptsPlainNames()
{
    QFETCH(QString, name);

    MeadowFolders folders;
    QVERIFY(folders.isValid());
    SkinFolders::writeSkinAt(folders.skinsFolder() + u'/' + name, "Named\r\nsix\r\n7\r\n", kLooks);
    // The name is written in UTF-8 and in quotes, which the loader strips. "Wiese grün" therefore
    // also checks that the selection file is decoded as UTF-8.
    testFiles::writeFile(folders.selectionFile(), '"' + name.toUtf8() + "\"\r\n");

    SkinRecord record;
    const SkinLoader::Skin skin = folders.loader().load(record);
    QCOMPARE(record.field1, u"Named"_s);
    QCOMPARE(skin.backColour.value(), 7);
}

// Supplies main() with the application object that QPixmap needs. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(SkinLoaderTest)
#include "tst_skinloader.moc"
