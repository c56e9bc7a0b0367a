// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/FilePlacement.h"
#include "downloads/job/PartFile.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

DownloadFailure::Kind kindOf(const std::optional<DownloadFailure>& failure)
{
    return failure ? failure->kind : DownloadFailure::Kind::None;
}

} // namespace

// The .part a download holds: only the file it made is written, cut back or
// removed, whatever takes its name meanwhile; a file someone else has is
// never taken over.
class PartFileTest final : public QObject
{
    Q_OBJECT

public:
    enum class There { Nothing, File, LinkToOther, HeldPart };
    Q_ENUM(There)
    enum class Meanwhile { Nothing, LinkToIt, LinkToOther, OtherFile, Removed };
    Q_ENUM(Meanwhile)

private Q_SLOTS:
    void takesOnlyWhatIsFree_data();
    void takesOnlyWhatIsFree();
    void keepsOnlyTrustedBytes();
    void cutBackAndWriteStayInTheHeldFile();
    void leavesWhatTookItsName_data();
    void leavesWhatTookItsName();
    void onceFoundReplacedStaysNotOurs();
    void releaseLeavesItForALaterRun();

private:
    QTemporaryDir m_dir;
};

void PartFileTest::takesOnlyWhatIsFree_data()
{
    using K = DownloadFailure::Kind;
    QTest::addColumn<There>("there");
    QTest::addColumn<bool>("takeUp");        // an earlier run's, rather than made new
    QTest::addColumn<bool>("removeLeftOne"); // the one there was left by a program that ended
    QTest::addColumn<K>("expected");

    QTest::newRow("new, free name") << There::Nothing << false << false << K::None;
    QTest::newRow("new, a file there") << There::File << false << false << K::PartTaken;
    QTest::newRow("new, a link there") << There::LinkToOther << false << false << K::PartTaken;
    QTest::newRow("new, a left file goes") << There::File << false << true << K::None;
    QTest::newRow("new, a left link goes") << There::LinkToOther << false << true << K::None;
    QTest::newRow("taken up, a plain file") << There::File << true << false << K::None;
    QTest::newRow("taken up, nothing there") << There::Nothing << true << false << K::PartNotCreated;
    QTest::newRow("taken up, a link") << There::LinkToOther << true << false << K::PartTaken;
    QTest::newRow("taken up, held by another") << There::HeldPart << true << false << K::PartLocked;
}

