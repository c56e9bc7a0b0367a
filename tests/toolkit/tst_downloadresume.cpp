// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloadRig.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestHttpServer.h"

#include "downloads/job/DownloadJob.h"
#include "downloads/job/DownloadText.h"
#include "toolkit/DownloadProgressWindow.h"
#include "toolkit/WebBrowser.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <sys/file.h>

using namespace std::chrono_literals;
using Ending = TestHttpServer::Response::Ending;
using Response = TestHttpServer::Response;
using Status = DownloadResult::Status;
using testFiles::contentsOf;
using testFiles::pattern;
using testHttp::rangeOf;
using testHttp::resumable;
using testHttp::statusPage;

namespace {

// 1 MiB, 1048576 bytes. The window counts in thousands, so the sizes spelled out in the expected
// messages follow from these constants: change either one and texts such as "307.2 kB" or
// "1048576" must change with it.
constexpr qint64 kSize = 1024 * 1024;
// 307200 bytes, shown as "307.2 kB". The offset at which a resumed request has to start after the
// usual drop.
constexpr qint64 kCut = 300 * 1024;

const QByteArray& body()
{
    // Built once and shared, so the rows and the checks compare against the same bytes and the
    // returned reference stays valid between calls.
    static const QByteArray bytes = pattern(kSize);
    return bytes;
}

// The same length, other bytes: a file that changed on the server.
const QByteArray& changedBody()
{
    // Flipping the bits of each byte makes it differ from body() at every offset while the length
    // stays equal. A size check cannot tell the two apart, but a file spliced from both fails the
    // content comparison.
    static const QByteArray bytes = [] {
        QByteArray changed = pattern(kSize);
        for (char& c : changed)
            c = static_cast<char>(~c);
        return changed;
    }();
    return bytes;
}

Response dropping(Response r, qint64 at = kCut)
{
    return testHttp::droppedAt(std::move(r), at);
}

// A hand-built 206. The header text and the offset the bytes really start at are separate
// arguments, so a row can make the two disagree or state a wrong total. The bytes are fixed here,
// whatever range the request asks for.
Response partial(const QByteArray& contentRange, qint64 from, const QByteArray& of = body())
{
    Response r = TestHttpServer::file(of.mid(from));
    r.status = 206;
    r.reason = "Partial Content";
    r.contentRange = contentRange;
    return r;
}

QByteArray ifRangeOf(const QByteArray& head)
{
    return testHttp::fieldOf(head, "If-Range");
}

// A login page, as a captive portal sends one in place of whatever was asked for.
Response loginPage()
{
    return TestHttpServer::file("<html><body><form>Sign in to continue</form></body></html>",
                                "text/html; charset=utf-8");
}

// The target is given as a full encoded URL, so it can lead to another server on another port and
// keep its query.
Response redirectTo(const QUrl& url)
{
    Response r;
    r.status = 302;
    r.reason = "Found";
    r.addHeader("Location", url.toEncoded());
    return r;
}

// What the user does once the transfer has broken. brokenTransfer branches on it, and it also
// decides how long the retry delay is.
enum class User { Waits, PressesRetry, CancelsWhileWaiting };

// A body sent slowly enough to press Pause part-way: 8 kB every 10 ms.
Response trickling(Response r)
{
    r.ending = Ending::Drip;
    r.dripBytes = 8 * 1024;
    r.dripIntervalMs = 10;
    return r;
}

} // namespace

// Lets a whole list of responses be stored in a test data column and fetched again by QFETCH.
Q_DECLARE_METATYPE(QList<Response>)

// A transfer that breaks is tried again: resumed from the .part when the
// server proves the file is the same, started over when it does not. Each row
// states what the server sent in all, the file on disk afterwards and what
// the window said.
class DownloadResumeTest final : public QObject, private DownloadRig
{
    Q_OBJECT

public:
    Q_ENUM(User)
    enum class PausedWhile { Receiving, WaitingToRetry, Rehashing };
    Q_ENUM(PausedWhile)
    enum class Then { Resumes, Cancels, KeptAtQuit };
    Q_ENUM(Then)

private Q_SLOTS:
    // QTest calls init and cleanup around each data row, not once per test function, so a row does
    // not run on the rig of the one before.
    void init() { setUpRig(); }
    void cleanup() { tearDownRig(); }

