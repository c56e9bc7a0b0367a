// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloadRig.h"
#include "tests/support/TestHttpServer.h"

#include "downloads/job/DownloadJob.h"
#include "downloads/verification/CataloguePins.h"
#include "downloads/verification/CatalogueVerifier.h"
#include "downloads/verification/ReleasePins.h"
#include "downloads/verification/SignatureCheck.h"
#include "tests/support/FullFolder.h"
#include "tests/support/TestCertificate.h"
#include "tests/support/TestFiles.h"
#include "toolkit/DownloadProgressWindow.h"
#include "toolkit/WebBrowser.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSslSocket>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <optional>
#include <sys/types.h>

using namespace std::chrono_literals;
using Ending = TestHttpServer::Response::Ending;
using Status = DownloadResult::Status;
using testFiles::contentsOf;
using testFiles::filesIn;
using testFiles::writeFile;

Q_DECLARE_METATYPE(QList<TestHttpServer::Response>)

namespace {

const QString kFixtures = QStringLiteral(ORVEK_SOURCE_DIR "/tests/downloads/fixtures/hello-2.10");
const QString kHelloSha256 = QStringLiteral("31e066137a962676e89f69d1b65382de95a7ef7d914b8cb956f41ea72e0f516b");
const QString kHelloFingerprint = QStringLiteral("8ED396E37E38D471A00530D3A9553245FDE9B739");
const QString kHelloSigner = QStringLiteral("Sami Kerola (https://www.iki.fi/kerolasa/) <kerolasa@iki.fi>");

QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// hello 2.10's line in a pins file.
QByteArray helloPin()
{
    return QStringLiteral("hello/hello-2.10.tar.gz 725946 %1 %2\n").arg(kHelloSha256, kHelloFingerprint).toLatin1();
}

// The program's folder: `pins` as its pins file (none when empty), and the
// keys folder beside it holding hello's maintainer key.
bool makeProgramFolder(const QString& folder, const QByteArray& pins)
{
    if (!QDir().mkpath(folder + QStringLiteral("/keys")))
        return false;
    if (!pins.isEmpty())
        writeFile(QDir(folder).filePath(ReleasePins::kFileName.toString()), pins);
    return QFile::copy(kFixtures + QStringLiteral("/signing-key.asc"), folder + QStringLiteral("/keys/hello.asc"));
}

} // namespace

// A real GNU release (hello 2.10, its upstream signature and its
// maintainer's key) downloaded over loopback HTTPS from the catalogue with
// the verifier the program installs: what is on disk afterwards and what the
// user is told, for each way the release, its signature or the pins can be.
class DownloadReleaseTest final : public QObject, private DownloadRig
{
    Q_OBJECT

public:
    enum class Pins { Hello, Missing, Malformed };
    Q_ENUM(Pins)
    enum class Signature { Good, NotFound, Oversized, RedirectsToPlainHttp, Stalls, Drips };
    Q_ENUM(Signature)
    enum class Address { PinnedFile, UnpinnedFile, OutsideTheCatalogue };
    Q_ENUM(Address)

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void downloadsARelease_data();
    void downloadsARelease();
    void cancelWhileTheSignatureIsFetched();
    void aBrokenTransferIsStillChecked_data();
    void aBrokenTransferIsStillChecked();
    void cancelWhileGpgvReadsTheFile();

private:
    QTemporaryDir m_certificateFolder;
    TestCertificate m_certificate;
    std::unique_ptr<TestHttpServer> m_secure;
};

void DownloadReleaseTest::initTestCase()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("Qt has no TLS backend here");
    QVERIFY(m_certificateFolder.isValid());
    m_certificate = TestCertificate::make(m_certificateFolder.path());
    QVERIFY2(m_certificate.problem.isEmpty(), qPrintable(m_certificate.problem));
}

void DownloadReleaseTest::cleanupTestCase() { }

