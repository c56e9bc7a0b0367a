// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloadRig.h"
#include "tests/support/BreakingRelay.h"
#include "tests/support/FakeVerifier.h"
#include "tests/support/LegacyTlsServer.h"
#include "tests/support/TestCertificate.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestHttpServer.h"

#include "downloads/job/DownloadJob.h"
#include "tests/support/RecordingPresenter.h"
#include "toolkit/Application.h"
#include "toolkit/DownloadProgressWindow.h"
#include "toolkit/WebBrowser.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace std::chrono_literals;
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

// How the download control meets faults in the network, the file system and
// the program's own ending: each time the user is told in words (or, when the
// user stopped it, not at all), no .part stays behind, and a file that was
// there before is still there, whole.
class DownloadFaultsTest final : public QObject, private DownloadRig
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
    enum class Stop { EndProgram, ApplicationQuits, EventLoopEnds, ProgressWindowClosed, ControlDestroyed };
    Q_ENUM(Stop)
    enum class Swap { LinkToAnotherFile, AnotherFileInItsPlace };
    Q_ENUM(Swap)

private Q_SLOTS:
    void init();
    void cleanup();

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
    void stoppingMidDownloadKeepsTheOldFile_data();
    void stoppingMidDownloadKeepsTheOldFile();
    void partReplacedMidDownload_data();
    void partReplacedMidDownload();
    void transportThatCannotLoad_data();
    void transportThatCannotLoad();

private:
};

void DownloadFaultsTest::init()
{
    setUpRig();
}

void DownloadFaultsTest::cleanup()
{
    tearDownRig();
}

void DownloadFaultsTest::secureRedirect_data()
{
    QTest::addColumn<bool>("toPlainHttp");
    QTest::addColumn<QString>("expectedWords"); // empty: the redirect is followed and the file saved

    QTest::newRow("https to http is refused")
        << true << QStringLiteral("redirected to a less secure address, which was refused");
    // Shows that the TLS set-up itself works, so the refusal above is the policy's.
    QTest::newRow("https to https is followed") << false << QString();
}

void DownloadFaultsTest::secureRedirect()
{
    QFETCH(bool, toPlainHttp);
    QFETCH(QString, expectedWords);

    if (!QSslSocket::supportsSsl())
        QSKIP("Qt has no TLS backend here");
    const TestCertificate made = TestCertificate::make(m_dir->path());
    if (!made.problem.isEmpty())
        QSKIP(qPrintable(made.problem));

    // The control trusts the throwaway certificate for this test only.
    m_browser->setCertificateAuthorities(made.certificate.toPem());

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

    QSignalSpy navigated(m_browser.get(), &WebBrowser::navigated);
    navigateSaving(secure.url("/get"), target);
    QTRY_COMPARE_WITH_TIMEOUT(navigated.count(), 1, kWaitMs);
    QCOMPARE(secure.requestCount("/get"), 1);

    if (expectedWords.isEmpty()) {
        QCOMPARE(navigated.at(0).at(0).value<WebBrowser::Navigation>(), WebBrowser::Navigation::DownloadPrompt);
        QCOMPARE(waitForResult().status, Status::Completed);
        QCOMPARE(contentsOf(target), body);
        QCOMPARE(m_presenter->messages().size(), 0);
        return;
    }
    QCOMPARE(navigated.at(0).at(0).value<WebBrowser::Navigation>(), WebBrowser::Navigation::Failed);
    QCOMPARE(m_presenter->messages().size(), 1);
    QVERIFY2(m_presenter->messages().first().text.contains(expectedWords),
             qPrintable(m_presenter->messages().first().text));
    // The less secure address is never asked for.
    QCOMPARE(m_server->requestCount("/file.bin"), 0);
    QCOMPARE(m_presenter->downloadPrompts().size(), 0);
    QCOMPARE(filesIn(saveFolder), before);
}

void DownloadFaultsTest::certificateIsVerified_data()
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