    void brokenTransfer_data();
    void brokenTransfer();
    void pauseAndResume_data();
    void pauseAndResume();
};

void DownloadResumeTest::brokenTransfer_data()
{
    QTest::addColumn<QList<Response>>("responses"); // one per request, the last repeating
    QTest::addColumn<int>("retries");               // automatic retries allowed
    QTest::addColumn<User>("user");
    QTest::addColumn<QByteArrayList>("ranges"); // the Range header of each request ("" for none)
    QTest::addColumn<QByteArray>("ifRange");    // of the first resumed request
    QTest::addColumn<qint64>("bytesSent");      // body bytes the server wrote in all
    QTest::addColumn<QByteArray>("fileAfter");  // empty: no file at all
    QTest::addColumn<QString>("wordsSeen");     // in the window along the way

    const QByteArray resumeAt = "bytes=" + QByteArray::number(kCut) + '-';
    const QString lost = QStringLiteral("Connection lost at 307.2 kB; trying again in 1 s (attempt 2 of 6)");
    const QByteArray rest =
        "bytes " + QByteArray::number(kCut) + '-' + QByteArray::number(kSize - 1) + '/' + QByteArray::number(kSize);
    Response dated = resumable(body(), QByteArray());
    dated.addHeader("Last-Modified", "Tue, 15 Nov 1994 12:45:26 GMT");

    QTest::newRow("drop, then the range is honoured")
        << QList<Response>{dropping(resumable(body())), resumable(body())} << 5 << User::Waits
        << QByteArrayList{"", resumeAt} << QByteArray("\"v1\"") << kSize << body() << lost;

    QTest::newRow("drop, then 200 ignoring the range")
        << QList<Response>{dropping(resumable(body())), TestHttpServer::file(body())} << 5 << User::Waits
        << QByteArrayList{"", resumeAt} << QByteArray("\"v1\"") << kCut + kSize << body() << lost;

    QTest::newRow("drop, then a changed ETag")
        << QList<Response>{dropping(resumable(body())), resumable(changedBody(), "\"v2\"")} << 5 << User::Waits
        << QByteArrayList{"", resumeAt} << QByteArray("\"v1\"") << kCut + kSize << changedBody() << lost;

    const QByteArray wrongStart = "bytes 1000-" + QByteArray::number(kSize - 1) + '/' + QByteArray::number(kSize);
    QTest::newRow("Content-Range starts elsewhere")
        << QList<Response>{dropping(resumable(body())), partial(wrongStart, 1000), resumable(body())} << 5
        << User::Waits << QByteArrayList{"", resumeAt, ""} << QByteArray("\"v1\"") << kCut + (kSize - 1000) + kSize
        << body() << lost;

    const QByteArray otherTotal =
        "bytes " + QByteArray::number(kCut) + '-' + QByteArray::number(kSize - 1) + '/' + QByteArray::number(kSize + 1);
    QTest::newRow("Content-Range names another total")
        << QList<Response>{dropping(resumable(body())), partial(otherTotal, kCut), resumable(body())} << 5
        << User::Waits << QByteArrayList{"", resumeAt, ""} << QByteArray("\"v1\"") << kCut + (kSize - kCut) + kSize
        << body() << lost;

    // A server (or a cache before it) that sends a range whatever If-Range says.
    Response otherVersion = partial(rest, kCut, changedBody());
    otherVersion.addHeader("ETag", "\"v2\"");
    QTest::newRow("drop, then a 206 of another version")
        << QList<Response>{dropping(resumable(body())), otherVersion, resumable(changedBody(), "\"v2\"")} << 5
        << User::Waits << QByteArrayList{"", resumeAt, ""} << QByteArray("\"v1\"") << 2 * kSize << changedBody()
        << lost;

    Response otherDate = partial(rest, kCut, changedBody());
    otherDate.addHeader("Last-Modified", "Wed, 16 Nov 1994 08:00:00 GMT");
    Response redated = resumable(changedBody(), QByteArray());
    redated.addHeader("Last-Modified", "Wed, 16 Nov 1994 08:00:00 GMT");
    QTest::newRow("drop, then a 206 of another date")
        << QList<Response>{dropping(dated), otherDate, redated} << 5 << User::Waits << QByteArrayList{"", resumeAt, ""}
        << QByteArray("Tue, 15 Nov 1994 12:45:26 GMT") << 2 * kSize << changedBody() << lost;

    QTest::newRow("drop, then 200 of another size")
        << QList<Response>{dropping(resumable(body())), TestHttpServer::file(pattern(kSize + 1000)), resumable(body())}
        << 5 << User::Waits << QByteArrayList{"", resumeAt, resumeAt} << QByteArray("\"v1\"") << 2 * kSize + 1000
        << body()
        << QStringLiteral("The server sent a file of 1049576 bytes instead of 1048576 at 307.2 kB; trying again in 1 s "
                          "(attempt 3 of 6)");

    QTest::newRow("drop, then 416") << QList<Response>{dropping(resumable(body())),
                                                       statusPage(416, "Range Not Satisfiable"), resumable(body())}
                                    << 5 << User::Waits << QByteArrayList{"", resumeAt, ""} << QByteArray("\"v1\"")
                                    << kCut + 12 + kSize << body() << lost;

    QTest::newRow("no validator at all") << QList<Response>{dropping(resumable(body(), QByteArray())),
                                                            resumable(body(), QByteArray())}
                                         << 5 << User::Waits << QByteArrayList{"", ""} << QByteArray() << kCut + kSize
                                         << body() << lost;

    QTest::newRow("a weak ETag is no validator")
        << QList<Response>{dropping(resumable(body(), "W/\"v1\"")), resumable(body(), "W/\"v1\"")} << 5 << User::Waits
        << QByteArrayList{"", ""} << QByteArray() << kCut + kSize << body() << lost;

    QTest::newRow("Last-Modified when there is no ETag")
        << QList<Response>{dropping(dated), dated} << 5 << User::Waits << QByteArrayList{"", resumeAt}
        << QByteArray("Tue, 15 Nov 1994 12:45:26 GMT") << kSize << body() << lost;

    Response unavailable = statusPage(503, "Service Unavailable");
    unavailable.addHeader("Retry-After", "2");
    QTest::newRow("503 with Retry-After: 2")
        << QList<Response>{dropping(resumable(body())), unavailable, resumable(body())} << 5 << User::Waits
        << QByteArrayList{"", resumeAt, resumeAt} << QByteArray("\"v1\"") << kSize + 12 << body()
        << QStringLiteral("The server answered \"503 Service Unavailable\" at 307.2 kB; trying again in 2 s "
                          "(attempt 3 of 6)");

    // A body that goes on past the end of the file: what came of it is not
    // kept, and the retry asks again from where that answer began.
    Response restRunsOn = partial(rest, kCut, body() + changedBody());
    restRunsOn.addHeader("ETag", "\"v1\"");
    restRunsOn.chunked = true;
    QTest::newRow("drop, then a 206 whose chunked body runs past the end")
        << QList<Response>{dropping(resumable(body())), restRunsOn, resumable(body())} << 5 << User::Waits
        << QByteArrayList{"", resumeAt, resumeAt} << QByteArray("\"v1\"") << kCut + (2 * kSize - kCut) + (kSize - kCut)
        << body()
        << QStringLiteral("The server sent more than the 1.0 MB announced at 307.2 kB; trying again in 1 s (attempt "
                          "3 of 6)");
    Response wholeRunsOn = TestHttpServer::file(body() + changedBody());
    wholeRunsOn.addHeader("ETag", "\"v1\"");
    wholeRunsOn.chunked = true;
    QTest::newRow("drop, then 200 ignoring the range, running past the end")
        << QList<Response>{dropping(resumable(body())), wholeRunsOn, resumable(body())} << 5 << User::Waits
        << QByteArrayList{"", resumeAt, ""} << QByteArray("\"v1\"") << kCut + 2 * kSize + kSize << body()
        << QStringLiteral("The server sent more than the 1.0 MB announced at 0 bytes; trying again in 1 s (attempt 3 "
                          "of 6)");

    // The rest came, but not the end of its chunked body: nothing is left to
    // ask a range for, so the file is asked for whole.
    Response restButTheEnd = dropping(resumable(body()), kSize - kCut);
    restButTheEnd.chunked = true;
    QTest::newRow("drop after the last byte, before the end of the body")
        << QList<Response>{dropping(resumable(body())), restButTheEnd, resumable(body())} << 5 << User::Waits
        << QByteArrayList{"", resumeAt, ""} << QByteArray("\"v1\"") << 2 * kSize << body()
        << QStringLiteral("Connection lost at 1.0 MB; trying again in 1 s (attempt 3 of 6)");

    // A resume that is redirected asks for the whole file where it leads, and
    // keeps the .part until that proves to be the file.
    QTest::newRow("drop, then the file moved")
        << QList<Response>{dropping(resumable(body())), redirectTo(QUrl(QStringLiteral("/moved")))} << 5 << User::Waits
        << QByteArrayList{"", resumeAt, ""} << QByteArray("\"v1\"") << kCut << body() << lost;

    Response stalling = resumable(body());
    stalling.ending = Ending::Stall;
    stalling.cutAt = kCut;
    QTest::newRow("a stall with no bytes")
        << QList<Response>{stalling, resumable(body())} << 5 << User::Waits << QByteArrayList{"", resumeAt}
        << QByteArray("\"v1\"") << kSize << body()
        << QStringLiteral("The server stopped sending at 307.2 kB; trying again in 1 s (attempt 2 of 6)");

    // Every answer brings 100 kB more, then drops; the sixth drop is past the
    // last automatic retry.
    QList<Response> drops;
    for (int i = 0; i < 6; ++i)
        drops.append(dropping(resumable(body()), i == 0 ? 100 * 1024 : 100 * 1024));
    drops.append(resumable(body()));
    QByteArrayList dropRanges{""};
    for (int i = 1; i <= 6; ++i)
        dropRanges.append("bytes=" + QByteArray::number(i * 100 * 1024) + '-');
    QTest::newRow("five drops in a row, then Retry")
        << drops << 5 << User::PressesRetry << dropRanges << QByteArray("\"v1\"") << kSize << body()
        << QStringLiteral("Connection lost at 614.4 kB; gave up after 6 attempts.");

    // A captive portal that shows its login page past the automatic retries;
    // once the user has signed in, Retry resumes the .part kept all along.
    QList<Response> portal{dropping(resumable(body()), 600 * 1024)};
    for (int i = 0; i < 5; ++i)
        portal.append(loginPage());
    portal.append(resumable(body()));
    QByteArrayList portalRanges{""};
    for (int i = 1; i <= 6; ++i)
        portalRanges.append("bytes=" + QByteArray::number(600 * 1024) + '-');
    QTest::newRow("login pages past the last retry, then Retry")
        << portal << 5 << User::PressesRetry << portalRanges << QByteArray("\"v1\"")
        << kSize + 5 * loginPage().body.size() << body()
        << QStringLiteral("The server sent a web page (text/html) instead of the file at 614.4 kB; gave up after 6 "
                          "attempts.");

    // The same portal, redirecting to its login page: each retry asks for the
    // rest, then for the whole file where the redirect leads.
    QList<Response> redirecting{dropping(resumable(body()), 600 * 1024)};
    for (int i = 0; i < 10; ++i)
        redirecting.append(redirectTo(QUrl(QStringLiteral("/login"))));
    redirecting.append(resumable(body()));
    QByteArrayList redirectedRanges{""};
    for (int i = 1; i <= 5; ++i)
        redirectedRanges += QByteArrayList{"bytes=" + QByteArray::number(600 * 1024) + '-', ""};
    redirectedRanges.append("bytes=" + QByteArray::number(600 * 1024) + '-');
    QTest::newRow("redirects to a login page past the last retry, then Retry")
        << redirecting << 5 << User::PressesRetry << redirectedRanges << QByteArray("\"v1\"") << kSize << body()
        << QStringLiteral("The server sent a web page (text/html) instead of the file at 614.4 kB; gave up after 6 "
                          "attempts.");

    QTest::newRow("cancel while waiting for a retry")
        << QList<Response>{dropping(resumable(body())), resumable(body())} << 5 << User::CancelsWhileWaiting
        << QByteArrayList{""} << QByteArray() << kCut << QByteArray() << lost;
}

