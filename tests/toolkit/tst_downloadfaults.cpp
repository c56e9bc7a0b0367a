// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloadRig.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestHttpServer.h"

#include "downloads/job/DownloadJob.h"
#include "downloads/verification/FailureText.h"
#include "tests/support/RecordingPresenter.h"
#include "toolkit/Application.h"
#include "toolkit/DownloadProgressWindow.h"
#include "toolkit/WebBrowser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace std::chrono_literals;
using Ending = TestHttpServer::Response::Ending;
using Status = DownloadResult::Status;
using testFiles::contentsOf;
using testFiles::filesIn;
using testFiles::pattern;
using testFiles::writeFile;

namespace {

// Differs from what pattern() serves, so a target that was overwritten, even in part, shows up in
// the comparison.
const QByteArray kOldContents = "an older file the user keeps";

} // namespace

// How the download control meets the program's own ending and a transport
// that cannot load: the user is told in words (or, when the user or the
// program stopped it, not at all), no .part stays behind, and a file that was
// there before is still there, whole. The manager's own faults are in
// tests/downloads/tst_managerfaults.cpp.
class DownloadFaultsTest final : public QObject, private DownloadRig
{
    Q_OBJECT

public:
    // The ways a running download is cut short. The first three are taken from inside an event
    // loop, the other two act directly on the window or the control.
    enum class Stop { EndProgram, ApplicationQuits, EventLoopEnds, ProgressWindowClosed, ControlDestroyed };
    Q_ENUM(Stop)

private Q_SLOTS:
    void init();
    void cleanup();