void DownloadFaultsTest::certificateIsVerified()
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
        m_browser->setCertificateAuthorities(made.certificate.toPem());
    // The name leads to the test's server without any real lookup.
    m_browser->setHostTable({{QStringLiteral("files.test"), {IpAddress::loopbackV4()}}});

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
    QSignalSpy navigated(m_browser.get(), &WebBrowser::navigated);
    navigateSaving(url, target);
    QTRY_COMPARE_WITH_TIMEOUT(navigated.count(), 1, kWaitMs);

    if (why.isEmpty()) {
        QCOMPARE(waitForResult().status, Status::Completed);
        QCOMPARE(contentsOf(target), body);
        QCOMPARE(m_presenter->messages().size(), 0);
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
    QCOMPARE(navigated.at(0).at(0).value<WebBrowser::Navigation>(), WebBrowser::Navigation::Failed);
    QCOMPARE(m_presenter->messages().size(), 1);
    QVERIFY2(m_presenter->messages().first().text.contains(
                 QStringLiteral("A secure connection to %1 could not be made: %2").arg(host, why)),
             qPrintable(m_presenter->messages().first().text));
    QCOMPARE(secure.requestCount("/file.bin"), 0);
    QCOMPARE(m_presenter->downloadPrompts().size(), 0);
    QVERIFY(!QFile::exists(target));
}

void DownloadFaultsTest::targetCannotBeWritten_data()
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

void DownloadFaultsTest::targetCannotBeWritten()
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
        m_browser->setVerifierFactory([&](const QUrl&, const HttpTransfer::Settings&) {
            VerificationOutcome accepted;
            accepted.accepted = true;
            auto made = std::make_unique<FakeVerifier>(accepted, true, records);
            verifier = made.get();
            return made;
        });
        break;
    }
    QMap<QString, QByteArray> after = filesIn(folder);

    // Four times the small disk, so it fills whether or not the size is sent.
    TestHttpServer::Response response = TestHttpServer::file(pattern(1024 * 1024));
    response.sendContentLength = sendLength;
    m_server->route("/file.bin", response);
    QSignalSpy started(m_browser.get(), &WebBrowser::downloadStarted);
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
        QVERIFY2(result.errorText.contains(expectedWords), qPrintable(result.errorText));
    } else {
        // Told before anything is written, then given the dialog again (which
        // the presenter cancels).
        QTRY_COMPARE_WITH_TIMEOUT(m_presenter->saveFileSuggestions().size(), 2, kWaitMs);
        QCOMPARE(started.count(), 0);
    }
    QCOMPARE(m_presenter->messages().size(), 1);
    QVERIFY2(m_presenter->messages().first().text.contains(expectedWords),
             qPrintable(m_presenter->messages().first().text));
    QCOMPARE(filesIn(folder), after);
    QVERIFY(m_browser->activeDownloads().isEmpty());
}

void DownloadFaultsTest::nameTakenMeanwhile_data()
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

void DownloadFaultsTest::nameTakenMeanwhile()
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
        m_presenter->clear();
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(DownloadJob::partPathFor(target)).size(), qint64(5000), kWaitMs);
    if (takenMeanwhile) {
        // Another program saves its own file under the name: a new file, not the agreed one.
        QFile::remove(target);
        writeFile(target, "meanwhile");
    }
    m_presenter->setNextReplaceAnswer(replaceNow);
    m_presenter->setNextSaveFileName(otherName.isEmpty() ? std::nullopt : std::optional(m_dir->filePath(otherName)));
    m_server->release("/file.bin");
    const DownloadResult result = waitForResult();

    QStringList asked;
    for (const QString& path : m_presenter->replaceQuestions())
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
    QCOMPARE(m_presenter->messages().size(), 0);
    QVERIFY(m_browser->activeDownloads().isEmpty());
}

void DownloadFaultsTest::partAlreadyThere_data()
{
    QTest::addColumn<bool>("heldByAnotherDownload"); // false: left by a program that ended mid-way
    QTest::addColumn<bool>("startOver");             // the user's answer when asked

    QTest::newRow("left behind, started over") << false << true;
    QTest::newRow("left behind, kept") << false << false;
    QTest::newRow("another download writes it") << true << false;
}

void DownloadFaultsTest::partAlreadyThere()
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

    m_presenter->setNextDownloadAnswer(DownloadAnswer::SaveFile);
    m_presenter->setNextSaveFileName(target);
    m_presenter->setNextReplaceAnswer(startOver);
    m_browser->Navigate(m_server->url("/file.bin").toString());

    if (startOver) {
        QCOMPARE(waitForResult().status, Status::Completed);
        QCOMPARE(m_presenter->replaceQuestions(), QStringList{part});
        QCOMPARE(contentsOf(target), body);
        QVERIFY(!QFile::exists(part));
        QCOMPARE(m_presenter->messages().size(), 0);
        return;
    }
    // Not started: the dialog is given again (which the presenter cancels).
    QTRY_COMPARE_WITH_TIMEOUT(m_presenter->saveFileSuggestions().size(), 2, kWaitMs);
    if (heldByAnotherDownload) {
        QCOMPARE(m_presenter->replaceQuestions(), QStringList());
        QCOMPARE(m_presenter->messages().size(), 1);
        QVERIFY2(m_presenter->messages().first().text.contains(QStringLiteral("being downloaded by another program")),
                 qPrintable(m_presenter->messages().first().text));
    } else {
        QCOMPARE(m_presenter->replaceQuestions(), QStringList{part});
        QCOMPARE(m_presenter->messages().size(), 0);
    }
    QCOMPARE(filesIn(m_dir->path()), (QMap<QString, QByteArray>{{QStringLiteral("file.bin.part"), leftOver}}));
    QVERIFY(m_browser->activeDownloads().isEmpty());
}