void DownloadResumeTest::brokenTransfer()
{
    QFETCH(QList<Response>, responses);
    QFETCH(int, retries);
    QFETCH(User, user);
    QFETCH(QByteArrayList, ranges);
    QFETCH(QByteArray, ifRange);
    QFETCH(qint64, bytesSent);
    QFETCH(QByteArray, fileAfter);
    QFETCH(QString, wordsSeen);

    // Milliseconds instead of seconds; the words still name the waits the
    // settings give (1 ms shows as 1 s, the shortest said), and Retry-After
    // is honoured as sent.
    const std::chrono::milliseconds wait = user == User::CancelsWhileWaiting ? 300ms : 1ms;
    RetryPolicy policy;
    policy.delays = QList<std::chrono::milliseconds>(retries, wait);
    policy.retryAfterCap = 3s;
    m_browser->setRetryPolicy(policy);
    m_browser->setTransferTimeout(300ms);
    m_server->routeSequence("/file.bin", responses);
    // Where the rows' redirects lead.
    m_server->route("/login", loginPage());
    m_server->route("/moved", resumable(body()));

    QStringList words;
    qint64 mostReceived = 0;
    connect(m_browser.get(), &WebBrowser::downloadStarted, this, [&words, &mostReceived](DownloadJob* job) {
        connect(job, &DownloadJob::statusChanged, job, [&words](const QString& text) { words.append(text); });
        connect(job, &DownloadJob::progress, job,
                [&mostReceived](qint64 received, qint64) { mostReceived = std::max(mostReceived, received); });
    });
    const QString target = m_dir->filePath(QStringLiteral("file.bin"));
    startSaving("/file.bin", target);
    auto* window = m_browser->findChild<DownloadProgressWindow*>(QStringLiteral("DownloadProgressWindow"));
    QVERIFY(window);

    if (user == User::CancelsWhileWaiting) {
        QTRY_VERIFY_WITH_TIMEOUT(words.contains(wordsSeen), kWaitMs);
        QCOMPARE(m_browser->activeDownloads().value(0)->state(), DownloadJob::State::WaitingToRetry);
        // Nothing flows while the wait runs: no rate to show.
        QVERIFY(!window->findChild<QLabel*>(QStringLiteral("rateLabel"))->isVisible());
        QVERIFY(!window->findChild<QLabel*>(QStringLiteral("timeLeftLabel"))->isVisible());
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QCOMPARE(waitForResult().status, Status::Cancelled);
        QVERIFY(!QFile::exists(DownloadJob::partPathFor(target)));
        // Past the moment the retry would have gone out.
        QTest::qWait(500);
    } else if (user == User::PressesRetry) {
        auto* retry = window->findChild<QPushButton*>(QStringLiteral("retryButton"));
        QTRY_VERIFY_WITH_TIMEOUT(retry->isVisible(), kWaitMs);
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("statusLabel"))->text(), wordsSeen);
        QCOMPARE(window->windowTitle(), QStringLiteral("Download failed: file.bin"));
        QVERIFY(!window->findChild<QLabel*>(QStringLiteral("rateLabel"))->isVisible());
        // Waiting for the user keeps the bytes so far.
        QCOMPARE(QFileInfo(DownloadJob::partPathFor(target)).size(), qint64(600 * 1024));
        QTest::mouseClick(retry, Qt::LeftButton);
        QCOMPARE(waitForResult().status, Status::Completed);
    } else {
        QCOMPARE(waitForResult().status, Status::Completed);
    }

    QVERIFY2(words.contains(wordsSeen), qPrintable(words.join(u'\n')));
    // Whatever the answers, the .part never held more than the file.
    QVERIFY2(mostReceived <= kSize, qPrintable(QString::number(mostReceived)));
    QCOMPARE(m_server->requestCount("/file.bin"), ranges.size());
    const QList<QByteArray> heads = m_server->requestHeads("/file.bin");
    QByteArrayList rangesSent;
    for (const QByteArray& head : heads)
        rangesSent.append(rangeOf(head));
    QCOMPARE(rangesSent, ranges);
    if (ranges.size() > 1 && !ranges.at(1).isEmpty())
        QCOMPARE(ifRangeOf(heads.at(1)), ifRange);
    QCOMPARE(m_server->bodyBytesSent("/file.bin"), bytesSent);
    if (fileAfter.isEmpty()) {
        QVERIFY(!QFile::exists(target));
    } else {
        // Whole, and one copy: a splice of two would differ somewhere.
        QCOMPARE(contentsOf(target), fileAfter);
        const DownloadResult result = m_finished->at(0).at(0).value<DownloadResult>();
        QCOMPARE(result.sha256,
                 QString::fromLatin1(QCryptographicHash::hash(fileAfter, QCryptographicHash::Sha256).toHex()));
    }
    QVERIFY(!QFile::exists(DownloadJob::partPathFor(target)));
    QCOMPARE(m_presenter->messages().size(), 0);
}

