// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/FilePlacement.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// Giving a finished download its name: it never lands on a file the user did
// not agree to replace, and a refusal leaves both files as they were.
class FilePlacementTest final : public QObject
{
    Q_OBJECT

public:
    enum class There { Nothing, AgreedFile, AgreedFileRewritten, OtherFile, LinkToElsewhere };
    Q_ENUM(There)
    enum class Meanwhile { Nothing, Rewritten, LinkToIt, LinkElsewhere, MovedAndReplaced, Removed, HardLinkReplaced };
    Q_ENUM(Meanwhile)

private Q_SLOTS:
    void placesOnlyOverWhatWasAgreed_data();
    void placesOnlyOverWhatWasAgreed();
    void nameLeadsToTheOpenFile_data();
    void nameLeadsToTheOpenFile();
};

void FilePlacementTest::placesOnlyOverWhatWasAgreed_data()
{
    QTest::addColumn<There>("there");
    QTest::addColumn<bool>("agreed"); // the user agreed to replace what was there when asked
    QTest::addColumn<Placement>("expected");

    QTest::newRow("free name") << There::Nothing << false << Placement::Placed;
    QTest::newRow("a file nobody agreed to replace") << There::OtherFile << false << Placement::NameTaken;
    QTest::newRow("the agreed file") << There::AgreedFile << true << Placement::Placed;
    QTest::newRow("the agreed file, since rewritten") << There::AgreedFileRewritten << true << Placement::NameTaken;
    QTest::newRow("another file in the agreed one's place") << There::OtherFile << true << Placement::NameTaken;
    QTest::newRow("a link nobody agreed to replace") << There::LinkToElsewhere << false << Placement::NameTaken;
}

void FilePlacementTest::placesOnlyOverWhatWasAgreed()
{
    QFETCH(There, there);
    QFETCH(bool, agreed);
    QFETCH(Placement, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString part = dir.filePath(QStringLiteral("a.bin.part"));
    const QString target = dir.filePath(QStringLiteral("a.bin"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    testFiles::writeFile(part, "the download");
    testFiles::writeFile(elsewhere, "not to be touched");

    std::optional<FileIdentity> agreedTo;
    if (there != There::Nothing && there != There::LinkToElsewhere)
        testFiles::writeFile(target, "the user's file");
    if (agreed)
        agreedTo = fileIdentity(target);
    QByteArray before = "the user's file";
    switch (there) {
    case There::AgreedFileRewritten:
        before = "the user's file, rewritten";
        testFiles::writeFile(target, before);
        break;
    case There::OtherFile:
        QVERIFY(QFile::remove(target));
        before = "another program's file";
        testFiles::writeFile(target, before);
        break;
    case There::LinkToElsewhere:
        QVERIFY(QFile::link(elsewhere, target));
        before = "not to be touched";
        break;
    default:
        break;
    }

    QString error;
    QCOMPARE(placeFile(part, target, agreedTo, &error), expected);
    QCOMPARE(error, QString());
    QCOMPARE(testFiles::contentsOf(elsewhere), QByteArray("not to be touched"));
    if (expected == Placement::Placed) {
        QCOMPARE(testFiles::contentsOf(target), QByteArray("the download"));
        QVERIFY(!QFile::exists(part));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    } else {
        QCOMPARE(testFiles::contentsOf(target), before);
        QCOMPARE(testFiles::contentsOf(part), QByteArray("the download"));
    }
}

void FilePlacementTest::nameLeadsToTheOpenFile_data()
{
    QTest::addColumn<Meanwhile>("meanwhile"); // what happened to the name while the file was open
    QTest::addColumn<bool>("expected");

    QTest::newRow("nothing") << Meanwhile::Nothing << true;
    QTest::newRow("the file written to by name") << Meanwhile::Rewritten << true;
    QTest::newRow("a link to the open file") << Meanwhile::LinkToIt << false;
    QTest::newRow("a link to another file") << Meanwhile::LinkElsewhere << false;
    QTest::newRow("moved away, another file put there") << Meanwhile::MovedAndReplaced << false;
    QTest::newRow("removed") << Meanwhile::Removed << false;
    QTest::newRow("another name of the same file put there") << Meanwhile::HardLinkReplaced << true;
}

void FilePlacementTest::nameLeadsToTheOpenFile()
{
    QFETCH(Meanwhile, meanwhile);
    QFETCH(bool, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString part = dir.filePath(QStringLiteral("a.bin.part"));
    const QString moved = dir.filePath(QStringLiteral("moved"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    testFiles::writeFile(elsewhere, "another file");
    QFile open(part);
    QVERIFY(open.open(QIODevice::ReadWrite | QIODevice::NewOnly));
    QCOMPARE(open.write("the download"), qint64(12));

    switch (meanwhile) {
    case Meanwhile::Nothing:
        break;
    case Meanwhile::Rewritten:
        testFiles::writeFile(part, "rewritten in place");
        break;
    case Meanwhile::LinkToIt:
        QVERIFY(QFile::rename(part, moved));
        QVERIFY(QFile::link(moved, part));
        break;
    case Meanwhile::LinkElsewhere:
        QVERIFY(QFile::remove(part));
        QVERIFY(QFile::link(elsewhere, part));
        break;
    case Meanwhile::MovedAndReplaced:
        QVERIFY(QFile::rename(part, moved));
        testFiles::writeFile(part, "the download");
        break;
    case Meanwhile::Removed:
        QVERIFY(QFile::remove(part));
        break;
    case Meanwhile::HardLinkReplaced:
        QCOMPARE(::link(QFile::encodeName(part).constData(), QFile::encodeName(moved).constData()), 0);
        QVERIFY(QFile::remove(part));
        QVERIFY(QFile::rename(moved, part));
        break;
    }
    QCOMPARE(namesOpenFile(part, open.handle()), expected);
}

QTEST_MAIN(FilePlacementTest)
#include "tst_fileplacement.moc"