    void stoppingMidDownloadKeepsTheOldFile_data();
    void stoppingMidDownloadKeepsTheOldFile();
    void transportThatCannotLoad_data();
    void transportThatCannotLoad();
    void keptDownloadIsOfferedInTheWindows();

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

void DownloadFaultsTest::stoppingMidDownloadKeepsTheOldFile_data()
{
    QTest::addColumn<Stop>("stop");
    QTest::addColumn<bool>("throughEventLoop"); // the stop is taken from inside a running event loop
    QTest::addColumn<bool>("partKept");         // for the next start: nobody cancelled

    QTest::newRow("endProgram") << Stop::EndProgram << true << true;
    QTest::newRow("application quits") << Stop::ApplicationQuits << true << true;
    // Leaves through QCoreApplication::exit() alone, so the download has to be kept without any
    // window having been closed first.
    QTest::newRow("event loop ends without closing windows") << Stop::EventLoopEnds << true << true;
    QTest::newRow("progress window closed") << Stop::ProgressWindowClosed << false << true;
    // The one row where the partial file goes too: destroying the control leaves the folder
    // exactly as it was before the download.
    QTest::newRow("control destroyed") << Stop::ControlDestroyed << false << false;
}

// Starts a download over an existing file, stops it at a known byte, then compares the whole
// folder with a snapshot. The old file must be unchanged, and the only permitted addition is the
// .part file of the rows that keep it.
void DownloadFaultsTest::stoppingMidDownloadKeepsTheOldFile()
{
    QFETCH(Stop, stop);
    QFETCH(bool, throughEventLoop);
    QFETCH(bool, partKept);

    TestHttpServer::Response response = TestHttpServer::file(pattern(100'000));
    response.ending = Ending::Stall;
    // The server sends 5000 of the 100,000 bytes and then goes quiet with the connection open, so
    // the download is neither finished nor failed when the stop comes.
    response.cutAt = 5000;
    m_server->route("/file.bin", response);
    const QString target = m_dir->filePath(QStringLiteral("file.bin"));
    writeFile(target, kOldContents);
    // Taken after the old file is written and before the download starts, so it holds the old file
    // and no .part.
    const QMap<QString, QByteArray> before = filesIn(m_dir->path());

    startSaving("/file.bin", target);
    // Waits for the bytes to be on disk, not merely sent; otherwise the size of the kept part
    // would depend on timing.
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(DownloadJob::partPathFor(target)).size(), qint64(5000), kWaitMs);

    if (throughEventLoop) {
        constexpr int kStoppedStatus = 3;
        // Differs from both expected statuses, 0 and 3, so a loop that had to be ended by the
        // timer fails the comparison below instead of hanging the run.
        constexpr int kGaveUpStatus = 99;
        QTimer giveUp;
        giveUp.setSingleShot(true);
        connect(&giveUp, &QTimer::timeout, this, [] { QCoreApplication::exit(kGaveUpStatus); });
        giveUp.start(kWaitMs);
        // A zero timer fires only once exec() is running, which puts the stop inside the loop, as
        // in a running program.
        QTimer::singleShot(0, this, [stop] {
            if (stop == Stop::EndProgram)
                endProgram(kStoppedStatus);
            else if (stop == Stop::ApplicationQuits)
                QCoreApplication::quit();
            else
                QCoreApplication::exit(kStoppedStatus);
        });
        const int status = QCoreApplication::exec();
        // quit() ends the loop with 0, while the other two ways must carry their own status, 3,
        // through to exec().
        QCOMPARE(status, stop == Stop::ApplicationQuits ? 0 : kStoppedStatus);
    } else if (stop == Stop::ProgressWindowClosed) {
        auto* window = m_browser->findChild<DownloadProgressWindow*>(QStringLiteral("DownloadProgressWindow"));
        QVERIFY(window);
        window->close();
    } else {
        m_finished.reset();
        // With the control gone there is nothing left to ask for a result, so the checks at the
        // end that need it are skipped.
        m_browser.reset();
    }

    // Nothing is told: the user, or the program, stopped it.
    QCOMPARE(m_presenter->messages().size(), 0);
    QMap<QString, QByteArray> after = before;
    if (partKept)
        after.insert(QFileInfo(DownloadJob::partPathFor(target)).fileName(), pattern(100'000).left(5000));
    // Comparing names and contents of the whole folder catches a changed old file, a part of the
    // wrong length and any stray file at once.
    QCOMPARE(filesIn(m_dir->path()), after);
    if (m_browser) {
        QCOMPARE(waitForResult().status, partKept ? Status::Kept : Status::Cancelled);
        QVERIFY(m_browser->activeDownloads().isEmpty());
    }
}

// Each row names one library by the exact file name the loader looks for; the part before the
// first dot is also what the user's message must contain.
void DownloadFaultsTest::transportThatCannotLoad_data()
{
    QTest::addColumn<QString>("library"); // the file name the program opens, found broken first

    QTest::newRow("libcurl") << QStringLiteral("libcurl.so.4");
    QTest::newRow("libcrypto") << QStringLiteral("libcrypto.so.3");
}

// Runs in two roles. The parent prepares a broken library, starts this same program for the same
// row and judges its output; the child, known by an environment variable, does the real checks in
// the second half.
void DownloadFaultsTest::transportThatCannotLoad()
{
    QFETCH(QString, library);

    // A library is opened once a run, so this row runs again in a process of
    // its own that finds an empty file of that name before the real one.
    const QByteArray childMarker = "ORVEK_TEST_BROKEN_LIBRARY";
    // The marker keeps the child from starting a child of its own without end.
    if (!qEnvironmentVariableIsSet(childMarker.constData())) {
        QTemporaryDir libraries;
        QVERIFY(libraries.isValid());
        writeFile(QDir(libraries.path()).filePath(library), QByteArray());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The dynamic loader reads this variable when a process starts, so setting it in the
        // running process would come too late. It replaces an inherited value, for the child only.
        environment.insert(QStringLiteral("LD_LIBRARY_PATH"), libraries.path());
        environment.insert(QString::fromLatin1(childMarker), library);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The argument has the form function:tag, for example "transportThatCannotLoad:libcurl",
        // and limits the child to this one row.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("transportThatCannotLoad:%1").arg(QString::fromLatin1(QTest::currentDataTag()))});
        QVERIFY(child.waitForFinished(60000));
        const QString said = QString::fromLocal8Bit(child.readAll());
        // Qt Test's exit code counts failures, so 0 means none; the child's whole output is shown
        // if this does not hold.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(said));
        // An exit code of 0 alone would not show that the row ran, so its PASS line is required as
        // well.
        QVERIFY2(said.contains(QStringLiteral("PASS   : DownloadFaultsTest::transportThatCannotLoad(")),
                 qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("SKIP")), qPrintable(said));
        // The parent is done here; everything below runs only in the child.
        return;
    }

    m_server->route("/file.bin", TestHttpServer::file(pattern(1000)));
    HttpTransfer::Settings http;
    auto transfer = std::make_unique<HttpTransfer>(http);
    // Attached before get(), so that the finish is counted however early it comes.
    QSignalSpy transferred(transfer.get(), &HttpTransfer::finished);
    transfer->get(m_server->url("/file.bin"));
    QTRY_COMPARE_WITH_TIMEOUT(transferred.count(), 1, kWaitMs);
    // Checks the transport by itself first, before the same object is handed to a job.
    QCOMPARE(transfer->failure().code, TransferFailure::Code::LibraryMissing);

    DownloadRequest request;
    request.url = m_server->url("/file.bin");
    request.requestedUrl = request.url;
    request.fileName = QStringLiteral("file.bin");
    DownloadSettings settings;
    // Two retries are allowed, 1 ms apart, so a job that wrongly tried again would do so within
    // the test and leave a status line.
    settings.retry.delays = {std::chrono::milliseconds(1), std::chrono::milliseconds(1)};
    const QString target = m_dir->filePath(QStringLiteral("file.bin"));
    // The job takes ownership of the transfer, and the local pointer is null from here on.
    DownloadJob job(std::move(transfer), request, target, settings);
    QStringList words;
    connect(&job, &DownloadJob::statusChanged, this, [&words](const QString& text) { words.append(text); });
    QSignalSpy finished(&job, &DownloadJob::finished);
    job.start();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWaitMs);

    // Said at once, in the words of what is missing, and never tried again.
    const auto result = finished.at(0).at(0).value<DownloadResult>();
    QCOMPARE(result.status, Status::Failed);
    const QString why = downloadText::downloadFailure(result.failure);
    // Takes the text before the first dot: "libcrypto.so.3" gives "libcrypto", which the message
    // must name.
    QVERIFY2(why.contains(library.section(u'.', 0, 0)), qPrintable(why));
    // No status line was ever emitted, so no retry was announced on the way to the failure.
    QVERIFY2(words.isEmpty(), qPrintable(words.join(u'\n')));
    // Covers the direct get() and the job together: neither reached the server.
    QCOMPARE(m_server->requestCount("/file.bin"), 0);
    QVERIFY(!QFile::exists(DownloadJob::partPathFor(target)));
}


// Follows one download through three stages: kept at 5000 bytes, offered and declined, then
// resumed from the prompt to completion. Declining must leave the partial file usable for the last
// stage.
void DownloadFaultsTest::keptDownloadIsOfferedInTheWindows()
{
    TestHttpServer::Response whole = TestHttpServer::file(pattern(100'000));
    whole.addHeader("ETag", "\"v1\"");
    whole.honourRange = true;
    // Copied from the whole answer so that both carry the same ETag, which marks the two as one
    // version of the file.
    TestHttpServer::Response stalled = whole;
    stalled.ending = Ending::Stall;
    stalled.cutAt = 5000;
    // The first request gets the stalled answer and the next one the answer that honours ranges.
    m_server->routeSequence("/file.bin", {stalled, whole});
    const QString target = m_dir->filePath(QStringLiteral("file.bin"));
    startSaving("/file.bin", target);
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(DownloadJob::partPathFor(target)).size(), qint64(5000), kWaitMs);
    // Must follow the wait above, since the offer below expects exactly 5000 bytes.
    m_browser->keepAllDownloads();
    QCOMPARE(waitForResult().status, Status::Kept);

    // The next start's window, answered Not Now.
    m_presenter->setNextUnfinishedAnswer(UnfinishedAnswer::NotNow);
    m_browser->offerKeptDownloads();
    // In order: file name, folder as shown to the user, bytes already held, full size, and the
    // host it came from.
    const UnfinishedDownload row{QStringLiteral("file.bin"), QDir::toNativeSeparators(m_dir->path()), 5000, 100'000,
                                 QStringLiteral("127.0.0.1")};
    // One offer containing one row; a second window or a repeated row would fail.
    QCOMPARE(m_presenter->unfinishedOffers(), QList<QList<UnfinishedDownload>>{{row}});
    QVERIFY(m_browser->activeDownloads().isEmpty());

    // Then the address is clicked again, and the prompt's Resume taken.
    m_presenter->setNextDownloadAnswer(DownloadAnswer::Resume);
    m_browser->Navigate(m_server->url("/file.bin").toString());
    // Asks for the second result, as the first was the Kept one above.
    const DownloadResult result = waitForResult(2);
    QCOMPARE(result.status, Status::Completed);
    // Sizes are in decimal units with one place: 5000 bytes read as 5.0 kB and 100,000 as 100.0
    // kB.
    QCOMPARE(m_presenter->resumeChoices(), QStringList{QStringLiteral("Resume (5.0 kB of 100.0 kB)")});
    // The latest request must ask for everything from offset 5000, the first byte not yet held,
    // since bytes 0 to 4999 are on disk.
    QVERIFY(m_server->requestHeads("/file.bin").constLast().contains("\r\nRange: bytes=5000-"));
    // The 5000 kept bytes and the 95,000 fetched later must join without gap or overlap.
    QCOMPARE(contentsOf(target), pattern(100'000));
}

QTEST_MAIN(DownloadFaultsTest)
#include "tst_downloadfaults.moc"
