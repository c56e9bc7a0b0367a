// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/toolkit/WebBrowserFixture.h"

#include "downloads/verification/FailureText.h"

namespace {

// Lowers the process's file size limit so writes past it fail as they do on a
// full disk, and restores it afterwards.
class FileSizeLimit
{
public:
    // Going over the limit raises SIGXFSZ, which ends the process by default. It is ignored first,
    // so that the write fails with EFBIG ("File too large") instead. Only the soft limit is
    // lowered, because a process without privileges cannot raise its hard limit again. The limit
    // covers every file the process writes, so keep the object's life short.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_saved;
        lowered.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    // The limit goes back up before the handler is restored, so there is no moment when a write
    // could raise the signal with its default action in force.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }
    // A copy would restore the limit and the handler a second time, at a moment nobody expects.
    Q_DISABLE_COPY_MOVE(FileSizeLimit)
    bool isActive() const { return m_active; }

private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = nullptr;
    // True only if the limit was really lowered. The test checks it, since otherwise the download
    // would simply succeed and the failure would be hard to explain.
    bool m_active = false;
};

} // namespace


// The browser control's files on disk: nothing left behind by an interrupted
// or abandoned download, a write that fails, a name declined, free space.
class WebBrowserFilesTest final : public QObject, private WebBrowserFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init() { setUp(); }
    void cleanup() { tearDownRig(); }

    void interruptedDownloadLeavesNothingBehind_data();
    void interruptedDownloadLeavesNothingBehind();
    void writeFailureIsReported_data();
    void writeFailureIsReported();
    void declinedReplaceAsksForAnotherName();
    void checksFreeSpaceBeforeWriting_data();
    void checksFreeSpaceBeforeWriting();
    void destroyingBrowserMidDownloadRemovesPart();
};

// The sizes in the expected words count 1000 bytes to the kB: the 64 * 1024 bytes sent are 65536,
// shown as 65.5 kB, and the full body of 1048576 bytes is shown as 1.0 MB. The user's row has no
// words because it ends before any retry.
void WebBrowserFilesTest::interruptedDownloadLeavesNothingBehind_data()
{
    QTest::addColumn<int>("ending");
    QTest::addColumn<qint64>("declaredLength"); // -1: the body's own length
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<bool>("userCancels");
    QTest::addColumn<QString>("expectedWords"); // what the window says once the retries have run out

    const int stall = static_cast<int>(Ending::Stall);
    const int drop = static_cast<int>(Ending::Drop);
    QTest::newRow("cancelled by the user") << stall << qint64(-1) << false << true << QString();
    QTest::newRow("connection dropped") << drop << qint64(-1) << false << false
                                        << QStringLiteral("Connection lost at 65.5 kB");
    // The whole body arrives and the server closes, but it had promised more.
    QTest::newRow("Content-Length longer than the body")
        << static_cast<int>(Ending::Complete) << qint64(1024 * 1024 + 1000) << false << false
        << QStringLiteral("Connection lost at 1.0 MB");
    // Without a length, only the missing last chunk shows the body is cut short.
    QTest::newRow("chunked body cut off")
        << drop << qint64(-1) << true << false << QStringLiteral("Connection lost at 65.5 kB");
    QTest::newRow("server stalls") << stall << qint64(-1) << false << false
                                   << QStringLiteral("The server stopped sending at 65.5 kB");
}

