// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/toolkit/WebBrowserFixture.h"

// The browser control: what it opens, what it saves and how it tells of a
// failure, several downloads at once and the progress they show.
class WebBrowserTest final : public QObject, private WebBrowserFixture
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init() before each test function and again before each data row, and cleanup()
    // after it, even when a check has failed. So every row starts from its own setUp(), and a test
    // may change timeouts, routes and queued answers without putting them back.
    void init() { setUp(); }
    void cleanup() { tearDownRig(); }

    // QtTest pairs a slot ending in _data with the slot of the same name and runs the latter once
    // per row. Renaming one of the two means renaming the other, or the test finds no data to
    // fetch.
    void savesCompleteDownload_data();
    void savesCompleteDownload();
    void followsRedirectsToTheFile();
    void tellsPagesFromDownloads_data();
    void tellsPagesFromDownloads();
    void noticeForFailureBeforeAnyData_data();
    void noticeForFailureBeforeAnyData();
    void unknownHostIsTold();
    void refusesAddressesItCannotOpen_data();
    void refusesAddressesItCannotOpen();
    void newNavigationReplacesOneStillWaiting();
    void runsSeveralDownloadsAtOnce();
    void progressAtMostTenTimesASecond();
    void saveDialogOpensInTheLastFolder();
};

// Rows differ in how the length is told (sent, left out, or wrong) and in where the file name
// comes from: the last part of the path, or Content-Disposition when the path has no usable name.
// Column names and types must match the QFETCH lines in the test, because a mismatch stops the
// run.
void WebBrowserTest::savesCompleteDownload_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("disposition");
    QTest::addColumn<bool>("sendLength");
    QTest::addColumn<QString>("expectedName");

    QTest::newRow("known length") << QByteArray("/files/tool.zip") << pattern(10 * 1024)
                                  << QByteArray("application/zip") << QByteArray() << true
                                  << QStringLiteral("tool.zip");
    QTest::newRow("length not sent") << QByteArray("/files/notes.txt") << pattern(5000) << QByteArray("text/plain")
                                     << QByteArray() << false << QStringLiteral("notes.txt");
    // 3 * 1024 * 1024 + 7 is 3145735 bytes. Being odd, it is no multiple of an even buffer size,
    // so the file ends in a short read that must be written and hashed too.
    QTest::newRow("larger than the read buffer")
        << QByteArray("/files/big.bin") << pattern(3 * 1024 * 1024 + 7) << QByteArray("application/octet-stream")
        << QByteArray() << true << QStringLiteral("big.bin");
    // Zero bytes still make a complete download: the test wants at least one progress figure, and
    // the last must be 0. Code that reports progress only when data arrives would fail here.
    QTest::newRow("empty file") << QByteArray("/files/empty.dat") << QByteArray()
                                << QByteArray("application/octet-stream") << QByteArray() << true
                                << QStringLiteral("empty.dat");
    // Percent-decoded, the name is "../../evil", a control character (01), U+202E, which reverses
    // the text shown after it, and ".sh". The expected "_.._evil.sh" has both slashes as
    // underscores, the leading dots gone and the two invisible characters dropped, so the name
    // cannot climb out of the folder or show a false ending.
    QTest::newRow("hostile name in Content-Disposition")
        << QByteArray("/get?id=3") << pattern(100) << QByteArray("application/octet-stream")
        << QByteArray("attachment; filename*=UTF-8''..%2F..%2Fevil%01%E2%80%AE.sh") << true
        << QStringLiteral("_.._evil.sh");
    // A chunked body is as long as what arrives, whatever a Content-Length says.
    QTest::newRow("chunked, with a Content-Length that is not its own")
        << QByteArray("/files/chunked.bin") << pattern(50'000) << QByteArray("application/octet-stream") << QByteArray()
        << false << QStringLiteral("chunked.bin");
    QTest::newRow("filename* before filename")
        << QByteArray("/get?id=4") << pattern(100) << QByteArray("application/pdf")
        << QByteArray("attachment; filename=\"plain.pdf\"; filename*=UTF-8''r%C3%A9sum%C3%A9.pdf") << true
        << QStringLiteral("r\u00e9sum\u00e9.pdf");
}

