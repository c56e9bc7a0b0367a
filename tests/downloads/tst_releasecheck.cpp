// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/verification/ReleasePins.h"
#include "tests/downloads/ReleaseFixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

// Whole checks of GNU hello 2.10 as Debian ships it, beside signatures made
// here at test time by throwaway keys (one not pinned, one that expired, one
// revoked), on a finished file and on one still being written.
class ReleaseCheckTest final : public QObject, private releaseFixture::ReleaseFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void checkOneFile_data();
    void checkOneFile();
    void checkWhileTheFileGrows_data();
    void checkWhileTheFileGrows();
};

using namespace releaseFixture;

void ReleaseCheckTest::initTestCase()
{
    prepare();
    if (!QTest::currentTestFailed())
        makeThrowawayKeys();
}

void ReleaseCheckTest::cleanupTestCase()
{
    stopAgent();
}

void ReleaseCheckTest::init()
{
    emptyTmp();
}

void ReleaseCheckTest::checkOneFile_data()
{
    QTest::addColumn<QString>("data");       // hello, flipped or truncated
    QTest::addColumn<QString>("pinAs");      // whose bytes the pin describes: hello, flipped, or none
    QTest::addColumn<QString>("fileName");   // as the catalogue names it
    QTest::addColumn<QString>("signature");  // a role of m_signatures, "404", "oversized" or "garbage"
    QTest::addColumn<QStringList>("keys");   // roles whose keys are in the keys file
    QTest::addColumn<QStringList>("pinned"); // roles whose fingerprints are pinned
    QTest::addColumn<bool>("hideGpgv");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("told"); // what the user reads; %NAME% for a generated key's fingerprint

    using O = ReleaseVerdict::Outcome;
    const QStringList hello{QStringLiteral("hello")};
    const QString mismatch = QStringLiteral("hello-2.10.tar.gz is not the file the catalogue pins: SHA-256 %1 was "
                                            "expected, %FLIPPED% was received. Nothing was saved.")
                                 .arg(kHelloSha256);
    const QString notVerified =
        QStringLiteral("hello-2.10.tar.gz: The signature did not verify: %1. Nothing was saved.");

    QTest::newRow("real hello 2.10 signature; its subkey has expired since")
        << "hello"
        << "hello" << kHelloName << "hello" << hello << hello << false << int(O::Signed)
        << QStringLiteral("Signed by %1, key %2").arg(kHelloSigner, kHelloFingerprint);
    QTest::newRow("one byte flipped") << "flipped"
                                      << "hello" << kHelloName << "hello" << hello << hello << false << int(O::Rejected)
                                      << mismatch;
    QTest::newRow("one byte flipped, pinned as it is")
        << "flipped"
        << "flipped" << kHelloName << "hello" << hello << hello << false << int(O::Rejected)
        << notVerified.arg(QStringLiteral("the signature by %1 does not match the file: its bytes are not the ones "
                                          "that were signed")
                               .arg(kHelloSigner));
    QTest::newRow("truncated") << "truncated"
                               << "hello" << kHelloName << "hello" << hello << hello << false << int(O::Rejected)
                               << QStringLiteral("hello-2.10.tar.gz is not the file the catalogue pins: 725946 bytes "
                                                 "with SHA-256 %1 were expected, 725945 bytes with SHA-256 "
                                                 "%TRUNCATED% were received. Nothing was saved.")
                                      .arg(kHelloSha256);
    QTest::newRow("valid signature by a key that is not pinned")
        << "hello"
        << "hello" << kHelloName << "stranger" << hello << hello << false << int(O::Rejected)
        << notVerified.arg(QStringLiteral("the signature was made by key %stranger-id%, which is not one of the "
                                          "keys pinned for this file"));
    QTest::newRow("a key in the keys file whose fingerprint is not pinned")
        << "hello"
        << "hello" << kHelloName << "stranger" << QStringList{QStringLiteral("hello"), QStringLiteral("stranger")}
        << hello << false << int(O::Rejected)
        << notVerified.arg(QStringLiteral("it was made by key %stranger%, which is not one of the keys pinned for "
                                          "this file"));
    QTest::newRow("signed before its key expired")
        << "hello"
        << "hello" << kHelloName << "before expiry" << QStringList{QStringLiteral("expiring")}
        << QStringList{QStringLiteral("expiring")} << false << int(O::Signed)
        << QStringLiteral("Signed by Expiring Key <expiring@example.org>, key %expiring%");
    QTest::newRow("signed after its key expired")
        << "hello"
        << "hello" << kHelloName << "after expiry" << QStringList{QStringLiteral("expiring")}
        << QStringList{QStringLiteral("expiring")} << false << int(O::Rejected)
        << notVerified.arg(QStringLiteral("it was made on 2022-06-01 00:00 UTC, after its key had expired on "
                                          "2021-01-01 12:00 UTC"));
    QTest::newRow("revoked key") << "hello"
                                 << "hello" << kHelloName << "revoked" << QStringList{QStringLiteral("revoked")}
                                 << QStringList{QStringLiteral("revoked")} << false << int(O::Rejected)
                                 << notVerified.arg(QStringLiteral(
                                        "the signature was made by the key of Revoked Key <revoked@example.org>, "
                                        "which its owner has revoked"));
    QTest::newRow("no .sig on the server")
        << "hello"
        << "hello" << kHelloName << "404" << hello << hello << false << int(O::ChecksumOnly)
        << QStringLiteral("Signature not found (the server files.example answered \"404 Not "
                          "Found\"); the file matches the catalogue's SHA-256.");
    QTest::newRow("no .sig, and the checksum differs")
        << "flipped"
        << "hello" << kHelloName << "404" << hello << hello << false << int(O::Rejected) << mismatch;
    QTest::newRow("oversized .sig") << "hello"
                                    << "hello" << kHelloName << "oversized" << hello << hello << false
                                    << int(O::Rejected)
                                    << QStringLiteral("hello-2.10.tar.gz: The signature is larger than 65536 bytes, "
                                                      "too large to be one. Nothing was saved.");
    QTest::newRow("a .sig that is no signature")
        << "hello"
        << "hello" << kHelloName << "garbage" << hello << hello << false << int(O::Rejected)
        << notVerified.arg(QStringLiteral("the signature file is not a signature gpgv can read"));
    QTest::newRow("gpgv not on PATH") << "hello"
                                      << "hello" << kHelloName << "hello" << hello << hello << true << int(O::Rejected)
                                      << QStringLiteral("hello-2.10.tar.gz: The signature could not be checked: gpgv, "
                                                        "the program that checks signatures, was not found on PATH. "
                                                        "Install the gpgv package. Nothing was saved.");
    QTest::newRow("gpgv not on PATH, the checksum still checked")
        << "flipped"
        << "hello" << kHelloName << "hello" << hello << hello << true << int(O::Rejected) << mismatch;
    QTest::newRow("pinned, but no keys in its keys file")
        << "hello"
        << "hello" << kHelloName << "hello" << QStringList() << hello << false << int(O::Rejected)
        << QStringLiteral("hello-2.10.tar.gz: The keys file %KEYS% holds no armored public key block. Nothing was "
                          "saved.");
    QTest::newRow("unpinned file") << "hello"
                                   << "none" << kHelloName << "hello" << hello << hello << false << int(O::Unpinned)
                                   << QStringLiteral("Not verified: the catalogue pins no checksum or signing key "
                                                     "for hello/hello-2.10.tar.gz.");
    QTest::newRow("not a file from the catalogue")
        << "hello"
        << "hello" << QString() << "hello" << hello << hello << false << int(O::Unpinned)
        << QStringLiteral("Not verified: it is not a file from the "
                          "catalogue.");
}