void DownloadReleaseTest::init()
{
    setUpRig();
    // The control trusts the throwaway certificate for these tests only.
    m_browser->setCertificateAuthorities(m_certificate.certificate.toPem());
    m_secure = std::make_unique<TestHttpServer>();
    QVERIFY(m_secure->listenSecure(m_certificate.certificate, m_certificate.key));
    // Short, for the row whose .sig never comes; ample for the loopback otherwise.
    m_browser->setTransferTimeout(1s);
}

void DownloadReleaseTest::cleanup()
{
    m_secure.reset();
    tearDownRig();
}

void DownloadReleaseTest::downloadsARelease_data()
{
    QTest::addColumn<Pins>("pins");
    QTest::addColumn<Address>("address");
    QTest::addColumn<bool>("flipAByte");
    QTest::addColumn<Signature>("signature");
    QTest::addColumn<bool>("gpgvOnPath");
    // The temporary folder gpgv's files go to is full.
    QTest::addColumn<bool>("temporaryFolderFull");
    // A pinned file's .sig is asked for as its download begins, before its
    // checksum is known; an unpinned one's never.
    QTest::addColumn<bool>("signatureAskedFor");
    QTest::addColumn<bool>("saved");
    // Saved: what the receipt says; refused: what the message says. Every
    // item must be there; "PINS" stands for the pins file's path.
    QTest::addColumn<QStringList>("told");

    const QString nothingSaved = QStringLiteral("Nothing was saved.");
    const QString matches = QStringLiteral("the file matches the catalogue's SHA-256.");

    QTest::newRow("good file, good signature: signed")
        << Pins::Hello << Address::PinnedFile << false << Signature::Good << true << false << true << true
        << QStringList{QStringLiteral("Signed by %1, key %2").arg(kHelloSigner, kHelloFingerprint)};
    QTest::newRow("one byte flipped: refused, both SHA-256s")
        << Pins::Hello << Address::PinnedFile << true << Signature::Good << true << false << true << false
        << QStringList{QStringLiteral("hello-2.10.tar.gz is not the file the catalogue pins"), kHelloSha256,
                       QStringLiteral("FLIPPED"), nothingSaved};
    QTest::newRow("no .sig on the server: saved on the checksum")
        << Pins::Hello << Address::PinnedFile << false << Signature::NotFound << true << false << true << true
        << QStringList{QStringLiteral("Signature not found (the server 127.0.0.1 answered \"404 Not Found\")"),
                       matches};
    QTest::newRow("oversized .sig: refused at the cap")
        << Pins::Hello << Address::PinnedFile << false << Signature::Oversized << true << false << true << false
        << QStringList{QStringLiteral("hello-2.10.tar.gz: The signature is larger than %1 bytes")
                           .arg(SignatureCheck::kMaxSignatureSize),
                       nothingSaved};
    QTest::newRow(".sig redirects to plain http: not fetched, saved on the checksum")
        << Pins::Hello << Address::PinnedFile << false << Signature::RedirectsToPlainHttp << true << false << true
        << true
        << QStringList{QStringLiteral("Signature not found (the server 127.0.0.1 redirected to a less secure "
                                      "address, which was refused)"),
                       matches};
    QTest::newRow(".sig never comes: timed out, saved on the checksum")
        << Pins::Hello << Address::PinnedFile << false << Signature::Stalls << true << false << true << true
        << QStringList{QStringLiteral("Signature not found (the server 127.0.0.1 stopped responding; the transfer "
                                      "timed out)"),
                       matches};
    QTest::newRow(".sig drips in a byte at a time: cut off at the limit, saved on the checksum")
        << Pins::Hello << Address::PinnedFile << false << Signature::Drips << true << false << true << true
        << QStringList{QStringLiteral("Signature not found (the server 127.0.0.1 took longer than 1.5 seconds to "
                                      "send it)"),
                       matches};
    QTest::newRow("temporary folder full: refused, says the disk is full and where")
        << Pins::Hello << Address::PinnedFile << false << Signature::Good << true << true << true << false
        << QStringList{QStringLiteral("hello-2.10.tar.gz: The signature could not be checked: the disk is full, "
                                      "so TMP/orvek-gpgv-"),
                       QStringLiteral("/pinned.gpg could not be written."), nothingSaved};
    QTest::newRow("gpgv not on PATH: refused, names gpgv")
        << Pins::Hello << Address::PinnedFile << false << Signature::Good << false << false << true << false
        << QStringList{QStringLiteral("hello-2.10.tar.gz: The signature could not be checked: gpgv"),
                       QStringLiteral("not found on PATH"), nothingSaved};
    QTest::newRow("gpgv not on PATH, byte flipped: the checksum still refuses it")
        << Pins::Hello << Address::PinnedFile << true << Signature::Good << false << false << true << false
        << QStringList{kHelloSha256, QStringLiteral("FLIPPED"), nothingSaved};
    QTest::newRow("unpinned file: saved, says why unverified")
        << Pins::Hello << Address::UnpinnedFile << false << Signature::Good << true << false << false << true
        << QStringList{QStringLiteral(
               "Not verified: the catalogue pins no checksum or signing key for hello/hello-own.tar.gz.")};
    QTest::newRow("outside the catalogue's prefix: saved, says why unverified")
        << Pins::Hello << Address::OutsideTheCatalogue << false << Signature::Good << true << false << false << true
        << QStringList{QStringLiteral("Not verified: it is not a file from the catalogue.")};
    QTest::newRow("malformed pins file: refused, names the file and line")
        << Pins::Malformed << Address::PinnedFile << false << Signature::Good << true << false << false << false
        << QStringList{QStringLiteral("hello-2.10.tar.gz could not be checked against the catalogue's pins: PINS, "
                                      "line 2:"),
                       nothingSaved};
    QTest::newRow("no pins file: saved, says nothing is pinned")
        << Pins::Missing << Address::PinnedFile << false << Signature::Good << true << false << false << true
        << QStringList{QStringLiteral("Not verified: there is no pins file (PINS)")};
}