// Follows one download through every place where it shows: the prompt, the save dialog, the
// result, the file on disk and the window that stays open. The same body is the yardstick at each
// stage, so a byte lost anywhere breaks at least one comparison.
void WebBrowserTest::savesCompleteDownload()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, disposition);
    QFETCH(bool, sendLength);
    QFETCH(QString, expectedName);

    TestHttpServer::Response response = TestHttpServer::file(body, contentType);
    response.sendContentLength = sendLength;
    // The path, not a column, switches this row to chunked sending, so the word "chunked" in it
    // matters. The header added by hand claims 10 bytes for a body of 50'000; the prompt must show
    // -1 as the size and the saved file must hold all 50'000.
    if (path.contains("chunked")) {
        response.chunked = true;
        response.addHeader("Content-Length", "10");
    }
    // An empty value means that the header is left out altogether, which is not the same as
    // sending it empty.
    if (!disposition.isEmpty())
        response.addHeader("Content-Disposition", disposition);
    m_server->route(path, response);

    const QString target = m_dir->filePath(QStringLiteral("saved.out"));
    // Read before the download starts, because a completed save changes the remembered folder.
    // Read afterwards, it could name the folder of the target instead of the one the dialog opened
    // in.
    const QString firstFolder = WebBrowser::downloadFolder();
    QList<qint64> figures;
    // The job does not exist until the download starts, so its progress signal is hooked up from
    // downloadStarted. The connection has to be made before startSaving(), or the figures of a
    // short file could be missed.
    connect(m_browser.get(), &WebBrowser::downloadStarted, this, [&figures](DownloadJob* job) {
        connect(job, &DownloadJob::progress, job, [&figures](qint64 done, qint64) { figures.append(done); });
    });
    startSaving(path, target);
    const DownloadResult result = waitForResult();
    // However few figures were shown on the way, the last is the whole file.
    QVERIFY(!figures.isEmpty());
    QCOMPARE(figures.last(), body.size());

    QCOMPARE(m_presenter->downloadPrompts().size(), 1);
    const DownloadRequest offered = m_presenter->downloadPrompts().first();
    QCOMPARE(offered.fileName, expectedName);
    QCOMPARE(offered.contentType, QString::fromLatin1(contentType));
    // Without a length from the server the prompt has no size to show and carries -1. The result
    // further down still reports the real size: "length not sent" is offered as -1 and ends as
    // 5000.
    QCOMPARE(offered.size, sendLength ? body.size() : qint64(-1));
    QCOMPARE(offered.host(), QStringLiteral("127.0.0.1"));
    // The suggestion is a full path, made of the folder in use before the save and the cleaned
    // name. Comparing the whole list also proves that the dialog was opened just once.
    QCOMPARE(m_presenter->saveFileSuggestions(), QStringList{QDir(firstFolder).filePath(expectedName)});

    QCOMPARE(result.status, Status::Completed);
    QCOMPARE(result.targetPath, target);
    QCOMPARE(result.bytesReceived, body.size());
    QCOMPARE(result.size, body.size());
    // Hashed here from the bytes that were served, so a digest taken over too few bytes or in the
    // wrong order cannot match. The result holds it as lower-case hex, which is what toHex()
    // gives.
    const QString sha256 = QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
    QCOMPARE(result.sha256, sha256);
    QCOMPARE(contentsOf(target), body);
    // The data is collected in a separate part file, which must be gone once the download has
    // completed.
    QVERIFY(!QFile::exists(DownloadJob::partPathFor(target)));
    QCOMPARE(m_presenter->messages().size(), 0);
    QVERIFY(m_browser->activeDownloads().isEmpty());

    // The window stays as the receipt.
    DownloadProgressWindow* window = progressWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    // The widgets are looked up by object name, so these names are part of what the window must
    // keep. Renaming one in the window makes findChild() return null and the check after it fail.
    const auto* receipt = window->findChild<QPlainTextEdit*>(QStringLiteral("receiptText"));
    QVERIFY(receipt && receipt->isVisible());
    QVERIFY2(receipt->toPlainText().contains(target), qPrintable(receipt->toPlainText()));
    QVERIFY2(receipt->toPlainText().contains(sha256), qPrintable(receipt->toPlainText()));
    QVERIFY2(receipt->toPlainText().contains(QStringLiteral("Not verified")), qPrintable(receipt->toPlainText()));
    auto* close = window->findChild<QPushButton*>(QStringLiteral("closeButton"));
    QVERIFY(close && close->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
    // The window may go only after the event loop has run, hence the polling. Closing it must
    // dismiss the window alone, which is why the saved file is compared once more.
    QTRY_VERIFY(progressWindow() == nullptr);
    QCOMPARE(contentsOf(target), body);
}

