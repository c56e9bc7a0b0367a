// SPDX-License-Identifier: GPL-3.0-or-later
#include "ManagerRig.h"
#include "tests/support/BreakingRelay.h"
#include "tests/support/FakeVerifier.h"
#include "tests/support/LegacyTlsServer.h"
#include "tests/support/RecordingDelegate.h"
#include "tests/support/TestCertificate.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestHttpServer.h"

#include "downloads/job/DownloadJob.h"
#include "downloads/manager/DownloadManager.h"
#include "downloads/transport/IpAddress.h"
#include "downloads/verification/FailureText.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Cause = downloadText::Notice::Cause;
using Ending = TestHttpServer::Response::Ending;
using Status = DownloadResult::Status;
using testFiles::contentsOf;
using testFiles::filesIn;
using testFiles::pattern;
using testFiles::writeFile;

namespace {

const QByteArray kOldContents = "an older file the user keeps";

// A tmpfs mounted on a folder for one test and unmounted after it. Only root
// may mount; a read-only one refuses writes even to root, which file
// permissions do not.
class ScratchDisk
{
public:
    ScratchDisk(const QString& folder, const QByteArray& options)
        : m_folder(QFile::encodeName(folder))
        , m_options(options)
    {
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, m_options.constData()) == 0;
        if (!m_mounted)
            m_error = qt_error_string(errno);
    }
    ~ScratchDisk()
    {
        // Detached, so a file a failed test left open does not keep it mounted.
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    Q_DISABLE_COPY_MOVE(ScratchDisk)

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }
    bool makeReadOnly()
    {
        return ::mount(nullptr, m_folder.constData(), nullptr, MS_REMOUNT | MS_RDONLY, m_options.constData()) == 0;
    }

private:
    QByteArray m_folder;
    QByteArray m_options;
    bool m_mounted = false;
    QString m_error;
};

// The folder as a read-only bind mount of itself: a file already open in it
// stays writable, while no name in it can be made, changed or removed, even
// by root.
class ReadOnlyView
{
public:
    explicit ReadOnlyView(const QString& folder)
        : m_folder(QFile::encodeName(folder))
    {
        m_mounted = ::mount(m_folder.constData(), m_folder.constData(), nullptr, MS_BIND, nullptr) == 0;
        if (m_mounted
            && ::mount(nullptr, m_folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            m_error = qt_error_string(errno);
            ::umount2(m_folder.constData(), MNT_DETACH);
            m_mounted = false;
        } else if (!m_mounted) {
            m_error = qt_error_string(errno);
        }
    }
    ~ReadOnlyView()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    Q_DISABLE_COPY_MOVE(ReadOnlyView)

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    QString m_error;
};

} // namespace

// How the download manager meets faults in the network and the file system,
// and names the user picks that cannot be used: each time the user is told
// (a notice the delegate words) or asked again, no .part stays behind, and a
// file that was there before is still there, whole.
class ManagerFaultsTest final : public QObject, private ManagerRig
{
    Q_OBJECT

public:
    // How the TLS handshake goes: whole each time, on a server that offers
    // only TLS 1.0, or broken off on the first retry of a transfer that
    // broke part-way.
    enum class Handshake { Whole, OnlyTls10, ResetOnRetry, ClosedOnRetry };
    Q_ENUM(Handshake)
    enum class Place { ReadOnlyFolder, UnderAFile, SmallDisk, ReadOnlyOnceVerified };
    Q_ENUM(Place)
    enum class Swap { LinkToAnotherFile, AnotherFileInItsPlace };
    Q_ENUM(Swap)

private Q_SLOTS:
    void init() { setUpRig(); }
    void cleanup() { tearDownRig(); }

    void certificateIsVerified_data();
    void certificateIsVerified();
    void secureRedirect_data();
    void secureRedirect();
    void targetCannotBeWritten_data();
    void targetCannotBeWritten();
    void nameTakenMeanwhile_data();
    void nameTakenMeanwhile();
    void partAlreadyThere_data();
    void partAlreadyThere();
    void sameNameTwiceAtOnce_data();
    void sameNameTwiceAtOnce();
    void partReplacedMidDownload_data();
    void partReplacedMidDownload();
};