void DownloadReleaseTest::downloadsARelease()
{
    QFETCH(Pins, pins);
    QFETCH(Address, address);
    QFETCH(bool, flipAByte);
    QFETCH(Signature, signature);
    QFETCH(bool, gpgvOnPath);
    QFETCH(bool, temporaryFolderFull);
    QFETCH(bool, signatureAskedFor);
    QFETCH(bool, saved);
    QFETCH(QStringList, told);

    // The program's folder: the pins file and the keys folder beside it.
    const QString programFolder = m_dir->filePath(QStringLiteral("program"));
    const QString pinsPath = QDir(programFolder).filePath(ReleasePins::kFileName.toString());
    QByteArray pinsText;
    if (pins == Pins::Hello)
        pinsText = "# pinned releases\n" + helloPin();
    if (pins == Pins::Malformed)
        pinsText = helloPin() + "hello/hello-2.9.tar.gz 12 not-a-checksum " + kHelloFingerprint.toLatin1();
    QVERIFY(makeProgramFolder(programFolder, pinsText));

    QByteArray body = contentsOf(kFixtures + QStringLiteral("/hello-2.10.tar.gz"));
    QCOMPARE(sha256(body), kHelloSha256);
    if (flipAByte)
        body[body.size() / 2] = char(body.at(body.size() / 2) ^ 0x01);
    std::optional<FullFolder> full;
    if (temporaryFolderFull) {
        full.emplace(m_dir->filePath(QStringLiteral("full")), 0);
        if (!full->problem().isEmpty())
            QSKIP(qPrintable(QStringLiteral("no full folder can be made here: ") + full->problem()));
    }
    // gpgv's files go to the temporary folder.
    const QByteArray savedTmp = qgetenv("TMPDIR");
    if (full)
        qputenv("TMPDIR", full->path().toLocal8Bit());
    const auto restoreTmp = qScopeGuard([&full, &savedTmp] {
        if (full)
            qputenv("TMPDIR", savedTmp);
    });
    for (QString& words : told) {
        words.replace(QStringLiteral("FLIPPED"), sha256(body)).replace(QStringLiteral("PINS"), pinsPath);
        if (full)
            words.replace(QStringLiteral("TMP"), full->path());
    }

    const QByteArray path = address == Address::PinnedFile     ? "/gnu/hello/hello-2.10.tar.gz"
                            : address == Address::UnpinnedFile ? "/gnu/hello/hello-own.tar.gz"
                                                               : "/elsewhere/hello-2.10.tar.gz";
    const QByteArray sigPath = path + ".sig";
    m_secure->route(path, TestHttpServer::file(body, "application/gzip"));
    TestHttpServer::Response sig =
        TestHttpServer::file(contentsOf(kFixtures + QStringLiteral("/hello-2.10.tar.gz.asc")));
    switch (signature) {
    case Signature::Good:
        break;
    case Signature::NotFound:
        sig.status = 404;
        sig.reason = "Not Found";
        sig.body = "<html>no such file</html>";
        break;
    case Signature::Oversized:
        // It never ends: only a reader that stops at the cap gets past it.
        sig.sendContentLength = false;
        sig.ending = Ending::EndlessBody;
        break;
    case Signature::Stalls:
        sig.ending = Ending::Stall;
        sig.cutAt = 100;
        break;
    case Signature::Drips:
        // Each byte well within the stall timeout, the whole far beyond the limit.
        sig.ending = Ending::Drip;
        sig.dripIntervalMs = 250;
        break;
    case Signature::RedirectsToPlainHttp:
        sig = {};
        sig.status = 302;
        sig.reason = "Found";
        sig.addHeader("Location", m_server->url(sigPath).toEncoded());
        m_server->route(sigPath,
                        TestHttpServer::file(contentsOf(kFixtures + QStringLiteral("/hello-2.10.tar.gz.asc"))));
        break;
    }
    m_secure->route(sigPath, sig);

    constexpr std::chrono::milliseconds kSignatureLimit = 1500ms;
    m_browser->setVerifierFactory(CatalogueVerifier::factory(
        programFolder, m_secure->url("/gnu/").toString(),
        signature == Signature::Drips ? kSignatureLimit : CatalogueVerifier::kDefaultSignatureTimeLimit));

    const QString saveFolder = m_dir->filePath(QStringLiteral("saved"));
    QVERIFY(QDir().mkpath(saveFolder));
    const QString target = QDir(saveFolder).filePath(QStringLiteral("hello-2.10.tar.gz"));

    const QByteArray savedPath = qgetenv("PATH");
    QTemporaryDir emptyFolder(m_dir->filePath(QStringLiteral("empty-XXXXXX"))); // not in a full TMPDIR
    if (!gpgvOnPath)
        qputenv("PATH", emptyFolder.path().toLocal8Bit());
    QElapsedTimer clock;
    clock.start();
    navigateSaving(m_secure->url(path), target);
    const DownloadResult result = waitForResult();
    const qint64 tookMs = clock.elapsed();
    qputenv("PATH", savedPath);

    if (signature == Signature::Drips) {
        // Neither days nor the drip's 205 seconds: the limit, and a little more.
        // (The limit's timer may fire up to 5% early.)
        QVERIFY2(tookMs >= kSignatureLimit.count() * 9 / 10 && tookMs < kSignatureLimit.count() + 5000,
                 qPrintable(QString::number(tookMs)));
        // It was cut off part-way, and nothing more was sent once it was.
        const qint64 dripped = m_secure->bodyBytesSent(sigPath);
        QVERIFY2(dripped > 0 && dripped < sig.body.size(), qPrintable(QString::number(dripped)));
        QTRY_COMPARE_WITH_TIMEOUT(m_secure->openConnections(sigPath), 0, 1000);
        QTest::qWait(3 * sig.dripIntervalMs);
        QCOMPARE(m_secure->bodyBytesSent(sigPath), dripped);
    }
    if (full)
        QCOMPARE(full->entries(), QStringList()); // no gpgv home left in it

    // Asked for at most once; a file the checksum refuses may end the check
    // before the signature's request has gone out.
    if (signatureAskedFor)
        QVERIFY(m_secure->requestCount(sigPath) <= 1);
    else
        QCOMPARE(m_secure->requestCount(sigPath), 0);
    // Nothing is ever read from the plain address, and no fetch stays open.
    QCOMPARE(m_server->requestCount(sigPath), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_secure->openConnections(sigPath), 0, kWaitMs);
    QCOMPARE(m_browser->activeDownloads().size(), 0);

    auto* window = m_browser->findChild<DownloadProgressWindow*>(QStringLiteral("DownloadProgressWindow"));
    if (saved) {
        QCOMPARE(result.status, Status::Completed);
        QCOMPARE(filesIn(saveFolder), (QMap<QString, QByteArray>{{QStringLiteral("hello-2.10.tar.gz"), body}}));
        for (const QString& words : told)
            QVERIFY2(result.receiptLine.contains(words), qPrintable(result.receiptLine));
        QCOMPARE(m_presenter->messages().size(), 0);
        // The window stays as the receipt, with the verifier's word on it.
        QVERIFY(window);
        QVERIFY(window->isVisible());
        const auto* receipt = window->findChild<QPlainTextEdit*>(QStringLiteral("receiptText"));
        QVERIFY(receipt);
        QVERIFY2(receipt->toPlainText().contains(result.receiptLine), qPrintable(receipt->toPlainText()));
        QVERIFY2(receipt->toPlainText().contains(sha256(body)), qPrintable(receipt->toPlainText()));
        return;
    }
    QCOMPARE(result.status, Status::Failed);
    // Neither the file nor its .part.
    QCOMPARE(filesIn(saveFolder), (QMap<QString, QByteArray>{}));
    QCOMPARE(m_presenter->messages().size(), 1);
    const QString message = m_presenter->messages().first().text;
    for (const QString& words : told)
        QVERIFY2(message.contains(words), qPrintable(message));
}