// The prompt has to describe where the redirect ended, not where it began: the name is "new.zip"
// rather than "old", and the address is the final one. The redirect itself must not cause a prompt
// of its own.
void WebBrowserTest::followsRedirectsToTheFile()
{
    TestHttpServer::Response redirect;
    redirect.status = 302;
    redirect.reason = "Found";
    // The location has no scheme or host, so the browser must resolve it against the address it
    // asked for. The comparison with the server's full address for the file checks this.
    redirect.addHeader("Location", "/files/new.zip");
    m_server->route("/old", redirect);
    m_server->route("/files/new.zip", TestHttpServer::file(pattern(2000), "application/zip"));

    const QString target = m_dir->filePath(QStringLiteral("new.zip"));
    startSaving("/old", target);
    const DownloadResult result = waitForResult();

    QCOMPARE(result.status, Status::Completed);
    QCOMPARE(m_presenter->downloadPrompts().size(), 1);
    QCOMPARE(m_presenter->downloadPrompts().first().fileName, QStringLiteral("new.zip"));
    QCOMPARE(m_presenter->downloadPrompts().first().url, m_server->url("/files/new.zip"));
    QCOMPARE(contentsOf(target), pattern(2000));
}

// An HTML or XHTML type makes a page unless the answer is marked as an attachment, and every other
// row is a download. The type must be compared without regard to case ("TEXT/HTML") and without
// its parameters ("; charset=utf-8").
void WebBrowserTest::tellsPagesFromDownloads_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("disposition");
    QTest::addColumn<WebBrowser::Navigation>("expected");

    QTest::newRow("html page") << QByteArray("text/html; charset=utf-8") << QByteArray()
                               << WebBrowser::Navigation::Page;
    QTest::newRow("xhtml page") << QByteArray("application/xhtml+xml") << QByteArray() << WebBrowser::Navigation::Page;
    QTest::newRow("html shown inline") << QByteArray("TEXT/HTML") << QByteArray("inline")
                                       << WebBrowser::Navigation::Page;
    QTest::newRow("html sent as attachment") << QByteArray("text/html") << QByteArray("attachment; filename=page.html")
                                             << WebBrowser::Navigation::DownloadPrompt;
    QTest::newRow("plain text") << QByteArray("text/plain") << QByteArray() << WebBrowser::Navigation::DownloadPrompt;
    QTest::newRow("no type sent") << QByteArray() << QByteArray() << WebBrowser::Navigation::DownloadPrompt;
}

void WebBrowserTest::tellsPagesFromDownloads()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, disposition);
    QFETCH(WebBrowser::Navigation, expected);

    TestHttpServer::Response response;
    // The body is HTML in every row, also in those sent as plain text or with no type. Only the
    // headers differ, so a control that judged by the content would take the last two rows for
    // pages.
    response.body = "<html><body>hello</body></html>";
    if (!contentType.isEmpty())
        response.addHeader("Content-Type", contentType);
    if (!disposition.isEmpty())
        response.addHeader("Content-Disposition", disposition);
    m_server->route("/page", response);

    // The spy has to exist before Navigate(), since it records only what is emitted after it was
    // made. Argument 0 of the signal is the kind of outcome.
    QSignalSpy navigated(m_browser.get(), &WebBrowser::navigated);
    m_browser->Navigate(m_server->url("/page").toString());
    QTRY_COMPARE_WITH_TIMEOUT(navigated.count(), 1, kWaitMs);
    QCOMPARE(navigated.at(0).at(0).value<WebBrowser::Navigation>(), expected);

    if (expected == WebBrowser::Navigation::Page) {
        // Give a wrongly queued prompt every chance to appear.
        QTest::qWait(100);
        QCOMPARE(m_presenter->downloadPrompts().size(), 0);
    } else {
        // Polled because the prompt may open after navigated has been emitted. The page branch
        // cannot poll for something that must not happen, so it waits for a fixed time instead.
        QTRY_COMPARE_WITH_TIMEOUT(m_presenter->downloadPrompts().size(), 1, kWaitMs);
        // The presenter answered Cancel: nothing is saved.
        QCOMPARE(m_presenter->saveFileSuggestions().size(), 0);
        QVERIFY(m_browser->activeDownloads().isEmpty());
    }
    QCOMPARE(m_presenter->messages().size(), 0);
    // Holds for both outcomes: neither showing a page nor cancelling a prompt may leave a file,
    // not even a part file.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