void ManagerFaultsTest::secureRedirect_data()
{
    QTest::addColumn<bool>("toPlainHttp");
    QTest::addColumn<QString>("expectedWords"); // empty: the redirect is followed and the file saved

    QTest::newRow("https to http is refused")
        << true << QStringLiteral("redirected to a less secure address, which was refused");
    // Shows that the TLS set-up itself works, so the refusal above is the policy's.
    QTest::newRow("https to https is followed") << false << QString();
}

void ManagerFaultsTest::secureRedirect()
{
    QFETCH(bool, toPlainHttp);
    QFETCH(QString, expectedWords);

    if (!QSslSocket::supportsSsl())
        QSKIP("Qt has no TLS backend here");
    const TestCertificate made = TestCertificate::make(m_dir->path());
    if (!made.problem.isEmpty())
        QSKIP(qPrintable(made.problem));

    // The control trusts the throwaway certificate for this test only.
    m_manager->settings().http.certificateAuthorities = made.certificate.toPem();

    TestHttpServer secure;
    QVERIFY(secure.listenSecure(made.certificate, made.key));
    const QByteArray body = pattern(20'000);
    m_server->route("/file.bin", TestHttpServer::file(body));
    secure.route("/file.bin", TestHttpServer::file(body));
    TestHttpServer::Response redirect;
    redirect.status = 302;
    redirect.reason = "Found";
    redirect.addHeader("Location", (toPlainHttp ? m_server->url("/file.bin") : secure.url("/file.bin")).toEncoded());
    secure.route("/get", redirect);

    const QString saveFolder = m_dir->filePath(QStringLiteral("saved"));
    QVERIFY(QDir().mkpath(saveFolder));
    const QString target = QDir(saveFolder).filePath(QStringLiteral("file.bin"));
    writeFile(target, kOldContents);
    const QMap<QString, QByteArray> before = filesIn(saveFolder);

    QSignalSpy navigated(m_manager.get(), &DownloadManager::navigated);
    navigateSaving(secure.url("/get"), target);
    QTRY_COMPARE_WITH_TIMEOUT(navigated.count(), 1, kWaitMs);
    QCOMPARE(secure.requestCount("/get"), 1);

    if (expectedWords.isEmpty()) {
        QCOMPARE(navigated.at(0).at(0).value<DownloadManager::Navigation>(),
                 DownloadManager::Navigation::DownloadPrompt);
        QCOMPARE(waitForResult().status, Status::Completed);
        QCOMPARE(contentsOf(target), body);
        QCOMPARE(m_delegate->notices().size(), 0);
        return;
    }
    QCOMPARE(navigated.at(0).at(0).value<DownloadManager::Navigation>(), DownloadManager::Navigation::Failed);
    QCOMPARE(m_delegate->notices().size(), 1);
    QCOMPARE(m_delegate->notices().first().cause, Cause::NotOpened);
    QCOMPARE(m_delegate->notices().first().url, secure.url("/get"));
    QVERIFY2(m_delegate->texts().first().contains(expectedWords), qPrintable(m_delegate->texts().first()));
    // The less secure address is never asked for.
    QCOMPARE(m_server->requestCount("/file.bin"), 0);
    QCOMPARE(m_delegate->downloadPrompts().size(), 0);
    QCOMPARE(filesIn(saveFolder), before);
}

void ManagerFaultsTest::certificateIsVerified_data()
{
    QTest::addColumn<bool>("trusted"); // the certificate's issuer is in the trust store
    QTest::addColumn<QString>("host"); // the name the address uses; the certificate is for 127.0.0.1
    QTest::addColumn<Handshake>("handshake");
    QTest::addColumn<QString>("why"); // what the message says was wrong; empty: the file is saved

    const QString local = QStringLiteral("127.0.0.1");
    QTest::newRow("trusted, for that name") << true << local << Handshake::Whole << QString();
    QTest::newRow("not trusted") << false << local << Handshake::Whole
                                 << QStringLiteral("The certificate is self-signed, and untrusted");
    QTest::newRow("trusted, for another name")
        << true << QStringLiteral("files.test") << Handshake::Whole
        << QStringLiteral("The host name did not match any of the valid hosts for this certificate");
    QTest::newRow("a server that offers only TLS 1.0")
        << true << local << Handshake::OnlyTls10
        << QStringLiteral("the server only offers TLS 1.0 or 1.1, which is no longer safe.");
    // No certificate was judged: the connection was lost, and the retry
    // after it resumes the .part.
    QTest::newRow("reset during the handshake of a retry") << true << local << Handshake::ResetOnRetry << QString();
    QTest::newRow("closed during the handshake of a retry") << true << local << Handshake::ClosedOnRetry << QString();
}

void ManagerFaultsTest::certificateIsVerified()
{
    QFETCH(bool, trusted);
    QFETCH(QString, host);
    QFETCH(Handshake, handshake);
    QFETCH(QString, why);

    if (!QSslSocket::supportsSsl())
        QSKIP("Qt has no TLS backend here");
    const TestCertificate made = TestCertificate::make(m_dir->path());
    if (!made.problem.isEmpty())
        QSKIP(qPrintable(made.problem));
    if (trusted)
        m_manager->settings().http.certificateAuthorities = made.certificate.toPem();
    // The name leads to the test's server without any real lookup.
    m_manager->settings().http.hosts = {{QStringLiteral("files.test"), {IpAddress::loopbackV4()}}};

    TestHttpServer secure;
    QVERIFY(secure.listenSecure(made.certificate, made.key));
    const bool breaksOnRetry = handshake == Handshake::ResetOnRetry || handshake == Handshake::ClosedOnRetry;
    const QByteArray body = pattern(breaksOnRetry ? 400'000 : 1000);
    constexpr qint64 kCut = 150'000;
    TestHttpServer::Response file = TestHttpServer::file(body);
    file.addHeader("ETag", "\"v1\"");
    file.honourRange = true;
    TestHttpServer::Response dropped = file;
    dropped.ending = TestHttpServer::Response::Ending::Drop;
    dropped.cutAt = kCut;
    secure.routeSequence("/file.bin", {breaksOnRetry ? dropped : file, file});
    QUrl url = secure.url("/file.bin");
    url.setHost(host);

    // The first retry's connection is broken as its hello arrives.
    BreakingRelay relay(url.port());
    relay.breakConnection(2, handshake == Handshake::ResetOnRetry ? BreakingRelay::Break::Reset
                                                                  : BreakingRelay::Break::Close);
    LegacyTlsServer legacy;
    if (breaksOnRetry) {
        url.setPort(relay.port());
    } else if (handshake == Handshake::OnlyTls10) {
        const QString problem = legacy.start(m_dir->path());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        url.setPort(legacy.port());
    }
    const QString target = m_dir->filePath(QStringLiteral("file.bin"));
    QSignalSpy navigated(m_manager.get(), &DownloadManager::navigated);
    navigateSaving(url, target);
    QTRY_COMPARE_WITH_TIMEOUT(navigated.count(), 1, kWaitMs);

    if (why.isEmpty()) {
        QCOMPARE(waitForResult().status, Status::Completed);
        QCOMPARE(contentsOf(target), body);
        QCOMPARE(m_delegate->notices().size(), 0);
        if (breaksOnRetry) {
            // Three connections, two requests: the second asked for the rest
            // of the .part kept through the broken handshake, and no byte was
            // sent twice.
            QCOMPARE(relay.connections(), 3);
            QCOMPARE(secure.requestCount("/file.bin"), 2);
            QVERIFY2(secure.requestHeads("/file.bin").at(1).contains("\r\nRange: bytes=150000-"),
                     secure.requestHeads("/file.bin").at(1).constData());
            QCOMPARE(secure.bodyBytesSent("/file.bin"), qint64(body.size()));
        }
        return;
    }
    // Refused before any request is sent, and never offered.
    QCOMPARE(navigated.at(0).at(0).value<DownloadManager::Navigation>(), DownloadManager::Navigation::Failed);
    QCOMPARE(m_delegate->notices().size(), 1);
    QCOMPARE(m_delegate->notices().first().cause, Cause::NotOpened);
    QVERIFY2(m_delegate->texts().first().contains(
                 QStringLiteral("A secure connection to %1 could not be made: %2").arg(host, why)),
             qPrintable(m_delegate->texts().first()));
    QCOMPARE(secure.requestCount("/file.bin"), 0);
    QCOMPARE(m_delegate->downloadPrompts().size(), 0);
    QVERIFY(!QFile::exists(target));
}

void ManagerFaultsTest::targetCannotBeWritten_data()
{
    QTest::addColumn<Place>("place");
    QTest::addColumn<bool>("sendLength");
    QTest::addColumn<bool>("expectStarted");    // false: refused while choosing the name
    QTest::addColumn<QString>("expectedWords"); // empty: the file system's own reason, found at run time

    QTest::newRow("folder without write permission") << Place::ReadOnlyFolder << true << true << QString();
    QTest::newRow("folder path runs through a file")
        << Place::UnderAFile << true << true << QStringLiteral("Not a directory");
    QTest::newRow("disk fills part-way") << Place::SmallDisk << false << true
                                         << QStringLiteral("No space left on device");
    QTest::newRow("disk too small for the size announced")
        << Place::SmallDisk << true << false << QStringLiteral("not enough free space");
    // Every byte is in and verified when the rename is refused: the .part is
    // kept, and the words say where.
    QTest::newRow("folder made read-only once the file is verified")
        << Place::ReadOnlyOnceVerified << true << true << QString();
}

void ManagerFaultsTest::targetCannotBeWritten()
{
    QFETCH(Place, place);
    QFETCH(bool, sendLength);
    QFETCH(bool, expectStarted);
    QFETCH(QString, expectedWords);

    const QString folder = m_dir->filePath(QStringLiteral("place"));
    QVERIFY(QDir().mkpath(folder));
    QString target = QDir(folder).filePath(QStringLiteral("file.bin"));
    std::optional<ScratchDisk> disk;
    std::optional<QScopeGuard<std::function<void()>>> restorePermissions;
    std::optional<ReadOnlyView> view;
    auto records = std::make_shared<QList<FakeVerifier::Record>>();
    QPointer<FakeVerifier> verifier;

    switch (place) {
    case Place::ReadOnlyFolder:
        if (geteuid() == 0) {
            // Root writes through any permission bits, but not to a read-only mount.
            disk.emplace(folder, "size=8m");
            if (!disk->isMounted())
                QSKIP(qPrintable(QStringLiteral("root writes to a folder whatever its permissions, and the read-only "
                                                "mount that would stop it could not be made: %1")
                                     .arg(disk->error())));
            writeFile(target, kOldContents);
            QVERIFY(disk->makeReadOnly());
            expectedWords = qt_error_string(EROFS);
        } else {
            writeFile(target, kOldContents);
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            restorePermissions.emplace(std::function<void()>(
                [folder] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }));
            QFile probe(QDir(folder).filePath(QStringLiteral("probe")));
            if (probe.open(QIODevice::WriteOnly))
                QSKIP("this user writes to folders without write permission, so none can be made");
            expectedWords = qt_error_string(EACCES);
        }
        break;
    case Place::UnderAFile:
        writeFile(QDir(folder).filePath(QStringLiteral("notAFolder")), kOldContents);
        target = QDir(folder).filePath(QStringLiteral("notAFolder/file.bin"));
        break;
    case Place::SmallDisk:
        disk.emplace(folder, "size=256k");
        if (!disk->isMounted())
            QSKIP(qPrintable(QStringLiteral("a small disk is a tmpfs, and it could not be mounted (root may mount): %1")
                                 .arg(disk->error())));
        writeFile(target, kOldContents);
        break;
    case Place::ReadOnlyOnceVerified:
        writeFile(target, kOldContents);
        // Held, so the folder changes between the last byte and the rename.
        m_manager->settings().verifierFactory = [&](const QUrl&, const HttpTransfer::Settings&) {
            VerificationOutcome accepted;
            accepted.accepted = true;
            auto made = std::make_unique<FakeVerifier>(accepted, true, records);
            verifier = made.get();
            return made;
        };
        break;
    }
    QMap<QString, QByteArray> after = filesIn(folder);

    // Four times the small disk, so it fills whether or not the size is sent.
    TestHttpServer::Response response = TestHttpServer::file(pattern(1024 * 1024));
    response.sendContentLength = sendLength;
    m_server->route("/file.bin", response);
    navigateSaving(m_server->url("/file.bin"), target);

    if (place == Place::ReadOnlyOnceVerified) {
        QTRY_COMPARE_WITH_TIMEOUT(records->size(), 1, kWaitMs);
        const QString part = DownloadJob::partPathFor(target);
        int refusal = EACCES;
        if (geteuid() == 0) {
            view.emplace(folder);
            if (!view->isMounted())
                QSKIP(qPrintable(QStringLiteral("root renames in a folder whatever its permissions, and the read-only "
                                                "mount that would stop it could not be made: %1")
                                     .arg(view->error())));
            refusal = EROFS;
        } else {
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            restorePermissions.emplace(std::function<void()>(
                [folder] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }));
        }
        after.insert(QFileInfo(part).fileName(), response.body);
        expectedWords = QStringLiteral("%1. The whole download is kept as \"%2\".").arg(qt_error_string(refusal), part);
        QVERIFY(verifier);
        verifier->finish();
    }

    if (expectStarted) {
        const DownloadResult result = waitForResult();
        QCOMPARE(result.status, Status::Failed);
        const QString why = downloadText::downloadFailure(result.failure);
        QVERIFY2(why.contains(expectedWords), qPrintable(why));
    } else {
        // Told before anything is written, then given the dialog again (which
        // the presenter cancels).
        QTRY_COMPARE_WITH_TIMEOUT(m_delegate->saveFileSuggestions().size(), 2, kWaitMs);
        QVERIFY(m_delegate->started().isEmpty());
        QVERIFY(m_delegate->ended().isEmpty());
    }
    QCOMPARE(m_delegate->notices().size(), 1);
    const downloadText::Notice told = m_delegate->notices().first();
    QCOMPARE(told.cause, expectStarted ? Cause::NotDownloaded : Cause::NotEnoughSpace);
    QCOMPARE(told.path, QFileInfo(target).absoluteFilePath());
    if (!expectStarted) {
        QCOMPARE(told.needed, qint64(1024 * 1024));
        QVERIFY2(told.available >= 0 && told.available < told.needed, qPrintable(QString::number(told.available)));
    }
    QVERIFY2(m_delegate->texts().first().contains(expectedWords), qPrintable(m_delegate->texts().first()));
    QCOMPARE(filesIn(folder), after);
    QVERIFY(m_manager->activeDownloads().isEmpty());
}