void PartFileTest::takesOnlyWhatIsFree()
{
    QFETCH(There, there);
    QFETCH(bool, takeUp);
    QFETCH(bool, removeLeftOne);
    QFETCH(DownloadFailure::Kind, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.iso.part"));
    const QString other = dir.filePath(QStringLiteral("other"));
    testFiles::writeFile(other, "not the download's");
    std::optional<PartFile> holder;
    switch (there) {
    case There::Nothing:
        break;
    case There::File:
        testFiles::writeFile(path, "left");
        break;
    case There::LinkToOther:
        QVERIFY(QFile::link(other, path));
        break;
    case There::HeldPart:
        holder.emplace(path);
        QCOMPARE(kindOf(holder->create(false)), DownloadFailure::Kind::None);
        break;
    }

    PartFile part(path);
    const std::optional<DownloadFailure> failure = takeUp ? part.takeUp() : part.create(removeLeftOne);
    QCOMPARE(kindOf(failure), expected);
    QCOMPARE(part.isOpen(), !failure);
    if (failure)
        QCOMPARE(failure->path, path);
    else
        QVERIFY(part.nameLeadsHere());
    // Whatever happened, a file the name led to is never written through.
    QCOMPARE(testFiles::contentsOf(other), QByteArray("not the download's"));
    QCOMPARE(isHeldByAnotherDownload(path), !failure || there == There::HeldPart);
}

void PartFileTest::keepsOnlyTrustedBytes()
{
    struct Case
    {
        qint64 trusted;
        qint64 synced;
        QByteArray kept;
        qint64 syncedKept;
    };
    // A record may claim more than the file holds, or less than nothing.
    const Case cases[] = {
        {4, 2, "0123", 2}, {4, 9, "0123", 4}, {99, 99, "0123456789", 10}, {-5, 3, "", 0}, {10, 0, "0123456789", 0}};
    for (const Case& c : cases) {
        const QString path = m_dir.filePath(QStringLiteral("kept.part"));
        testFiles::writeFile(path, "0123456789");
        PartFile part(path);
        QCOMPARE(kindOf(part.takeUp()), DownloadFailure::Kind::None);
        QCOMPARE(kindOf(part.keepTrusted(c.trusted, c.synced)), DownloadFailure::Kind::None);
        QCOMPARE(part.length(), qint64(c.kept.size()));
        QCOMPARE(part.syncedLength(), c.syncedKept);
        QVERIFY(part.isAsWritten());
        QCOMPARE(testFiles::contentsOf(path), c.kept);
        // The rest goes after the trusted bytes, not at the start.
        QVERIFY(part.seekToEnd());
        QCOMPARE(kindOf(part.write("ab")), DownloadFailure::Kind::None);
        QCOMPARE(testFiles::contentsOf(path), c.kept + "ab");
        part.discard();
        QVERIFY(!QFile::exists(path));
    }
}

void PartFileTest::cutBackAndWriteStayInTheHeldFile()
{
    // Someone moves the .part away while it is held and puts a link to
    // another file in its place: cutting back and writing go on in the file
    // held, never through the link.
    const QString path = m_dir.filePath(QStringLiteral("moved.part"));
    const QString movedTo = m_dir.filePath(QStringLiteral("moved-away"));
    const QString other = m_dir.filePath(QStringLiteral("precious"));
    testFiles::writeFile(other, "precious bytes");
    PartFile part(path);
    QSignalSpy synced(&part, &PartFile::synced);
    QCOMPARE(kindOf(part.create(false)), DownloadFailure::Kind::None);
    QCOMPARE(kindOf(part.write("abcdef")), DownloadFailure::Kind::None);
    QCOMPARE(kindOf(part.finish()), DownloadFailure::Kind::None);
    QCOMPARE(part.syncedLength(), 6);

    QVERIFY(QFile::rename(path, movedTo));
    QVERIFY(QFile::link(other, path));
    QVERIFY(!part.nameLeadsHere());

    QCOMPARE(kindOf(part.cutBack(3)), DownloadFailure::Kind::None);
    QCOMPARE(part.length(), 3);
    // What was on the disk past the cut is not any more.
    QCOMPARE(part.syncedLength(), 3);
    QCOMPARE(synced.size(), 2);
    QCOMPARE(synced.at(1).at(0).toLongLong(), 3);
    QCOMPARE(kindOf(part.write("XY")), DownloadFailure::Kind::None);
    QCOMPARE(part.length(), 5);
    QVERIFY(part.isAsWritten());
    QCOMPARE(testFiles::contentsOf(movedTo), QByteArray("abcXY"));
    QCOMPARE(testFiles::contentsOf(other), QByteArray("precious bytes"));
    part.discard();
    QVERIFY(QFileInfo(path).isSymLink());
    QCOMPARE(testFiles::contentsOf(movedTo), QByteArray("abcXY"));
}

void PartFileTest::leavesWhatTookItsName_data()
{
    QTest::addColumn<Meanwhile>("meanwhile");
    QTest::addColumn<bool>("stillOurs");

    QTest::newRow("nothing") << Meanwhile::Nothing << true;
    QTest::newRow("a link to the file held") << Meanwhile::LinkToIt << false;
    QTest::newRow("a link to another file") << Meanwhile::LinkToOther << false;
    QTest::newRow("another file") << Meanwhile::OtherFile << false;
    QTest::newRow("removed") << Meanwhile::Removed << false;
}

void PartFileTest::leavesWhatTookItsName()
{
    QFETCH(Meanwhile, meanwhile);
    QFETCH(bool, stillOurs);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.part"));
    const QString movedTo = dir.filePath(QStringLiteral("moved-away"));
    const QString other = dir.filePath(QStringLiteral("other"));
    testFiles::writeFile(other, "someone else's");
    // Asked twice: once only whether the name leads to it, and once as the
    // check before the file gets its name, after which it is not ours.
    for (const bool checked : {false, true}) {
        QFile::remove(path);
        QFile::remove(movedTo);
        PartFile part(path);
        QCOMPARE(kindOf(part.create(false)), DownloadFailure::Kind::None);
        QCOMPARE(kindOf(part.write("download")), DownloadFailure::Kind::None);
        switch (meanwhile) {
        case Meanwhile::Nothing:
            break;
        case Meanwhile::LinkToIt:
            QVERIFY(QFile::rename(path, movedTo));
            QVERIFY(QFile::link(movedTo, path));
            break;
        case Meanwhile::LinkToOther:
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::link(other, path));
            break;
        case Meanwhile::OtherFile:
            QVERIFY(QFile::remove(path));
            testFiles::writeFile(path, "someone else's");
            break;
        case Meanwhile::Removed:
            QVERIFY(QFile::remove(path));
            break;
        }
        QCOMPARE(part.nameLeadsHere(), stillOurs);
        if (checked) {
            const std::optional<DownloadFailure> failure = part.checkStillOurs();
            QCOMPARE(kindOf(failure), stillOurs ? DownloadFailure::Kind::None : DownloadFailure::Kind::PartReplaced);
        }
        part.discard();
        QVERIFY(!part.isOpen());
        // Only the file it made goes; whatever has the name now stays.
        QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), !stillOurs && meanwhile != Meanwhile::Removed);
        QCOMPARE(testFiles::contentsOf(other), QByteArray("someone else's"));
        if (meanwhile == Meanwhile::LinkToIt)
            QCOMPARE(testFiles::contentsOf(movedTo), QByteArray("download"));
    }
}