// Each row is a way to fail before there is a file to offer, with words the notice must contain.
// In the closedPort row no route is set up, so its status, reason and ending are only fillers. The
// ending is held as an int and cast back to the enum where it is used.
void WebBrowserTest::noticeForFailureBeforeAnyData_data()
{
    QTest::addColumn<bool>("closedPort");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<int>("ending");
    QTest::addColumn<QString>("expectedWords");

    const int complete = static_cast<int>(Ending::Complete);
    QTest::newRow("404") << false << 404 << QByteArray("Not Found") << QByteArray() << complete
                         << QStringLiteral("answered \"404 Not Found\"");
    QTest::newRow("500") << false << 500 << QByteArray("Internal Server Error") << QByteArray() << complete
                         << QStringLiteral("answered \"500 Internal Server Error\"");
    QTest::newRow("server never answers") << false << 200 << QByteArray("OK") << QByteArray()
                                          << static_cast<int>(Ending::NoAnswer) << QStringLiteral("timed out");
    QTest::newRow("connection refused") << true << 0 << QByteArray() << QByteArray() << complete
                                        << QStringLiteral("refused the connection");
    // The route is /x and it redirects to /x, so every answer leads back to the same request until
    // the limit on redirects ends it.
    QTest::newRow("redirect loop") << false << 302 << QByteArray("Found") << QByteArray("/x") << complete
                                   << QStringLiteral("redirected too many times");
    // Only a 200 is a whole file: none of these may be offered, let alone
    // saved over the user's file.
    const QString notAFile = QStringLiteral("which is not a whole file to save");
    QTest::newRow("204 No Content") << false << 204 << QByteArray("No Content") << QByteArray() << complete << notAFile;
    QTest::newRow("206 nobody asked for")
        << false << 206 << QByteArray("Partial Content") << QByteArray() << complete << notAFile;
    QTest::newRow("202 Accepted") << false << 202 << QByteArray("Accepted") << QByteArray() << complete << notAFile;
}

// The failure has to come out as one Failed outcome and one critical notice, with no prompt and no
// change on disk. The notice must give both the reason and the address, so that the user can tell
// which request it is about.
void WebBrowserTest::noticeForFailureBeforeAnyData()
{
    QFETCH(bool, closedPort);
    QFETCH(int, status);
    QFETCH(QByteArray, reason);
    QFETCH(QByteArray, location);
    QFETCH(int, ending);
    QFETCH(QString, expectedWords);

    QUrl url = m_server->url("/x");
    if (closedPort) {
        // Listening on port 0 lets the system pick a free port. The number must be read before
        // close(), because serverPort() gives 0 once the server has stopped listening. With
        // nothing listening there any more, the connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        url.setPort(closed.serverPort());
        closed.close();
    } else {
        TestHttpServer::Response response = TestHttpServer::file("body", "text/plain");
        response.status = status;
        response.reason = reason;
        response.ending = static_cast<Ending>(ending);
        if (!location.isEmpty())
            response.addHeader("Location", location);
        m_server->route("/x", response);
    }
    // Must be set before Navigate(). It is what ends the row where the server stays silent, and at
    // 300 ms it leaves ample room below the 5000 ms limit checked further down.
    m_browser->setTransferTimeout(300ms);
    // Answers that would save over a file of the user's, were the failure ever
    // offered as a download.
    const QString target = m_dir->filePath(QStringLiteral("x"));
    writeFile(target, "the user's own file");
    // A map of names to contents, so comparing it at the end finds a changed file as well as an
    // added or a missing one.
    const QMap<QString, QByteArray> before = testFiles::filesIn(m_dir->path());
    m_presenter->setNextDownloadAnswer(DownloadAnswer::SaveFile);
    m_presenter->setNextSaveFileName(target);
    m_presenter->setNextReplaceAnswer(true);

    QSignalSpy navigated(m_browser.get(), &WebBrowser::navigated);
    QElapsedTimer clock;
    clock.start();
    m_browser->Navigate(url.toString());
    QTRY_COMPARE_WITH_TIMEOUT(navigated.count(), 1, kWaitMs);
    QVERIFY2(clock.elapsed() < 5000, "a failure must be told promptly");

    QCOMPARE(navigated.at(0).at(0).value<WebBrowser::Navigation>(), WebBrowser::Navigation::Failed);
    // Checked without waiting, so the notice must have been given by the time the outcome has been
    // seen. A size of exactly 1 also rules out a second notice for the same failure.
    QCOMPARE(m_presenter->messages().size(), 1);
    const RecordingPresenter::Message notice = m_presenter->messages().first();
    QVERIFY2(notice.text.contains(expectedWords), qPrintable(notice.text));
    QVERIFY2(notice.text.contains(url.toDisplayString()), qPrintable(notice.text));
    QCOMPARE(notice.title, QStringLiteral("Download"));
    QCOMPARE(notice.style, MsgBoxStyle::Critical);
    QCOMPARE(notice.parent, m_browser.get());
    QCOMPARE(m_presenter->downloadPrompts().size(), 0);
    QCOMPARE(testFiles::filesIn(m_dir->path()), before);
}