void ManagerFaultsTest::nameTakenMeanwhile_data()
{
    QTest::addColumn<bool>("existedWhenChosen"); // the user then agreed to replace that file
    QTest::addColumn<bool>("takenMeanwhile");    // another file has the name by the end
    QTest::addColumn<bool>("replaceNow");        // the answer when asked again
    QTest::addColumn<QString>("otherName");      // chosen instead; empty: the user backs out
    QTest::addColumn<QStringList>("questions");  // replace questions asked, in order
    QTest::addColumn<QStringList>("expectedFiles");

    const QString taken = QStringLiteral("file.bin=meanwhile");
    QTest::newRow("agreed file still there is replaced")
        << true << false << false << QString() << QStringList{QStringLiteral("file.bin")}
        << QStringList{QStringLiteral("file.bin=download")};
    QTest::newRow("saved meanwhile, kept, saved under another name")
        << false << true << false << QStringLiteral("other.bin") << QStringList{QStringLiteral("file.bin")}
        << QStringList{taken, QStringLiteral("other.bin=download")};
    QTest::newRow("saved meanwhile, user agrees now")
        << false << true << true << QString() << QStringList{QStringLiteral("file.bin")}
        << QStringList{QStringLiteral("file.bin=download")};
    QTest::newRow("saved meanwhile, user backs out")
        << false << true << false << QString() << QStringList{QStringLiteral("file.bin")} << QStringList{taken};
    QTest::newRow("agreed file replaced by another meanwhile, user backs out")
        << true << true << false << QString() << QStringList{QStringLiteral("file.bin"), QStringLiteral("file.bin")}
        << QStringList{taken};
}