// Whatever breaks the transfer, the outcome must be the same: the older file untouched, the part
// file gone, the status Cancelled and no notice. The rows differ only in whether the user cancels
// during the transfer or after the retries have run out.
void WebBrowserFilesTest::interruptedDownloadLeavesNothingBehind()
{
    QFETCH(int, ending);
    QFETCH(qint64, declaredLength);
    QFETCH(bool, chunked);
    QFETCH(bool, userCancels);
    QFETCH(QString, expectedWords);

    constexpr qint64 kSent = 64 * 1024;
    TestHttpServer::Response response = TestHttpServer::file(pattern(1024 * 1024));
    response.ending = static_cast<Ending>(ending);
    response.cutAt = kSent;
    response.declaredLength = declaredLength;
    response.chunked = chunked;
    m_server->route("/file.bin", response);
    // The short timeout makes a stalled transfer fail quickly. When the user cancels it is left
    // alone, or it could expire and start a retry while the checks below are still running.
    if (!userCancels)
        m_browser->setTransferTimeout(400ms);

    const QString target = m_dir->filePath(QStringLiteral("file.bin"));
    const QByteArray oldContents = "an older file the user keeps";
    writeFile(target, oldContents);

    startSaving("/file.bin", target);
    // startSaving() agrees to the replacement here, so the older file has been given up by the
    // user and still must survive until a complete one can take its place.
    QCOMPARE(m_presenter->replaceQuestions(), QStringList{target});
    DownloadProgressWindow* window = progressWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    if (userCancels) {
        QTRY_COMPARE_WITH_TIMEOUT(m_browser->activeDownloads().value(0)->bytesReceived(), kSent, kWaitMs);
        // The data goes to the .part, never to the file being replaced.
        QCOMPARE(QFileInfo(DownloadJob::partPathFor(target)).size(), kSent);
        QCOMPARE(contentsOf(target), oldContents);
    } else {
        // Each retry starts over (the server gave no validator); after the
        // last one the window says why and offers Retry beside Cancel.
        auto* retry = window->findChild<QPushButton*>(QStringLiteral("retryButton"));
        QVERIFY(retry);
        QTRY_VERIFY_WITH_TIMEOUT(retry->isVisible(), kWaitMs);
        // Three requests are the first attempt and two automatic retries.
        QCOMPARE(m_server->requestCount("/file.bin"), 3);
        const QString status = window->findChild<QLabel*>(QStringLiteral("statusLabel"))->text();
        QVERIFY2(status.contains(expectedWords), qPrintable(status));
        // Running out of retries does not finish the job. It waits for the user to choose, so no
        // result has been emitted yet.
        QCOMPARE(m_finished->count(), 0);
        QCOMPARE(contentsOf(target), oldContents);
    }
    // Both branches meet here, and Cancel ends either a running transfer or one that has given up.
    // That is why the result is Cancelled and not Failed even after a lost connection.
    auto* cancel = window->findChild<QPushButton*>(QStringLiteral("cancelButton"));
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    const DownloadResult result = waitForResult();

    // The user stopped it, so nothing more is told; nothing is left behind.
    QCOMPARE(result.status, Status::Cancelled);
    QVERIFY(!QFile::exists(DownloadJob::partPathFor(target)));
    QCOMPARE(contentsOf(target), oldContents);
    QTRY_VERIFY(progressWindow() == nullptr);
    QCOMPARE(m_presenter->messages().size(), 0);
    QVERIFY(m_browser->activeDownloads().isEmpty());
}

// A limit of 0 stands for no limit: the missing folder already makes creating the file fail. In
// the other row the body of 512 * 1024 bytes is eight times the limit, so the write fails with
// part of the file on disk.
void WebBrowserFilesTest::writeFailureIsReported_data()
{
    QTest::addColumn<QString>("targetName");
    QTest::addColumn<qint64>("fileSizeLimit");
    QTest::addColumn<QString>("expectedWords");

    QTest::newRow("folder does not exist")
        << QStringLiteral("missing/file.bin") << qint64(0) << QStringLiteral("Could not create");
    // A file size limit fails writes the way a full disk does.
    QTest::newRow("writes fail part-way")
        << QStringLiteral("file.bin") << qint64(64 * 1024) << QStringLiteral("File too large");
}

void WebBrowserFilesTest::writeFailureIsReported()
{
    QFETCH(QString, targetName);
    QFETCH(qint64, fileSizeLimit);
    QFETCH(QString, expectedWords);

    m_server->route("/file.bin", TestHttpServer::file(pattern(512 * 1024)));
    const QString target = m_dir->filePath(targetName);

    // Declared outside the block so that it outlives the limit. The block ends as soon as the
    // result is in, which restores the limit before the checks run; a failed QVERIFY inside
    // returns early and restores it as well.
    DownloadResult result;
    {
        std::optional<FileSizeLimit> limit;
        if (fileSizeLimit > 0) {
            limit.emplace(static_cast<rlim_t>(fileSizeLimit));
            QVERIFY(limit->isActive());
        }
        startSaving("/file.bin", target);
        result = waitForResult();
    }

    QCOMPARE(result.status, Status::Failed);
    // The wording is built from the failure in the result and then looked for in the notice, so
    // the two have to agree on the cause.
    const QString why = downloadText::downloadFailure(result.failure);
    QVERIFY2(why.contains(expectedWords), qPrintable(why));
    QCOMPARE(m_presenter->messages().size(), 1);
    QVERIFY(m_presenter->messages().first().text.contains(why));
    QVERIFY(!QFile::exists(target));
    QVERIFY(!QFile::exists(DownloadJob::partPathFor(target)));
}