void WebBrowserTest::unknownHostIsTold()
{
    // A name the host table knows has no address, answered at once, as a
    // cache would: the answer must still reach the user.
    m_browser->setHostTable({{QStringLiteral("blargle"), {}}});
    QSignalSpy navigated(m_browser.get(), &WebBrowser::navigated);
    // A bare word is taken as a host name and looked up, so this ends as Failed. Compare "two
    // words" in the table of refused addresses, which is turned away as Refused without a request.
    m_browser->Navigate(QStringLiteral("blargle"));
    QTRY_COMPARE_WITH_TIMEOUT(navigated.count(), 1, kWaitMs);

    QCOMPARE(navigated.at(0).at(0).value<WebBrowser::Navigation>(), WebBrowser::Navigation::Failed);
    QCOMPARE(m_presenter->messages().size(), 1);
    QVERIFY2(m_presenter->messages().first().text.contains(QStringLiteral("The server blargle could not be found.")),
             qPrintable(m_presenter->messages().first().text));
}

// These are refused for their scheme or their form, with no request made. Even the empty address
// gets a notice, and there the quoted address is just a pair of quotation marks.
void WebBrowserTest::refusesAddressesItCannotOpen_data()
{
    QTest::addColumn<QString>("address");

    QTest::newRow("file") << QStringLiteral("file:///etc/passwd");
    QTest::newRow("ftp") << QStringLiteral("ftp://files.example/a.zip");
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)");
    QTest::newRow("data") << QStringLiteral("data:text/plain,hello");
    QTest::newRow("local path") << QStringLiteral("/etc/passwd");
    QTest::newRow("not an address") << QStringLiteral("two words");
    QTest::newRow("empty") << QString();
}

void WebBrowserTest::refusesAddressesItCannotOpen()
{
    QFETCH(QString, address);

    QSignalSpy navigated(m_browser.get(), &WebBrowser::navigated);
    m_browser->Navigate(address);

    // Compared straight after Navigate() with no waiting: a refusal is decided and told within the
    // call, unlike the other outcomes here, which need the network.
    QCOMPARE(navigated.count(), 1);
    QCOMPARE(navigated.at(0).at(0).value<WebBrowser::Navigation>(), WebBrowser::Navigation::Refused);
    QCOMPARE(m_presenter->messages().size(), 1);
    const RecordingPresenter::Message notice = m_presenter->messages().first();
    QVERIFY2(notice.text.contains(QStringLiteral("\"%1\"").arg(address)), qPrintable(notice.text));
    QCOMPARE(notice.style, MsgBoxStyle::Critical);

    // The control keeps working after a refusal.
    m_server->route("/page", TestHttpServer::file("<p>hi</p>", "text/html"));
    m_browser->Navigate(m_server->url("/page").toString());
    // The same spy is still counting, so the refusal is entry 0 and the page is entry 1.
    QTRY_COMPARE_WITH_TIMEOUT(navigated.count(), 2, kWaitMs);
    QCOMPARE(navigated.at(1).at(0).value<WebBrowser::Navigation>(), WebBrowser::Navigation::Page);
}