void ManagerFaultsTest::nameTakenMeanwhile()
{
    QFETCH(bool, existedWhenChosen);
    QFETCH(bool, takenMeanwhile);
    QFETCH(bool, replaceNow);
    QFETCH(QString, otherName);
    QFETCH(QStringList, questions);
    QFETCH(QStringList, expectedFiles);

    const QByteArray body = pattern(50'000);
    TestHttpServer::Response slow = TestHttpServer::file(body);
    slow.ending = Ending::Stall;
    slow.cutAt = 5000;
    m_server->route("/file.bin", slow);
    const QString target = m_dir->filePath(QStringLiteral("file.bin"));
    if (existedWhenChosen)
        writeFile(target, kOldContents);

    startSaving("/file.bin", target);
    // The rig's answer to a replace question nobody asked must not answer a later one.
    if (!existedWhenChosen)
        m_delegate->clear();
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(DownloadJob::partPathFor(target)).size(), qint64(5000), kWaitMs);
    if (takenMeanwhile) {
        // Another program saves its own file under the name: a new file, not the agreed one.
        QFile::remove(target);
        writeFile(target, "meanwhile");
    }
    m_delegate->setNextReplaceAnswer(replaceNow);
    m_delegate->setNextSaveFileName(otherName.isEmpty() ? std::nullopt : std::optional(m_dir->filePath(otherName)));
    m_server->release("/file.bin");
    const DownloadResult result = waitForResult();

    QStringList asked;
    for (const QString& path : m_delegate->replaceQuestions())
        asked.append(QFileInfo(path).fileName());
    QCOMPARE(asked, questions);
    QMap<QString, QByteArray> expected;
    for (const QString& file : expectedFiles) {
        const QString contents = file.section(u'=', 1);
        expected.insert(file.section(u'=', 0, 0), contents == u"download" ? body : contents.toLatin1());
    }
    QCOMPARE(filesIn(m_dir->path()), expected);
    QCOMPARE(result.status,
             expectedFiles.join(u' ').contains(QStringLiteral("download")) ? Status::Completed : Status::Cancelled);
    QCOMPARE(m_delegate->notices().size(), 0);
    QVERIFY(m_manager->activeDownloads().isEmpty());
}