void ReleaseCheckTest::checkOneFile()
{
    QFETCH(QString, data);
    QFETCH(QString, pinAs);
    QFETCH(QString, fileName);
    QFETCH(QString, signature);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, pinned);
    QFETCH(bool, hideGpgv);
    QFETCH(int, outcome);
    QFETCH(QString, told);

    QByteArray flipped = m_hello;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x01);
    const QHash<QString, QByteArray> bodies{{QStringLiteral("hello"), m_hello},
                                            {QStringLiteral("flipped"), flipped},
                                            {QStringLiteral("truncated"), m_hello.chopped(1)}};
    const QByteArray body = bodies.value(data);

    QTemporaryDir folder(m_work.filePath(QStringLiteral("row-XXXXXX")));
    QVERIFY(folder.isValid());
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("keys")));
    QByteArray keysFile;
    for (const QString& role : keys)
        keysFile += m_keys.value(role);
    QVERIFY(writeFile(folder.filePath(QStringLiteral("keys/hello.asc")), keysFile));
    QStringList fingerprints;
    for (const QString& role : pinned)
        fingerprints << m_fingerprints.value(role);
    QByteArray pinsText = "# pins of this row\n";
    if (pinAs != u"none") {
        const QByteArray pinned = bodies.value(pinAs);
        pinsText += QStringLiteral("%1 %2 %3 %4\n")
                        .arg(kHelloName)
                        .arg(pinned.size())
                        .arg(sha256(pinned), fingerprints.join(u','))
                        .toUtf8();
    }
    QString error;
    std::optional<ReleasePins> pins =
        ReleasePins::fromText(pinsText, folder.filePath(QStringLiteral("Pimbro.pins")), &error);
    QVERIFY2(pins, qPrintable(error));

    const QString part = folder.filePath(QStringLiteral("hello-2.10.tar.gz.part"));
    QVERIFY(writeFile(part, body));
    FetchedSignature fetched = FetchedSignature::of(m_signatures.value(signature));
    if (signature == u"404")
        fetched =
            FetchedSignature::missing({.cause = SignatureAbsence::Cause::Refused,
                                       .status = 404,
                                       .reasonPhrase = QStringLiteral("Not Found"),
                                       .url = QUrl(QStringLiteral("https://files.example/hello-2.10.tar.gz.sig"))});
    else if (signature == u"oversized")
        fetched = FetchedSignature::of(QByteArray(SignatureCheck::kMaxSignatureSize + 1, '\x89'));
    else if (signature == u"garbage")
        fetched = FetchedSignature::of(QByteArrayLiteral("<html>Not a signature</html>\n"));
    QVERIFY(!fetched.fetched || !fetched.bytes.isEmpty());

    ReleaseCheck check(std::move(*pins));
    QSignalSpy spy(&check, &ReleaseCheck::finished);
    const QByteArray path = qgetenv("PATH");
    if (hideGpgv)
        qputenv("PATH", folder.path().toLocal8Bit()); // a folder without gpgv
    check.start({part, fileName, body.size(), sha256(body).toLatin1()}, fetched);
    qputenv("PATH", path);
    QVERIFY(spy.isEmpty()); // never from within start()
    QVERIFY(spy.wait(30'000));
    QCOMPARE(spy.size(), 1);
    const auto verdict = spy.at(0).at(0).value<ReleaseVerdict>();

    QString expected = told;
    expected.replace(QStringLiteral("%FLIPPED%"), sha256(flipped))
        .replace(QStringLiteral("%TRUNCATED%"), sha256(m_hello.chopped(1)))
        .replace(QStringLiteral("%KEYS%"), folder.filePath(QStringLiteral("keys/hello.asc")))
        .replace(QStringLiteral("%stranger-id%"), m_fingerprints.value(QStringLiteral("stranger")).right(16));
    for (auto role = m_fingerprints.cbegin(); role != m_fingerprints.cend(); ++role)
        expected.replace(u'%' + role.key() + u'%', role.value());
    QCOMPARE(int(verdict.outcome()), outcome);
    QCOMPARE(verdict.accepted() ? verdict.receipt() : verdict.failure(), expected);
    QVERIFY(verdict.accepted() ? verdict.failure().isEmpty() : verdict.receipt().isEmpty());
    // The check only reads: the download side renames or deletes the .part.
    QCOMPARE(contentsOf(part), body);
    QCOMPARE(entriesIn(m_tmp), QStringList()); // gpgv's private home is gone
    QVERIFY(!check.isRunning());
}

void ReleaseCheckTest::checkWhileTheFileGrows_data()
{
    QTest::addColumn<qint64>("onDisk");         // of the file's bytes, already written when the .sig comes
    QTest::addColumn<QByteArray>("firstBytes"); // written, and read by gpgv, before a start over; empty: none
    QTest::addColumn<QString>("data");          // what the file then holds: hello or flipped
    QTest::addColumn<QString>("pinAs");         // whose bytes the pin describes
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<bool>("hideGpgv");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("told");

    using O = ReleaseVerdict::Outcome;
    // Not the release's first bytes: a gpgv that read them would refuse it.
    QByteArray other = contentsOf(kFixtures + QStringLiteral("/hello-2.10.tar.gz")).first(300'000);
    std::reverse(other.begin(), other.end());
    const QByteArray helloSignature = contentsOf(kFixtures + QStringLiteral("/hello-2.10.tar.gz.asc"));
    const QString signedBy = QStringLiteral("Signed by %1, key %2").arg(kHelloSigner, kHelloFingerprint);
    const QString notVerified =
        QStringLiteral("hello-2.10.tar.gz: The signature did not verify: %1. Nothing was saved.");

    QTest::newRow("written in pieces: signed") << qint64(0) << QByteArray() << "hello"
                                               << "hello" << helloSignature << false << int(O::Signed) << signedBy;
    QTest::newRow("a third on disk when the .sig comes: signed")
        << qint64(250'000) << QByteArray() << "hello"
        << "hello" << helloSignature << false << int(O::Signed) << signedBy;
    QTest::newRow("started over after other first bytes: signed")
        << qint64(0) << other << "hello"
        << "hello" << helloSignature << false << int(O::Signed) << signedBy;
    QTest::newRow("one byte flipped: the checksum refuses it")
        << qint64(0) << QByteArray() << "flipped"
        << "hello" << helloSignature << false << int(O::Rejected)
        << QStringLiteral("hello-2.10.tar.gz is not the file the catalogue pins: SHA-256 %1 was expected, %FLIPPED% "
                          "was received. Nothing was saved.")
               .arg(kHelloSha256);
    QTest::newRow("one byte flipped, pinned as it is: gpgv refuses it")
        << qint64(0) << QByteArray() << "flipped"
        << "flipped" << helloSignature << false << int(O::Rejected)
        << notVerified.arg(QStringLiteral("the signature by %1 does not match the file: its bytes are not the ones "
                                          "that were signed")
                               .arg(kHelloSigner));
    // gpgv gives up on it long before the file is complete.
    QTest::newRow("a .sig that is no signature")
        << qint64(0) << QByteArray() << "hello"
        << "hello" << QByteArrayLiteral("<html>Not a signature</html>\n") << false << int(O::Rejected)
        << notVerified.arg(QStringLiteral("the signature file is not a signature gpgv can read"));
    QTest::newRow("gpgv not on PATH: told once the file is complete")
        << qint64(0) << QByteArray() << "hello"
        << "hello" << helloSignature << true << int(O::Rejected)
        << QStringLiteral("hello-2.10.tar.gz: The signature could not be checked: gpgv, the program that checks "
                          "signatures, was not found on PATH. Install the gpgv package. Nothing was saved.");
}

// The .sig came first: gpgv reads the .part while it is written, and the
// verdict waits for the complete file.
void ReleaseCheckTest::checkWhileTheFileGrows()
{
    QFETCH(qint64, onDisk);
    QFETCH(QByteArray, firstBytes);
    QFETCH(QString, data);
    QFETCH(QString, pinAs);
    QFETCH(QByteArray, signature);
    QFETCH(bool, hideGpgv);
    QFETCH(int, outcome);
    QFETCH(QString, told);

    QByteArray flipped = m_hello;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x01);
    const QByteArray body = data == u"flipped" ? flipped : m_hello;
    const QByteArray pinned = pinAs == u"flipped" ? flipped : m_hello;
    told.replace(QStringLiteral("%FLIPPED%"), sha256(flipped));

    QTemporaryDir folder(m_work.filePath(QStringLiteral("row-XXXXXX")));
    QVERIFY(folder.isValid());
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("keys")));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("keys/hello.asc")), m_helloKey));
    const QByteArray pinsText = QStringLiteral("%1 %2 %3 %4\n")
                                    .arg(kHelloName)
                                    .arg(pinned.size())
                                    .arg(sha256(pinned), kHelloFingerprint)
                                    .toUtf8();
    QString error;
    std::optional<ReleasePins> pins =
        ReleasePins::fromText(pinsText, folder.filePath(QStringLiteral("Pimbro.pins")), &error);
    QVERIFY2(pins, qPrintable(error));

    const QString part = folder.filePath(QStringLiteral("hello-2.10.tar.gz.part"));
    QFile writer(part);
    QVERIFY(writer.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    ReleaseCheck check(std::move(*pins));
    if (!hideGpgv)
        check.setGpgvProgram(writeRecordingGpgv());
    QSignalSpy spy(&check, &ReleaseCheck::finished);
    const auto write = [&](const QByteArray& bytes) {
        // In three pieces, with the event loop turning between them.
        for (qsizetype at = 0, piece = bytes.size() / 3 + 1; at < bytes.size(); at += piece) {
            QVERIFY(writer.write(bytes.mid(at, piece)) == bytes.mid(at, piece).size());
            check.fileGrew(writer.size());
            QCoreApplication::processEvents();
        }
    };

    QVERIFY(writer.write(body.first(onDisk)) == onDisk);
    const QByteArray path = qgetenv("PATH");
    if (hideGpgv)
        qputenv("PATH", folder.path().toLocal8Bit()); // a folder without gpgv
    check.startEarly(part, kHelloName, signature);
    qputenv("PATH", path);
    QVERIFY(check.isRunning());
    check.fileGrew(onDisk);
    if (!firstBytes.isEmpty()) {
        write(firstBytes);
        QTRY_COMPARE(fedToGpgv().value(0).size(), firstBytes.size());
        QVERIFY(writer.resize(0));
        QVERIFY(writer.seek(0));
        check.fileTruncated();
    }
    write(body.sliced(onDisk));
    QCoreApplication::processEvents();
    QVERIFY(spy.isEmpty()); // whatever gpgv found, not before the file is complete

    check.complete({part, kHelloName, body.size(), sha256(body).toLatin1()});
    QVERIFY(spy.isEmpty()); // never from within complete()
    QVERIFY(spy.wait(30'000));
    QCOMPARE(spy.size(), 1);
    const auto verdict = spy.at(0).at(0).value<ReleaseVerdict>();
    QCOMPARE(int(verdict.outcome()), outcome);
    QCOMPARE(verdict.accepted() ? verdict.receipt() : verdict.failure(), told);
    if (!hideGpgv && signature == m_helloSignature && pinned == body) {
        // The last run read the file from its first byte to its last, once.
        const QList<QByteArray> fed = fedToGpgv();
        QCOMPARE(fed.size(), firstBytes.isEmpty() ? 1 : 2);
        if (!firstBytes.isEmpty())
            QVERIFY(fed.first() == firstBytes);
        QVERIFY(fed.last() == body);
    }
    QCOMPARE(contentsOf(part), body);
    QTRY_COMPARE(entriesIn(m_tmp), QStringList()); // every gpgv home is gone
    QVERIFY(!check.isRunning());
}

QTEST_GUILESS_MAIN(ReleaseCheckTest)
#include "tst_releasecheck.moc"
