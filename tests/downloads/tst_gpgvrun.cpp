// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/verification/ReleasePins.h"
#include "tests/downloads/ReleaseFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

// The gpgv a check starts: killed with its home on a cancel or at the
// timeout, silent once cancelled, and fed files that are written through.
class GpgvRunTest final : public QObject, private releaseFixture::ReleaseFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void cancelKillsGpgvAndRemovesItsHome_data();
    void cancelKillsGpgvAndRemovesItsHome();
    void aCancelledCheckReportsNothing();
    void aGpgvThatHangsIsKilledAtTheTimeout();
    void gpgvFilesAreWrittenThrough_data();
    void gpgvFilesAreWrittenThrough();
};

using namespace releaseFixture;

void GpgvRunTest::initTestCase()
{
    prepare();
}

void GpgvRunTest::init()
{
    emptyTmp();
}

void GpgvRunTest::cancelKillsGpgvAndRemovesItsHome_data()
{
    QTest::addColumn<bool>("streaming");
    QTest::newRow("checking a complete file") << false;
    QTest::newRow("reading a file still written") << true;
}

void GpgvRunTest::cancelKillsGpgvAndRemovesItsHome()
{
    QFETCH(bool, streaming);
    const QString keys = m_work.filePath(QStringLiteral("hello.asc"));
    QVERIFY(writeFile(keys, m_helloKey));
    SignatureCheck check;
    check.setGpgvProgram(writeSleepingGpgv());
    QSignalSpy spy(&check, &SignatureCheck::finished);
    const QString file = kFixtures + QStringLiteral("/hello-2.10.tar.gz");
    if (streaming) {
        check.startStreaming(file, m_helloSignature, keys, {kHelloFingerprint});
        check.fileGrew(m_hello.size() / 2);
    } else {
        check.start(file, m_helloSignature, keys, {kHelloFingerprint});
    }
    const QString pidFile = m_work.filePath(QStringLiteral("sleeping-gpgv.pid"));
    QTRY_VERIFY(!contentsOf(pidFile).trimmed().isEmpty());
    const pid_t pid = contentsOf(pidFile).trimmed().toInt();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid, 0), 0);
    QCOMPARE(entriesIn(m_tmp).size(), 1);
    QVERIFY(check.isRunning());

    check.cancel();
    QVERIFY(!check.isRunning());
    QCOMPARE(::kill(pid, 0), -1); // killed and reaped
    QCOMPARE(entriesIn(m_tmp), QStringList());
    QCoreApplication::processEvents();
    QCOMPARE(spy.size(), 0);
}

// The download side renames the file on an accepted verdict, so one that
// arrives after a cancel would save a file the user gave up on.
void GpgvRunTest::aCancelledCheckReportsNothing()
{
    ReleaseCheck check{ReleasePins()};
    QSignalSpy spy(&check, &ReleaseCheck::finished);
    check.start({kFixtures + QStringLiteral("/hello-2.10.tar.gz"), kHelloName, m_hello.size(), kHelloSha256.toLatin1()},
                FetchedSignature::of(m_helloSignature));
    QVERIFY(check.isRunning());
    check.cancel();
    QVERIFY(!check.isRunning());
    QCoreApplication::processEvents();
    QCOMPARE(spy.size(), 0);

    // A new check after the cancel reports once, for itself.
    check.start({kFixtures + QStringLiteral("/hello-2.10.tar.gz"), QString(), m_hello.size(), kHelloSha256.toLatin1()},
                FetchedSignature::of(m_helloSignature));
    QVERIFY(spy.wait(5000));
    QCoreApplication::processEvents();
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).value<ReleaseVerdict>().receipt(),
             QStringLiteral("Not verified: it is not a file from the catalogue."));
}

void GpgvRunTest::aGpgvThatHangsIsKilledAtTheTimeout()
{
    const QString keys = m_work.filePath(QStringLiteral("hello.asc"));
    QVERIFY(writeFile(keys, m_helloKey));
    SignatureCheck check;
    check.setGpgvProgram(writeSleepingGpgv());
    check.setTimeout(200);
    QSignalSpy spy(&check, &SignatureCheck::finished);
    check.start(kFixtures + QStringLiteral("/hello-2.10.tar.gz"), m_helloSignature, keys, {kHelloFingerprint});
    QVERIFY(spy.wait(10'000));
    const auto verdict = spy.at(0).at(0).value<SignatureVerdict>();
    QVERIFY(!verdict.valid());
    QCOMPARE(verdict.text(),
             QStringLiteral("The signature could not be checked: gpgv did not finish within 0.2 seconds."));
    const pid_t pid = contentsOf(m_work.filePath(QStringLiteral("sleeping-gpgv.pid"))).trimmed().toInt();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid, 0), -1);
    QCOMPARE(entriesIn(m_tmp), QStringList());
}

void GpgvRunTest::gpgvFilesAreWrittenThrough_data()
{
    QTest::addColumn<QString>("path"); // FOLDER stands for a scratch folder
    QTest::addColumn<int>("error");

    QTest::newRow("a new file") << QStringLiteral("FOLDER/pinned.gpg") << 0;
    QTest::newRow("a device that is always full") << QStringLiteral("/dev/full") << ENOSPC;
    QTest::newRow("in a folder that is not there") << QStringLiteral("FOLDER/gone/pinned.gpg") << ENOENT;
    QTest::newRow("a link in its place") << QStringLiteral("FOLDER/link") << ELOOP;
}

void GpgvRunTest::gpgvFilesAreWrittenThrough()
{
    QFETCH(QString, path);
    QFETCH(int, error);

    if (path == u"/dev/full" && !QFileInfo::exists(path))
        QSKIP("there is no /dev/full here");
    QTemporaryDir folder(m_work.filePath(QStringLiteral("write-XXXXXX")));
    QVERIFY(folder.isValid());
    path.replace(QStringLiteral("FOLDER"), folder.path());
    const QString linkTarget = folder.filePath(QStringLiteral("target"));
    QVERIFY(QFile::link(linkTarget, folder.filePath(QStringLiteral("link"))));

    // Larger than a pipe or a page, so it takes more than one write on some systems.
    QByteArray bytes(300'000, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 256);
    QCOMPARE(SignatureCheck::writeWholeFile(path, bytes), error);
    if (error == 0) {
        QVERIFY(contentsOf(path) == bytes);
        const QFileDevice::Permissions others =
            QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
        QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions()); // nobody else reads it
    }
    QVERIFY(!QFileInfo::exists(linkTarget)); // a link is never written through
}

QTEST_GUILESS_MAIN(GpgvRunTest)
#include "tst_gpgvrun.moc"