void ManagerFaultsTest::partAlreadyThere_data()
{
    QTest::addColumn<bool>("heldByAnotherDownload"); // false: left by a program that ended mid-way
    QTest::addColumn<bool>("startOver");             // the user's answer when asked

    QTest::newRow("left behind, started over") << false << true;
    QTest::newRow("left behind, kept") << false << false;
    QTest::newRow("another download writes it") << true << false;
}

void ManagerFaultsTest::partAlreadyThere()
{
    QFETCH(bool, heldByAnotherDownload);
    QFETCH(bool, startOver);

    const QString target = m_dir->filePath(QStringLiteral("file.bin"));
    const QString part = DownloadJob::partPathFor(target);
    const QByteArray leftOver = "half a file from a program that was killed";
    writeFile(part, leftOver);
    // A running download keeps its .part locked; a program that was killed holds nothing.
    QFile holder(part);
    if (heldByAnotherDownload) {
        QVERIFY(holder.open(QIODevice::ReadOnly));
        QCOMPARE(::flock(holder.handle(), LOCK_EX | LOCK_NB), 0);
    }
    const QByteArray body = pattern(30'000);
    m_server->route("/file.bin", TestHttpServer::file(body));

    m_delegate->setNextDownloadAnswer(true);
    m_delegate->setNextSaveFileName(target);
    m_delegate->setNextReplaceAnswer(startOver);
    m_manager->navigate(m_server->url("/file.bin").toString());

    if (startOver) {
        QCOMPARE(waitForResult().status, Status::Completed);
        QCOMPARE(m_delegate->replaceQuestions(), QStringList{part});
        QCOMPARE(contentsOf(target), body);
        QVERIFY(!QFile::exists(part));
        QCOMPARE(m_delegate->notices().size(), 0);
        return;
    }
    // Not started: the dialog is given again (which the delegate cancels).
    QTRY_COMPARE_WITH_TIMEOUT(m_delegate->saveFileSuggestions().size(), 2, kWaitMs);
    if (heldByAnotherDownload) {
        QCOMPARE(m_delegate->replaceQuestions(), QStringList());
        QCOMPARE(m_delegate->notices().size(), 1);
        QCOMPARE(m_delegate->notices().first().cause, Cause::HeldByAnotherProgram);
        QCOMPARE(m_delegate->notices().first().path, target);
        QVERIFY2(m_delegate->texts().first().contains(QStringLiteral("being downloaded by another program")),
                 qPrintable(m_delegate->texts().first()));
    } else {
        QCOMPARE(m_delegate->replaceQuestions(), QStringList{part});
        QCOMPARE(m_delegate->notices().size(), 0);
    }
    QCOMPARE(filesIn(m_dir->path()), (QMap<QString, QByteArray>{{QStringLiteral("file.bin.part"), leftOver}}));
    QVERIFY(m_manager->activeDownloads().isEmpty());
}

void ManagerFaultsTest::sameNameTwiceAtOnce_data()
{
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QString>("secondName"); // inside the same folder, or through a link to it
    QTest::addColumn<bool>("sameFile");      // false: the two names only clash through a .part

    QTest::newRow("same name") << QStringLiteral("file.bin") << QStringLiteral("file.bin") << true;
    QTest::newRow("same name through a linked folder")
        << QStringLiteral("file.bin") << QStringLiteral("link/file.bin") << true;
    QTest::newRow("same name spelt with ..") << QStringLiteral("file.bin") << QStringLiteral("sub/../file.bin") << true;
    QTest::newRow("the .part the first one writes")
        << QStringLiteral("file.bin") << QStringLiteral("file.bin.part") << false;
    QTest::newRow("a name whose .part is the first one's file")
        << QStringLiteral("file.bin.part") << QStringLiteral("file.bin") << false;
}

void ManagerFaultsTest::sameNameTwiceAtOnce()
{
    QFETCH(QString, firstName);
    QFETCH(QString, secondName);
    QFETCH(bool, sameFile);

    const QString folder = m_dir->filePath(QStringLiteral("saved"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub")));
    QVERIFY(QFile::link(folder, m_dir->filePath(QStringLiteral("saved/link"))));
    const QString first = QDir(folder).filePath(firstName);
    const QString second = QDir(folder).filePath(secondName);
    writeFile(first, kOldContents);

    const QByteArray firstBody = pattern(100'000);
    TestHttpServer::Response slow = TestHttpServer::file(firstBody);
    slow.ending = Ending::Stall;
    slow.cutAt = 5000;
    m_server->route("/first", slow);
    m_server->route("/second", TestHttpServer::file(pattern(3000).toBase64()));

    startSaving("/first", first);
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(DownloadJob::partPathFor(first)).size(), qint64(5000), kWaitMs);
    navigateSaving(m_server->url("/second"), second);

    // Refused while the name is chosen, and the dialog given again (which the
    // presenter cancels), rather than left to collide on disk.
    QTRY_COMPARE_WITH_TIMEOUT(m_delegate->saveFileSuggestions().size(), 3, kWaitMs);
    QCOMPARE(m_delegate->notices().size(), 1);
    const downloadText::Notice told = m_delegate->notices().first();
    QCOMPARE(told.cause, sameFile ? Cause::AlreadyDownloading : Cause::InTheWayOf);
    if (!sameFile)
        QCOMPARE(told.other, first);
    const QString notice = m_delegate->texts().first();
    const QString expectedWords = sameFile
                                      ? QStringLiteral("is already being downloaded. Choose another name.")
                                      : QStringLiteral("cannot be used while \"%1\" is being downloaded").arg(first);
    QVERIFY2(notice.contains(expectedWords), qPrintable(notice));
    QCOMPARE(m_manager->activeDownloads().size(), 1);

    m_server->release("/first");
    const DownloadResult result = waitForResult();
    QCOMPARE(result.status, Status::Completed);
    QCOMPARE(m_finished->count(), 1);
    QCOMPARE(contentsOf(first), firstBody);
    QMap<QString, QByteArray> expected{{QStringLiteral("link"), "<folder>"}, {QStringLiteral("sub"), "<folder>"}};
    expected.insert(firstName, firstBody);
    QCOMPARE(filesIn(folder), expected);
}

void ManagerFaultsTest::partReplacedMidDownload_data()
{
    QTest::addColumn<Swap>("swap");
    QTest::addColumn<bool>("whileVerifying"); // false: while the server holds the rest of the body back

    QTest::newRow("a link to another file, while the bytes come") << Swap::LinkToAnotherFile << false;
    QTest::newRow("another file in its place, while the bytes come") << Swap::AnotherFileInItsPlace << false;
    QTest::newRow("a link to another file, while verifying") << Swap::LinkToAnotherFile << true;
}

// The .part's name is made to lead elsewhere while the download writes to
// the file it opened: what the name leads to is never given the final name,
// nor handed to the verifier, nor removed.
void ManagerFaultsTest::partReplacedMidDownload()
{
    QFETCH(Swap, swap);
    QFETCH(bool, whileVerifying);

    const QByteArray body = pattern(100'000);
    TestHttpServer::Response held = TestHttpServer::file(body);
    held.ending = Ending::Stall;
    held.cutAt = 5000;
    m_server->route("/file.bin", held);
    auto records = std::make_shared<QList<FakeVerifier::Record>>();
    QPointer<FakeVerifier> verifier;
    m_manager->settings().verifierFactory = [&](const QUrl&, const HttpTransfer::Settings&) {
        VerificationOutcome accepted;
        accepted.accepted = true;
        auto made = std::make_unique<FakeVerifier>(accepted, true, records);
        verifier = made.get();
        return made;
    };

    const QString target = m_dir->filePath(QStringLiteral("file.bin"));
    const QString part = DownloadJob::partPathFor(target);
    const QString other = m_dir->filePath(QStringLiteral("other.txt"));
    const QString moved = m_dir->filePath(QStringLiteral("moved"));
    const QByteArray otherContents = "a file of the user's the link leads to";
    writeFile(other, otherContents);
    const auto replacePart = [&] {
        QVERIFY(QFile::rename(part, moved));
        if (swap == Swap::LinkToAnotherFile)
            QVERIFY(QFile::link(other, part));
        else
            writeFile(part, "another program's file");
    };

    startSaving("/file.bin", target);
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(part).size(), qint64(5000), kWaitMs);
    if (whileVerifying) {
        m_server->release("/file.bin");
        QTRY_COMPARE_WITH_TIMEOUT(records->size(), 1, kWaitMs);
        replacePart();
        QVERIFY(verifier);
        verifier->finish();
    } else {
        replacePart();
        m_server->release("/file.bin");
    }
    const DownloadResult result = waitForResult();

    QCOMPARE(result.status, Status::Failed);
    const QString expectedWords = QStringLiteral("\"%1\" was replaced by another file or a link").arg(part);
    const QString why = downloadText::downloadFailure(result.failure);
    QVERIFY2(why.contains(expectedWords), qPrintable(why));
    QCOMPARE(m_delegate->notices().size(), 1);
    QCOMPARE(m_delegate->notices().first().cause, Cause::NotDownloaded);
    QCOMPARE(m_delegate->notices().first().why, why);
    QVERIFY(!QFile::exists(target));
    // The bytes went to the file the download opened, wherever its name went.
    QCOMPARE(contentsOf(moved), body);
    QCOMPARE(contentsOf(other), otherContents);
    // Handed to the verifier only while it was the download's own file.
    QCOMPARE(records->size(), whileVerifying ? 1 : 0);
    // What has the .part's name now is not the download's to remove.
    if (swap == Swap::LinkToAnotherFile) {
        QVERIFY(QFileInfo(part).isSymLink());
        QCOMPARE(QFileInfo(part).symLinkTarget(), other);
    } else {
        QCOMPARE(contentsOf(part), QByteArray("another program's file"));
    }
    QVERIFY(m_manager->activeDownloads().isEmpty());
}

QTEST_MAIN(ManagerFaultsTest)
#include "tst_managerfaults.moc"