// Starting a new navigation must silence the old one completely: no outcome, no timeout notice and
// no late answer may come from it.
void WebBrowserTest::newNavigationReplacesOneStillWaiting()
{
    TestHttpServer::Response silent;
    silent.ending = Ending::NoAnswer;
    m_server->route("/slow", silent);
    m_server->route("/page", TestHttpServer::file("<p>hi</p>", "text/html"));
    m_browser->setTransferTimeout(300ms);

    QSignalSpy navigated(m_browser.get(), &WebBrowser::navigated);
    m_browser->Navigate(m_server->url("/slow").toString());
    // Waits until the server has the first request, so that the second Navigate() really meets one
    // that is waiting for its answer and not one that was still to be sent.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount("/slow"), 1, kWaitMs);
    m_browser->Navigate(m_server->url("/page").toString());
    QTRY_COMPARE_WITH_TIMEOUT(navigated.count(), 1, kWaitMs);
    // Well past the first one's timeout: it was dropped, so it has nothing to say.
    QTest::qWait(700);

    QCOMPARE(navigated.count(), 1);
    QCOMPARE(navigated.at(0).at(0).value<WebBrowser::Navigation>(), WebBrowser::Navigation::Page);
    QCOMPARE(m_presenter->messages().size(), 0);
}