// The user cancels while the .sig is still coming: the fetch is closed,
// nothing is saved and nothing is said.
void DownloadReleaseTest::cancelWhileTheSignatureIsFetched()
{
    const QString programFolder = m_dir->filePath(QStringLiteral("program"));
    QVERIFY(makeProgramFolder(programFolder, helloPin()));
    const QByteArray path = "/gnu/hello/hello-2.10.tar.gz";
    m_secure->route(path, TestHttpServer::file(contentsOf(kFixtures + QStringLiteral("/hello-2.10.tar.gz"))));
    TestHttpServer::Response sig =
        TestHttpServer::file(contentsOf(kFixtures + QStringLiteral("/hello-2.10.tar.gz.asc")));
    sig.ending = Ending::Stall;
    sig.cutAt = 100;
    m_secure->route(path + ".sig", sig);
    m_browser->setTransferTimeout(30s); // the cancel, not a timeout, ends it
    m_browser->setVerifierFactory(CatalogueVerifier::factory(programFolder, m_secure->url("/gnu/").toString()));

    const QString saveFolder = m_dir->filePath(QStringLiteral("saved"));
    QVERIFY(QDir().mkpath(saveFolder));
    navigateSaving(m_secure->url(path), QDir(saveFolder).filePath(QStringLiteral("hello-2.10.tar.gz")));
    // The .sig is asked for while the file still comes; it is still open
    // once the file is complete.
    const auto state = [this] {
        DownloadJob* job = m_browser->activeDownloads().value(0);
        return job ? job->state() : DownloadJob::State::NotStarted;
    };
    QTRY_COMPARE_WITH_TIMEOUT(state(), DownloadJob::State::Verifying, kWaitMs);
    // A fast transfer may be complete before the .sig's connection is taken.
    QTRY_COMPARE_WITH_TIMEOUT(m_secure->openConnections(path + ".sig"), 1, kWaitMs);
    QCOMPARE(state(), DownloadJob::State::Verifying);
    auto* window = m_browser->findChild<DownloadProgressWindow*>(QStringLiteral("DownloadProgressWindow"));
    QVERIFY(window);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);

    QCOMPARE(waitForResult().status, Status::Cancelled);
    QTRY_COMPARE_WITH_TIMEOUT(m_secure->openConnections(path + ".sig"), 0, kWaitMs);
    QCOMPARE(filesIn(saveFolder), (QMap<QString, QByteArray>{}));
    QCOMPARE(m_presenter->messages().size(), 0);
}