void DownloadFaultsTest::sameNameTwiceAtOnce_data()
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

void DownloadFaultsTest::sameNameTwiceAtOnce()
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
    QTRY_COMPARE_WITH_TIMEOUT(m_presenter->saveFileSuggestions().size(), 3, kWaitMs);
    QCOMPARE(m_presenter->messages().size(), 1);
    const QString notice = m_presenter->messages().first().text;
    const QString expectedWords = sameFile
                                      ? QStringLiteral("is already being downloaded. Choose another name.")
                                      : QStringLiteral("cannot be used while \"%1\" is being downloaded").arg(first);
    QVERIFY2(notice.contains(expectedWords), qPrintable(notice));
    QCOMPARE(m_browser->activeDownloads().size(), 1);

    m_server->release("/first");
    const DownloadResult result = waitForResult();
    QCOMPARE(result.status, Status::Completed);
    QCOMPARE(m_finished->count(), 1);
    QCOMPARE(contentsOf(first), firstBody);
    QMap<QString, QByteArray> expected{{QStringLiteral("link"), "<folder>"}, {QStringLiteral("sub"), "<folder>"}};
    expected.insert(firstName, firstBody);
    QCOMPARE(filesIn(folder), expected);
}

void DownloadFaultsTest::stoppingMidDownloadKeepsTheOldFile_data()
{
    QTest::addColumn<Stop>("stop");
    QTest::addColumn<bool>("throughEventLoop"); // the stop is taken from inside a running event loop
    QTest::addColumn<bool>("partKept");         // for the next start: the program ended, nobody cancelled

    QTest::newRow("endProgram") << Stop::EndProgram << true << true;
    QTest::newRow("application quits") << Stop::ApplicationQuits << true << true;
    QTest::newRow("event loop ends without closing windows") << Stop::EventLoopEnds << true << true;
    QTest::newRow("progress window closed") << Stop::ProgressWindowClosed << false << false;
    QTest::newRow("control destroyed") << Stop::ControlDestroyed << false << false;
}