// Two downloads are held open side by side, then finished in the opposite order, to show that
// neither takes over the other's data, file or window.
void WebBrowserTest::runsSeveralDownloadsAtOnce()
{
    const QByteArray first = pattern(200'000);
    // Base64 turns every 3 bytes into 4 characters, so 150'000 bytes become 200'000, as long as
    // the first body. Mixed-up downloads would therefore not show in the sizes, only in the
    // comparison of contents at the end.
    const QByteArray second = pattern(150'000).toBase64();
    TestHttpServer::Response one = TestHttpServer::file(first);
    one.ending = Ending::Stall;
    // The two bodies stop at different points, 1000 and 2000 bytes, so the count received tells
    // which job is which.
    one.cutAt = 1000;
    TestHttpServer::Response two = TestHttpServer::file(second);
    two.ending = Ending::Stall;
    two.cutAt = 2000;
    m_server->route("/one", one);
    m_server->route("/two", two);

    startSaving("/one", m_dir->filePath(QStringLiteral("one")));
    startSaving("/two", m_dir->filePath(QStringLiteral("two")));

    QCOMPARE(m_browser->activeDownloads().size(), 2);
    // Active downloads are listed in the order they were started, so index 1 is "/two". The size
    // check before it matters: value(1) gives a null pointer when there is no second entry.
    QTRY_COMPARE_WITH_TIMEOUT(m_browser->activeDownloads().value(1)->bytesReceived(), qint64(2000), kWaitMs);
    const QList<DownloadProgressWindow*> windows = m_browser->findChildren<DownloadProgressWindow*>();
    QCOMPARE(windows.size(), 2);
    QVERIFY(windows.at(0)->isVisible() && windows.at(1)->isVisible());

    // Released in reverse, so the second may well finish first. The results are therefore both
    // checked for Completed without assuming which comes first, and the files are compared by
    // name.
    m_server->release("/two");
    m_server->release("/one");
    waitForResult(2);
    QCOMPARE(m_finished->at(0).at(0).value<DownloadResult>().status, Status::Completed);
    QCOMPARE(m_finished->at(1).at(0).value<DownloadResult>().status, Status::Completed);
    QCOMPARE(contentsOf(m_dir->filePath(QStringLiteral("one"))), first);
    QCOMPARE(contentsOf(m_dir->filePath(QStringLiteral("two"))), second);
}


// Counts the progress figures over about a second of fast data. There must be few enough not to
// flood the window, yet enough to show that it moves.
void WebBrowserTest::progressAtMostTenTimesASecond()
{
    // 64 kB every 5 ms: two hundred pieces a second, each a figure if every
    // one were shown.
    TestHttpServer::Response endless = TestHttpServer::file(QByteArray());
    endless.ending = Ending::EndlessBody;
    endless.sendContentLength = false;
    m_server->route("/endless", endless);
    QList<qint64> figures;
    DownloadJob* running = nullptr;
    connect(m_browser.get(), &WebBrowser::downloadStarted, this, [&](DownloadJob* job) {
        running = job;
        connect(job, &DownloadJob::progress, job, [&figures](qint64 done, qint64) { figures.append(done); });
    });
    startSaving("/endless", m_dir->filePath(QStringLiteral("endless.bin")));
    // startSaving() returns only once the download has begun, so the pointer is already set here.
    QVERIFY(running);
    QElapsedTimer clock;
    clock.start();
    // Figures from the start-up are left out of the count, so that only those within the timed
    // stretch are measured.
    const qsizetype figuresBefore = figures.size();
    QTest::qWait(1000);
    // The real time is measured because qWait() can overrun. All three readings are taken before
    // cancel(), which could add a last figure and after which the job may no longer exist.
    const qint64 elapsedMs = clock.elapsed();
    const qsizetype shown = figures.size() - figuresBefore;
    const qint64 received = running->bytesReceived();
    running->cancel();
    QCOMPARE(waitForResult().status, Status::Cancelled);

    // At 64 kB every 5 ms about 12.8 MB arrive in a second, so 2 MB is passed even on a slow
    // machine. Without this check a stalled transfer would meet the upper limit on figures for the
    // wrong reason.
    QVERIFY2(received > 2 * 1024 * 1024, qPrintable(QString::number(received)));
    // One figure per 100 ms and 2 to spare for the edges of the stretch: 1000 ms allows 12, an
    // overrun to 1200 ms allows 14. Showing each piece would give about 200.
    QVERIFY2(shown <= elapsedMs / 100 + 2, qPrintable(QStringLiteral("%1 figures in %2 ms").arg(shown).arg(elapsedMs)));
    // Still shown along the way, not only at the end.
    QVERIFY2(shown >= 5, qPrintable(QStringLiteral("%1 figures in %2 ms").arg(shown).arg(elapsedMs)));
}

// Three saves check where the dialog opens: with nothing remembered, with a folder remembered by
// an earlier control, and with the remembered folder deleted.
void WebBrowserTest::saveDialogOpensInTheLastFolder()
{
    m_server->route("/a.bin", TestHttpServer::file(pattern(10)));
    m_server->route("/b.bin", TestHttpServer::file(pattern(20)));
    // Taken before the first save, this is the folder used when none is remembered. The first and
    // the last suggestion are compared with it.
    const QString nothingRemembered = WebBrowser::downloadFolder();
    const QString first = m_dir->filePath(QStringLiteral("first"));
    const QString second = m_dir->filePath(QStringLiteral("second"));
    QVERIFY(QDir().mkpath(first) && QDir().mkpath(second));

    startSaving("/a.bin", QDir(first).filePath(QStringLiteral("a.bin")));
    QCOMPARE(waitForResult().status, Status::Completed);
    // The next run's control: only the settings file carries the folder over.
    m_finished.reset();
    m_browser = std::make_unique<WebBrowser>();
    // A spy is tied to one object, so the new control needs its own, and its count starts at zero.
    // That is why the next wait is for a first result and the one after it for a second. The
    // presenter stays the same, so its list of suggestions covers both controls.
    m_finished = std::make_unique<QSignalSpy>(m_browser.get(), &WebBrowser::downloadFinished);
    startSaving("/b.bin", QDir(second).filePath(QStringLiteral("b.bin")));
    QCOMPARE(waitForResult().status, Status::Completed);

    // The folder is the one thing kept, in this test's own settings.
    QVERIFY2(LastSaveFolder::settingsFile().startsWith(m_config->path() + u'/'),
             qPrintable(LastSaveFolder::settingsFile()));
    const QSettings stored(LastSaveFolder::settingsFile(), QSettings::IniFormat);
    // Comparing all the keys, not just looking up this one, makes the test fail as soon as
    // anything else about a download is written to the settings.
    QCOMPARE(stored.allKeys(), QStringList{QStringLiteral("lastSaveFolder")});
    QCOMPARE(stored.value(QStringLiteral("lastSaveFolder")).toString(), second);

    // A remembered folder that is gone is not offered.
    QVERIFY(QDir(second).removeRecursively());
    // The target is left over from the first save, so startSaving() also has to get past the
    // question about replacing it.
    startSaving("/a.bin", QDir(first).filePath(QStringLiteral("a.bin")));
    QCOMPARE(waitForResult(2).status, Status::Completed);
    // The second entry is "first", remembered from the first save. The third goes back to the
    // starting folder, since "second" is gone; it does not fall back to "first", because just one
    // folder is kept.
    QCOMPARE(m_presenter->saveFileSuggestions(),
             (QStringList{QDir(nothingRemembered).filePath(QStringLiteral("a.bin")),
                          QDir(first).filePath(QStringLiteral("b.bin")),
                          QDir(nothingRemembered).filePath(QStringLiteral("a.bin"))}));
}


// Supplies main() with an application object, so this file builds into a program of its own. The
// .moc include after it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(WebBrowserTest)
#include "tst_webbrowser.moc"