void DownloadResumeTest::pauseAndResume_data()
{
    QTest::addColumn<QList<Response>>("responses"); // one per request, the last repeating
    QTest::addColumn<PausedWhile>("pausedWhile");
    QTest::addColumn<Then>("then");
    QTest::addColumn<bool>("fromThePart");     // Resume asks for the rest of what the .part holds
    QTest::addColumn<QByteArray>("fileAfter"); // empty: no file at all

    QTest::newRow("ETag: the rest is asked for") << QList<Response>{trickling(resumable(body())), resumable(body())}
                                                 << PausedWhile::Receiving << Then::Resumes << true << body();
    QTest::newRow("no validator: started over")
        << QList<Response>{trickling(resumable(body(), QByteArray())), resumable(body(), QByteArray())}
        << PausedWhile::Receiving << Then::Resumes << false << body();
    // If-Range names the version paused: another one comes whole, never spliced on.
    QTest::newRow("changed on the server while paused")
        << QList<Response>{trickling(resumable(body())), resumable(changedBody(), "\"v2\"")} << PausedWhile::Receiving
        << Then::Resumes << true << changedBody();
    QTest::newRow("while a retry waits") << QList<Response>{dropping(resumable(body())), resumable(body())}
                                         << PausedWhile::WaitingToRetry << Then::Resumes << true << body();
    QTest::newRow("while the .part is read back") << QList<Response>{dropping(resumable(body())), resumable(body())}
                                                  << PausedWhile::Rehashing << Then::Resumes << true << body();
    QTest::newRow("Cancel while paused") << QList<Response>{trickling(resumable(body()))} << PausedWhile::Receiving
                                         << Then::Cancels << false << QByteArray();
    QTest::newRow("quit while paused, kept") << QList<Response>{trickling(resumable(body()))} << PausedWhile::Receiving
                                             << Then::KeptAtQuit << false << QByteArray();
}