void DownloadReleaseTest::aBrokenTransferIsStillChecked_data()
{
    QTest::addColumn<QList<TestHttpServer::Response>>("responses"); // one per request, the last repeating
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("told"); // in the receipt, or in the message

    const QByteArray hello = contentsOf(kFixtures + QStringLiteral("/hello-2.10.tar.gz"));
    constexpr qint64 kCut = 300 * 1024;
    const auto answer = [](const QByteArray& bytes, const QByteArray& etag, qint64 dropAt = -1) {
        TestHttpServer::Response r = TestHttpServer::file(bytes, "application/gzip");
        r.addHeader("ETag", etag);
        r.honourRange = true;
        if (dropAt >= 0) {
            r.ending = Ending::Drop;
            r.cutAt = dropAt;
        }
        return r;
    };
    // As long as the release, not its bytes: a gpgv still reading them
    // would refuse the release that follows.
    QByteArray other = hello;
    std::reverse(other.begin(), other.end());
    QByteArray flipped = hello;
    flipped[kCut + 1000] = char(flipped.at(kCut + 1000) ^ 0x01);
    const QString signedBy = QStringLiteral("Signed by %1, key %2").arg(kHelloSigner, kHelloFingerprint);

    QTest::newRow("dropped, then resumed: signed")
        << QList<TestHttpServer::Response>{answer(hello, "\"v1\"", kCut), answer(hello, "\"v1\"")} << true << signedBy;
    QTest::newRow("dropped, then another file from the first byte: signed")
        << QList<TestHttpServer::Response>{answer(other, "\"v1\"", kCut), answer(hello, "\"v2\"")} << true << signedBy;
    QTest::newRow("dropped, then resumed with a byte flipped: refused")
        << QList<TestHttpServer::Response>{answer(hello, "\"v1\"", kCut), answer(flipped, "\"v1\"")} << false
        << QStringLiteral("SHA-256 %1 was expected, %2 was received").arg(kHelloSha256, sha256(flipped));
}

