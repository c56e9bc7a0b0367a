// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/verification/ReleasePins.h"
#include "tests/downloads/ReleaseFixture.h"
#include "tests/support/FullFolder.h"

#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// A check on a temporary folder with no room left for gpgv's files.
class ReleaseFullDiskTest final : public QObject, private releaseFixture::ReleaseFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void aFullDiskIsNamed_data();
    void aFullDiskIsNamed();
};

using namespace releaseFixture;

void ReleaseFullDiskTest::initTestCase()
{
    prepare();
}

void ReleaseFullDiskTest::init()
{
    emptyTmp();
}

void ReleaseFullDiskTest::aFullDiskIsNamed_data()
{
    QTest::addColumn<qint64>("room");               // bytes left in the temporary folder
    QTest::addColumn<FullFolder::Inodes>("inodes"); // whether a file or folder may still be made there
    QTest::addColumn<bool>("streaming");            // the .sig came while the file was still written
    // What had no room, as a pattern after "the disk is full, so "; FULL
    // stands for the full folder.
    QTest::addColumn<QString>("unwritten");

    constexpr auto left = FullFolder::Inodes::Left;
    QTest::newRow("no room: the keyring")
        << qint64(0) << left << false << QStringLiteral("FULL/orvek-gpgv-\\w{6}/pinned\\.gpg could not be written");
    QTest::newRow("room for the keyring only: the signature")
        << 2 * FullFolder::kPage << left << false
        << QStringLiteral("FULL/orvek-gpgv-\\w{6}/file\\.sig could not be written");
    QTest::newRow("no room while the file grows: told once it is complete")
        << qint64(0) << left << true << QStringLiteral("FULL/orvek-gpgv-\\w{6}/pinned\\.gpg could not be written");
    QTest::newRow("room but no inode: gpgv's private folder")
        << 2 * FullFolder::kPage << FullFolder::Inodes::NoneLeft << false
        << QStringLiteral("no private folder for gpgv could be made in FULL");
}

// The temporary folder fills up, or runs out of inodes, while gpgv's home,
// keyring and signature are written: the user is told the disk is full and
// where, not that the signature is bad, the file is refused, and nothing is
// left in the folder.
void ReleaseFullDiskTest::aFullDiskIsNamed()
{
    QFETCH(qint64, room);
    QFETCH(FullFolder::Inodes, inodes);
    QFETCH(bool, streaming);
    QFETCH(QString, unwritten);

    SignatureVerdict::Outcome armorProblem = SignatureVerdict::Outcome::Signed;
    const QByteArray keyring = SignatureCheck::dearmor(m_helloKey, &armorProblem);
    // The rows count on hello's keyring taking two pages and its signature one.
    QVERIFY(keyring.size() > FullFolder::kPage && keyring.size() <= 2 * FullFolder::kPage);
    QVERIFY(!m_helloSignature.isEmpty());

    QTemporaryDir folder(m_work.filePath(QStringLiteral("row-XXXXXX")));
    QVERIFY(folder.isValid());
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("keys")));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("keys/hello.asc")), m_helloKey));
    const QByteArray pinsText = QStringLiteral("%1 %2 %3 %4\n")
                                    .arg(kHelloName)
                                    .arg(m_hello.size())
                                    .arg(kHelloSha256, kHelloFingerprint)
                                    .toUtf8();
    QString problem;
    std::optional<ReleasePins> pins =
        ReleasePins::fromText(pinsText, folder.filePath(QStringLiteral("Pimbro.pins")), &problem);
    QVERIFY2(pins, qPrintable(problem));

    const FullFolder full(m_work.filePath(QStringLiteral("full")), room, inodes);
    if (!full.problem().isEmpty())
        QSKIP(qPrintable(QStringLiteral("no full folder can be made here: ") + full.problem()));
    qputenv("TMPDIR", full.path().toLocal8Bit());
    const auto restore = qScopeGuard([this] { qputenv("TMPDIR", m_tmp.toLocal8Bit()); });

    ReleaseCheck check(std::move(*pins));
    QSignalSpy spy(&check, &ReleaseCheck::finished);
    const QString file = kFixtures + QStringLiteral("/hello-2.10.tar.gz");
    const ReleaseFile complete{file, kHelloName, m_hello.size(), kHelloSha256.toLatin1()};
    if (streaming) {
        check.startEarly(file, kHelloName, m_helloSignature);
        check.fileGrew(m_hello.size() / 2);
        QTest::qWait(50);
        QVERIFY(spy.isEmpty()); // not before the file is complete
        check.complete(complete);
    } else {
        check.start(complete, FetchedSignature::of(m_helloSignature));
    }
    QVERIFY(spy.wait(30'000));
    QCOMPARE(spy.size(), 1);
    const auto verdict = spy.at(0).at(0).value<ReleaseVerdict>();
    QCOMPARE(verdict.outcome(), ReleaseVerdict::Outcome::Rejected);
    const QRegularExpression told(
        QStringLiteral("^hello-2\\.10\\.tar\\.gz: The signature could not be checked: the disk is full, so "
                       "%1\\. Nothing was saved\\.$")
            .arg(QString(unwritten).replace(QStringLiteral("FULL"), QRegularExpression::escape(full.path()))));
    QVERIFY2(told.match(verdict.failure()).hasMatch(), qPrintable(verdict.failure()));
    QCOMPARE(full.entries(), QStringList()); // gpgv's private home is gone
    QVERIFY(!check.isRunning());
}

QTEST_GUILESS_MAIN(ReleaseFullDiskTest)
#include "tst_releasefulldisk.moc"