// Pause closes the connection and keeps the .part; Resume goes on by the
// rules a retry follows.
void DownloadResumeTest::pauseAndResume()
{
    QFETCH(QList<Response>, responses);
    QFETCH(PausedWhile, pausedWhile);
    QFETCH(Then, then);
    QFETCH(bool, fromThePart);
    QFETCH(QByteArray, fileAfter);

    RetryPolicy policy = m_browser->retryPolicy();
    policy.delays = {1s};
    m_browser->setRetryPolicy(policy);
    m_server->routeSequence("/file.bin", responses);
    const QString target = m_dir->filePath(QStringLiteral("file.bin"));
    const QString part = DownloadJob::partPathFor(target);
    startSaving("/file.bin", target);
    DownloadJob* job = m_browser->activeDownloads().value(0);
    auto* window = m_browser->findChild<DownloadProgressWindow*>(QStringLiteral("DownloadProgressWindow"));
    QVERIFY(job && window);
    auto* pause = window->findChild<QPushButton*>(QStringLiteral("pauseButton"));
    auto* status = window->findChild<QLabel*>(QStringLiteral("statusLabel"));
    QVERIFY(pause && status);
    QCOMPARE(pause->text(), QStringLiteral("Pause"));

    if (pausedWhile == PausedWhile::Rehashing) {
        // Pressed from the event loop as soon as the retry has begun reading
        // the .part back, before the hash of it comes.
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(
            job, &DownloadJob::statusChanged, pause,
            [job, pause, once] {
                if (job->state() != DownloadJob::State::Rehashing)
                    return;
                QObject::disconnect(*once);
                QTest::mouseClick(pause, Qt::LeftButton);
            },
            Qt::QueuedConnection);
        QTRY_COMPARE_WITH_TIMEOUT(job->state(), DownloadJob::State::Paused, kWaitMs);
    } else {
        if (pausedWhile == PausedWhile::Receiving)
            QTRY_VERIFY_WITH_TIMEOUT(job->bytesReceived() >= 128 * 1024, kWaitMs);
        else
            QTRY_COMPARE_WITH_TIMEOUT(job->state(), DownloadJob::State::WaitingToRetry, kWaitMs);
        QTest::mouseClick(pause, Qt::LeftButton);
        QCOMPARE(job->state(), DownloadJob::State::Paused);
    }
    const qint64 kept = job->bytesReceived();
    QVERIFY2(kept > 0 && kept < kSize, qPrintable(QString::number(kept)));
    QCOMPARE(pause->text(), QStringLiteral("Resume"));
    QCOMPARE(status->text(), QStringLiteral("Paused at %1.").arg(downloadText::byteSize(kept)));

    // The server sees the connection closed, and then nothing at all: no
    // byte, no new request.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections("/file.bin"), 0, kWaitMs);
    const qint64 sentBefore = m_server->bodyBytesSent("/file.bin");
    const int requestsBefore = m_server->requestCount("/file.bin");
    // Little more than the .part holds was sent: a few pieces on their way
    // when Pause was pressed, not the body going on into buffers.
    QVERIFY2(sentBefore - kept < 256 * 1024, qPrintable(QStringLiteral("%1 sent, %2 kept").arg(sentBefore).arg(kept)));
    QTest::qWait(3000);
    QCOMPARE(m_server->bodyBytesSent("/file.bin"), sentBefore);
    QCOMPARE(m_server->requestCount("/file.bin"), requestsBefore);
    QCOMPARE(job->state(), DownloadJob::State::Paused);
    QCOMPARE(QFileInfo(part).size(), kept);

    if (then == Then::Cancels) {
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QCOMPARE(waitForResult().status, Status::Cancelled);
        QCOMPARE(m_server->requestCount("/file.bin"), requestsBefore);
    } else if (then == Then::KeptAtQuit) {
        m_browser->keepAllDownloads();
        QCOMPARE(waitForResult().status, Status::Kept);
        QCOMPARE(m_server->requestCount("/file.bin"), requestsBefore);
        QCOMPARE(contentsOf(part), body().left(kept));
        QFile released(part);
        QVERIFY(released.open(QIODevice::ReadOnly));
        QCOMPARE(::flock(released.handle(), LOCK_EX | LOCK_NB), 0);
    } else {
        QTest::mouseClick(pause, Qt::LeftButton);
        QCOMPARE(pause->text(), QStringLiteral("Pause"));
        QCOMPARE(status->text(), QStringLiteral("Resuming…"));
        QCOMPARE(waitForResult().status, Status::Completed);
        QCOMPARE(m_server->requestCount("/file.bin"), requestsBefore + 1);
        const QByteArray resumed = m_server->requestHeads("/file.bin").constLast();
        QCOMPARE(rangeOf(resumed), fromThePart ? "bytes=" + QByteArray::number(kept) + '-' : QByteArray());
        QCOMPARE(ifRangeOf(resumed), fromThePart ? QByteArray("\"v1\"") : QByteArray());
        // Only the rest, when the server sent a range; the whole file otherwise.
        const bool spliced = fromThePart && fileAfter == body();
        QCOMPARE(m_server->bodyBytesSent("/file.bin") - sentBefore, spliced ? kSize - kept : kSize);
    }

    if (fileAfter.isEmpty()) {
        QVERIFY(!QFile::exists(target));
    } else {
        QCOMPARE(contentsOf(target), fileAfter);
        QCOMPARE(m_finished->at(0).at(0).value<DownloadResult>().sha256,
                 QString::fromLatin1(QCryptographicHash::hash(fileAfter, QCryptographicHash::Sha256).toHex()));
    }
    QCOMPARE(QFile::exists(part), then == Then::KeptAtQuit);
    QCOMPARE(m_presenter->messages().size(), 0);
}

QTEST_MAIN(DownloadResumeTest)
#include "tst_downloadresume.moc"