void PartFileTest::onceFoundReplacedStaysNotOurs()
{
    // Found replaced before it got its name, it is the user's business from
    // then on, even if the file held comes back under the name.
    const QString path = m_dir.filePath(QStringLiteral("back.part"));
    const QString movedTo = m_dir.filePath(QStringLiteral("back-away"));
    PartFile part(path);
    QCOMPARE(kindOf(part.create(false)), DownloadFailure::Kind::None);
    QVERIFY(QFile::rename(path, movedTo));
    QCOMPARE(kindOf(part.checkStillOurs()), DownloadFailure::Kind::PartReplaced);
    QVERIFY(QFile::rename(movedTo, path));
    QVERIFY(part.nameLeadsHere());
    part.discard();
    QVERIFY(QFile::exists(path));
}

void PartFileTest::releaseLeavesItForALaterRun()
{
    const QString path = m_dir.filePath(QStringLiteral("later.part"));
    {
        PartFile part(path);
        QCOMPARE(kindOf(part.create(false)), DownloadFailure::Kind::None);
        QCOMPARE(kindOf(part.write("half")), DownloadFailure::Kind::None);
        QVERIFY(isHeldByAnotherDownload(path));
        part.release();
        QVERIFY(!part.isOpen());
        QVERIFY(!isHeldByAnotherDownload(path));
        // Released is not ours any more: a discard after it removes nothing.
        part.discard();
    }
    QCOMPARE(testFiles::contentsOf(path), QByteArray("half"));
    PartFile later(path);
    QCOMPARE(kindOf(later.takeUp()), DownloadFailure::Kind::None);
    QCOMPARE(kindOf(later.keepTrusted(4, 4)), DownloadFailure::Kind::None);
    QCOMPARE(later.length(), 4);
    later.discard();
    QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(PartFileTest)
#include "tst_partfile.moc"