// gpgv reads the .part while it is written; a resume goes on where the
// break left it, a start over makes it read the new file from its start.
void DownloadReleaseTest::aBrokenTransferIsStillChecked()
{
    QFETCH(QList<TestHttpServer::Response>, responses);
    QFETCH(bool, saved);
    QFETCH(QString, told);

    const QString programFolder = m_dir->filePath(QStringLiteral("program"));
    QVERIFY(makeProgramFolder(programFolder, helloPin()));
    const QByteArray path = "/gnu/hello/hello-2.10.tar.gz";
    m_secure->routeSequence(path, responses);
    m_secure->route(path + ".sig",
                    TestHttpServer::file(contentsOf(kFixtures + QStringLiteral("/hello-2.10.tar.gz.asc"))));
    m_browser->setVerifierFactory(CatalogueVerifier::factory(programFolder, m_secure->url("/gnu/").toString()));

    const QString saveFolder = m_dir->filePath(QStringLiteral("saved"));
    QVERIFY(QDir().mkpath(saveFolder));
    navigateSaving(m_secure->url(path), QDir(saveFolder).filePath(QStringLiteral("hello-2.10.tar.gz")));
    const DownloadResult result = waitForResult();

    QCOMPARE(m_secure->requestCount(path), 2);
    QCOMPARE(m_secure->requestCount(path + ".sig"), 1);
    if (saved) {
        QCOMPARE(result.status, Status::Completed);
        QVERIFY2(result.receiptLine.contains(told), qPrintable(result.receiptLine));
        QCOMPARE(filesIn(saveFolder).value(QStringLiteral("hello-2.10.tar.gz")),
                 contentsOf(kFixtures + QStringLiteral("/hello-2.10.tar.gz")));
        return;
    }
    QCOMPARE(result.status, Status::Failed);
    QCOMPARE(filesIn(saveFolder), (QMap<QString, QByteArray>{}));
    QCOMPARE(m_presenter->messages().size(), 1);
    QVERIFY2(m_presenter->messages().first().text.contains(told), qPrintable(m_presenter->messages().first().text));
}