// Saying no to the replacement must lead back to the save dialog, not end the download.
void WebBrowserFilesTest::declinedReplaceAsksForAnotherName()
{
    m_server->route("/a.bin", TestHttpServer::file(pattern(3000)));
    const QString existing = m_dir->filePath(QStringLiteral("a.bin"));
    const QString other = m_dir->filePath(QStringLiteral("b.bin"));
    writeFile(existing, "keep me");

    // Answers are queued ahead, and the two file names are used in turn: the first meets the
    // existing file, the refusal sends the user back, and the second is free, so no further
    // question is asked.
    m_presenter->setNextDownloadAnswer(DownloadAnswer::SaveFile);
    m_presenter->setNextSaveFileName(existing);
    m_presenter->setNextReplaceAnswer(false);
    m_presenter->setNextSaveFileName(other);
    m_browser->Navigate(m_server->url("/a.bin").toString());
    const DownloadResult result = waitForResult();

    using Kind = RecordingPresenter::Kind;
    QCOMPARE(m_presenter->order(),
             (QList<Kind>{Kind::DownloadPrompt, Kind::SaveFileDialog, Kind::ReplaceQuestion, Kind::SaveFileDialog}));
    QCOMPARE(m_presenter->replaceQuestions(), QStringList{existing});
    // The second dialog starts from the path just declined, so the user can alter the name rather
    // than type it again.
    QCOMPARE(m_presenter->saveFileSuggestions().value(1), existing);
    QCOMPARE(result.status, Status::Completed);
    QCOMPARE(result.targetPath, other);
    QCOMPARE(contentsOf(other), pattern(3000));
    QCOMPARE(contentsOf(existing), QByteArray("keep me"));
}

// The body is 4096 bytes. With exactly 4096 free it must be saved, so the comparison lets equal
// sizes through. With no length there is nothing to compare, and the download goes ahead even
// though the probe says 100.
void WebBrowserFilesTest::checksFreeSpaceBeforeWriting_data()
{
    QTest::addColumn<bool>("sendLength");
    QTest::addColumn<qint64>("freeBytes");
    QTest::addColumn<bool>("expectSaved");

    QTest::newRow("too little space") << true << qint64(100) << false;
    QTest::newRow("just enough space") << true << qint64(4096) << true;
    QTest::newRow("size unknown") << false << qint64(100) << true;
}

void WebBrowserFilesTest::checksFreeSpaceBeforeWriting()
{
    QFETCH(bool, sendLength);
    QFETCH(qint64, freeBytes);
    QFETCH(bool, expectSaved);

    TestHttpServer::Response response = TestHttpServer::file(pattern(4096));
    response.sendContentLength = sendLength;
    m_server->route("/big.iso", response);
    QStringList askedFolders;
    // Stands in for asking the disk, and notes which folder was asked about. The disk itself has
    // room, so only the reported figure decides the outcome.
    m_browser->setFreeSpaceProbe([&](const QString& folder) {
        askedFolders.append(folder);
        return freeBytes;
    });
    const QString target = m_dir->filePath(QStringLiteral("big.iso"));

    QSignalSpy started(m_browser.get(), &WebBrowser::downloadStarted);
    // The answers are queued by hand instead of through startSaving(), which returns with a
    // download under way; in the row with too little space none ever starts.
    m_presenter->setNextDownloadAnswer(DownloadAnswer::SaveFile);
    m_presenter->setNextSaveFileName(target);
    m_browser->Navigate(m_server->url("/big.iso").toString());
    // One dialog when the space suffices. When it does not, the same dialog comes back after the
    // notice, which makes two.
    QTRY_COMPARE_WITH_TIMEOUT(m_presenter->saveFileSuggestions().size(), expectSaved ? 1 : 2, kWaitMs);

    if (expectSaved) {
        QCOMPARE(waitForResult().status, Status::Completed);
        QCOMPARE(contentsOf(target), pattern(4096));
        QCOMPARE(m_presenter->messages().size(), 0);
    } else {
        // Told before anything is written, then offered the dialog again
        // (which the presenter cancels).
        QCOMPARE(askedFolders, QStringList{m_dir->path()});
        QCOMPARE(m_presenter->messages().size(), 1);
        QVERIFY2(m_presenter->messages().first().text.contains(QStringLiteral("not enough free space")),
                 qPrintable(m_presenter->messages().first().text));
        QCOMPARE(m_presenter->saveFileSuggestions().value(1), target);
        QCOMPARE(started.count(), 0);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }
}


// Destroying the control in the middle of a transfer has to clean up like a cancel does, although
// nobody is left to receive a result.
void WebBrowserFilesTest::destroyingBrowserMidDownloadRemovesPart()
{
    TestHttpServer::Response response = TestHttpServer::file(pattern(100'000));
    response.ending = Ending::Stall;
    response.cutAt = 5000;
    m_server->route("/file.bin", response);
    const QString target = m_dir->filePath(QStringLiteral("file.bin"));

    startSaving("/file.bin", target);
    // Waits for the bytes to be on disk, so that there really is a part file to remove. Without
    // this the test could pass with none ever written.
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(DownloadJob::partPathFor(target)).size(), qint64(5000), kWaitMs);
    m_finished.reset();
    // The spy on the control was let go first. The files are checked right after this call with no
    // event loop in between, so the destructor itself must remove the part file and not leave it
    // to a later event.
    m_browser.reset();

    QVERIFY(!QFile::exists(DownloadJob::partPathFor(target)));
    QVERIFY(!QFile::exists(target));
}

QTEST_MAIN(WebBrowserFilesTest)
#include "tst_webbrowserfiles.moc"