void DownloadFaultsTest::stoppingMidDownloadKeepsTheOldFile()
{
    QFETCH(Stop, stop);
    QFETCH(bool, throughEventLoop);
    QFETCH(bool, partKept);

    TestHttpServer::Response response = TestHttpServer::file(pattern(100'000));
    response.ending = Ending::Stall;
    response.cutAt = 5000;
    m_server->route("/file.bin", response);
    const QString target = m_dir->filePath(QStringLiteral("file.bin"));
    writeFile(target, kOldContents);
    const QMap<QString, QByteArray> before = filesIn(m_dir->path());

    startSaving("/file.bin", target);
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(DownloadJob::partPathFor(target)).size(), qint64(5000), kWaitMs);

    if (throughEventLoop) {
        constexpr int kStoppedStatus = 3;
        constexpr int kGaveUpStatus = 99;
        QTimer giveUp;
        giveUp.setSingleShot(true);
        connect(&giveUp, &QTimer::timeout, this, [] { QCoreApplication::exit(kGaveUpStatus); });
        giveUp.start(kWaitMs);
        QTimer::singleShot(0, this, [stop] {
            if (stop == Stop::EndProgram)
                endProgram(kStoppedStatus);
            else if (stop == Stop::ApplicationQuits)
                QCoreApplication::quit();
            else
                QCoreApplication::exit(kStoppedStatus);
        });
        const int status = QCoreApplication::exec();
        QCOMPARE(status, stop == Stop::ApplicationQuits ? 0 : kStoppedStatus);
    } else if (stop == Stop::ProgressWindowClosed) {
        auto* window = m_browser->findChild<DownloadProgressWindow*>(QStringLiteral("DownloadProgressWindow"));
        QVERIFY(window);
        window->close();
    } else {
        m_finished.reset();
        m_browser.reset();
    }

    // Nothing is told: the user, or the program, stopped it.
    QCOMPARE(m_presenter->messages().size(), 0);
    QMap<QString, QByteArray> after = before;
    if (partKept)
        after.insert(QFileInfo(DownloadJob::partPathFor(target)).fileName(), pattern(100'000).left(5000));
    QCOMPARE(filesIn(m_dir->path()), after);
    if (m_browser) {
        QCOMPARE(waitForResult().status, partKept ? Status::Kept : Status::Cancelled);
        QVERIFY(m_browser->activeDownloads().isEmpty());
    }
}

void DownloadFaultsTest::partReplacedMidDownload_data()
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
void DownloadFaultsTest::partReplacedMidDownload()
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
    m_browser->setVerifierFactory([&](const QUrl&, const HttpTransfer::Settings&) {
        VerificationOutcome accepted;
        accepted.accepted = true;
        auto made = std::make_unique<FakeVerifier>(accepted, true, records);
        verifier = made.get();
        return made;
    });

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
    QVERIFY2(result.errorText.contains(expectedWords), qPrintable(result.errorText));
    QCOMPARE(m_presenter->messages().size(), 1);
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
    QVERIFY(m_browser->activeDownloads().isEmpty());
}

void DownloadFaultsTest::transportThatCannotLoad_data()
{
    QTest::addColumn<QString>("library"); // the file name the program opens, found broken first

    QTest::newRow("libcurl") << QStringLiteral("libcurl.so.4");
    QTest::newRow("libcrypto") << QStringLiteral("libcrypto.so.3");
}

void DownloadFaultsTest::transportThatCannotLoad()
{
    QFETCH(QString, library);

    // A library is opened once a run, so this row runs again in a process of
    // its own that finds an empty file of that name before the real one.
    const QByteArray childMarker = "ORVEK_TEST_BROKEN_LIBRARY";
    if (!qEnvironmentVariableIsSet(childMarker.constData())) {
        QTemporaryDir libraries;
        QVERIFY(libraries.isValid());
        writeFile(QDir(libraries.path()).filePath(library), QByteArray());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_LIBRARY_PATH"), libraries.path());
        environment.insert(QString::fromLatin1(childMarker), library);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("transportThatCannotLoad:%1").arg(QString::fromLatin1(QTest::currentDataTag()))});
        QVERIFY(child.waitForFinished(60000));
        const QString said = QString::fromLocal8Bit(child.readAll());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("PASS   : DownloadFaultsTest::transportThatCannotLoad(")),
                 qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("SKIP")), qPrintable(said));
        return;
    }

    m_server->route("/file.bin", TestHttpServer::file(pattern(1000)));
    HttpTransfer::Settings http;
    auto transfer = std::make_unique<HttpTransfer>(http);
    QSignalSpy transferred(transfer.get(), &HttpTransfer::finished);
    transfer->get(m_server->url("/file.bin"));
    QTRY_COMPARE_WITH_TIMEOUT(transferred.count(), 1, kWaitMs);
    QCOMPARE(transfer->failure().code, TransferFailure::Code::LibraryMissing);

    DownloadRequest request;
    request.url = m_server->url("/file.bin");
    request.requestedUrl = request.url;
    request.fileName = QStringLiteral("file.bin");
    DownloadSettings settings;
    settings.retryDelays = {std::chrono::milliseconds(1), std::chrono::milliseconds(1)};
    const QString target = m_dir->filePath(QStringLiteral("file.bin"));
    DownloadJob job(std::move(transfer), request, target, settings);
    QStringList words;
    connect(&job, &DownloadJob::statusChanged, this, [&words](const QString& text) { words.append(text); });
    QSignalSpy finished(&job, &DownloadJob::finished);
    job.start();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWaitMs);

    // Said at once, in the words of what is missing, and never tried again.
    const auto result = finished.at(0).at(0).value<DownloadResult>();
    QCOMPARE(result.status, Status::Failed);
    QVERIFY2(result.errorText.contains(library.section(u'.', 0, 0)), qPrintable(result.errorText));
    QVERIFY2(words.isEmpty(), qPrintable(words.join(u'\n')));
    QCOMPARE(m_server->requestCount("/file.bin"), 0);
    QVERIFY(!QFile::exists(DownloadJob::partPathFor(target)));
}

QTEST_MAIN(DownloadFaultsTest)
#include "tst_downloadfaults.moc"