// The user cancels while the file still comes and gpgv already reads it:
// gpgv is killed and its private home removed.
void DownloadReleaseTest::cancelWhileGpgvReadsTheFile()
{
    const QString programFolder = m_dir->filePath(QStringLiteral("program"));
    QVERIFY(makeProgramFolder(programFolder, helloPin()));
    auto pins = std::make_shared<CataloguePins>(QDir(programFolder).filePath(ReleasePins::kFileName.toString()));
    // A stand-in for gpgv that says where it runs and then reads nothing.
    const QString pidFile = m_dir->filePath(QStringLiteral("gpgv.pid"));
    const QString gpgv = m_dir->filePath(QStringLiteral("sleeping-gpgv"));
    writeFile(gpgv, QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec sleep 30\n").arg(pidFile).toUtf8());
    QFile::setPermissions(gpgv, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // gpgv's home goes where only this test looks.
    const QString tmp = m_dir->filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(tmp));
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.toLocal8Bit());
    const auto homes = [&tmp] { return QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); };

    const QByteArray path = "/gnu/hello/hello-2.10.tar.gz";
    TestHttpServer::Response stalling =
        TestHttpServer::file(contentsOf(kFixtures + QStringLiteral("/hello-2.10.tar.gz")));
    stalling.ending = Ending::Stall;
    stalling.cutAt = 300 * 1024;
    m_secure->route(path, stalling);
    m_secure->route(path + ".sig",
                    TestHttpServer::file(contentsOf(kFixtures + QStringLiteral("/hello-2.10.tar.gz.asc"))));
    m_browser->setTransferTimeout(30s); // the cancel, not a timeout, ends it
    const QString prefix = m_secure->url("/gnu/").toString();
    m_browser->setVerifierFactory(
        [&](const QUrl&, const HttpTransfer::Settings& http) -> std::unique_ptr<DownloadVerifier> {
            return std::make_unique<CatalogueVerifier>(CatalogueVerifier::Setup{pins, prefix, http, gpgv});
        });

    const QString saveFolder = m_dir->filePath(QStringLiteral("saved"));
    QVERIFY(QDir().mkpath(saveFolder));
    navigateSaving(m_secure->url(path), QDir(saveFolder).filePath(QStringLiteral("hello-2.10.tar.gz")));
    QTRY_VERIFY_WITH_TIMEOUT(contentsOf(pidFile).trimmed().toInt() > 0, kWaitMs);
    const pid_t pid = contentsOf(pidFile).trimmed().toInt();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid, 0), 0);
    QCOMPARE(homes().size(), 1);
    QCOMPARE(m_browser->activeDownloads().value(0)->state(), DownloadJob::State::Transferring);
    auto* window = m_browser->findChild<DownloadProgressWindow*>(QStringLiteral("DownloadProgressWindow"));
    QVERIFY(window);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);

    QCOMPARE(waitForResult().status, Status::Cancelled);
    qputenv("TMPDIR", savedTmp);
    QCOMPARE(::kill(pid, 0), -1); // killed and reaped
    QCOMPARE(homes(), QStringList());
    QCOMPARE(filesIn(saveFolder), (QMap<QString, QByteArray>{}));
    QCOMPARE(m_presenter->messages().size(), 0);
}

QTEST_MAIN(DownloadReleaseTest)
#include "tst_downloadrelease.moc"
