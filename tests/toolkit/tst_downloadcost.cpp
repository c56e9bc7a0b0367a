// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloadRig.h"
#include "tests/support/TestHttpServer.h"

#include "downloads/job/DownloadJob.h"
#include "downloads/job/NavigationProbe.h"
#include "toolkit/DownloadProgressWindow.h"
#include "toolkit/WebBrowser.h"

#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Ending = TestHttpServer::Response::Ending;

namespace {

// Measures what the process still spends once a transfer has ended. A row starts a response that
// never finishes, ends it in one of four ways, waits until the server sees the connection closed,
// and then compares two readings taken two seconds apart. costSoFar() gives running totals, so
// only the difference between two Cost values means anything. The server, browser and presenter
// come from the DownloadRig base, which init() and cleanup() set up and tear down around each row.
struct Cost
{
    // User and system time of the whole process since it started, not of one transfer.
    qint64 cpuMs = 0;
    // Stays 0 where /proc/self/statm cannot be opened.
    qint64 residentBytes = 0;
};

Cost costSoFar()
{
    Cost cost;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Seconds and microseconds are summed apart and then joined: 1 s 250,000 µs of user time and 0
    // s 900,000 µs of system time give 1000 + 1150 = 2150 ms.
    cost.cpuMs = (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000
                 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (statm.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = statm.readAll().split(' ');
        // The second field is the resident size in pages: 5000 pages of 4096 bytes are 20,480,000
        // bytes. value(1) gives an empty array, and so 0, if the field is absent.
        cost.residentBytes = fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
    }
    return cost;
}

} // namespace

// A transfer that has ended (timed out, cancelled, or read up to its limit)
// costs nothing afterwards: the connection is closed, so the server cannot
// send into it, and the process's CPU time and memory stay flat while the
// server goes on trying.
class DownloadCostTest final : public QObject, private DownloadRig
{
    Q_OBJECT

public:
    // How the transfer is brought to its end; the switch in endedTransferCostsNothing() has one
    // case for each.
    enum class End { TimedOut, ReplacedByAnotherNavigation, DownloadCancelled, PageReadLimit };
    Q_ENUM(End)

private Q_SLOTS:
    void init() { setUpRig(); }
    void cleanup() { tearDownRig(); }

    void endedTransferCostsNothing_data();
    void endedTransferCostsNothing();
};

void DownloadCostTest::endedTransferCostsNothing_data()
{
    // The server's Ending value travels as an int and is cast back in the test.
    QTest::addColumn<int>("ending");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<End>("end");

    const int endlessHeader = static_cast<int>(Ending::EndlessHeaderLine);
    const int endlessBody = static_cast<int>(Ending::EndlessBody);
    QTest::newRow("header line that never ends, timed out") << endlessHeader << QByteArray() << End::TimedOut;
    QTest::newRow("header line that never ends, navigated away")
        << endlessHeader << QByteArray() << End::ReplacedByAnotherNavigation;
    QTest::newRow("download that never ends, cancelled")
        << endlessBody << QByteArray("application/octet-stream") << End::DownloadCancelled;
    QTest::newRow("page out of sight that never ends") << endlessBody << QByteArray("text/html") << End::PageReadLimit;
}

// The switch brings the transfer to its end and the shared part after it does the measuring, so a
// new End value needs a row and a case that returns only when the end has been reached.
void DownloadCostTest::endedTransferCostsNothing()
{
    QFETCH(int, ending);
    QFETCH(QByteArray, contentType);
    QFETCH(End, end);

    TestHttpServer::Response endless = TestHttpServer::file(QByteArray(), contentType);
    endless.ending = static_cast<Ending>(ending);
    // Without a Content-Length the client has no announced size at which to stop by itself.
    endless.sendContentLength = false;
    m_server->route("/endless", endless);
    m_server->route("/page", TestHttpServer::file("<p>hi</p>", "text/html"));
    m_browser->setTransferTimeout(300ms);
    QSignalSpy navigated(m_browser.get(), &WebBrowser::navigated);

    switch (end) {
    case End::TimedOut:
        m_browser->Navigate(m_server->url("/endless").toString());
        QTRY_COMPARE_WITH_TIMEOUT(navigated.count(), 1, kWaitMs);
        QCOMPARE(navigated.at(0).at(0).value<WebBrowser::Navigation>(), WebBrowser::Navigation::Failed);
        QVERIFY2(m_presenter->messages().value(0).text.contains(QStringLiteral("timed out")),
                 qPrintable(m_presenter->messages().value(0).text));
        break;
    case End::ReplacedByAnotherNavigation:
        m_browser->Navigate(m_server->url("/endless").toString());
        // The first transfer must be under way before the second navigation, or there would be
        // nothing to replace.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections("/endless"), 1, kWaitMs);
        m_browser->Navigate(m_server->url("/page").toString());
        // One signal for two navigations: the replaced one does not report an outcome of its own.
        QTRY_COMPARE_WITH_TIMEOUT(navigated.count(), 1, kWaitMs);
        break;
    case End::DownloadCancelled: {
        startSaving("/endless", m_dir->filePath(QStringLiteral("endless.bin")));
        // Cancels only after more than 2 MiB have arrived, so the transfer is in full flow when it
        // is stopped.
        QTRY_VERIFY_WITH_TIMEOUT(m_browser->activeDownloads().value(0)->bytesReceived() > 2 * 1024 * 1024, kWaitMs);
        auto* window = m_browser->findChild<DownloadProgressWindow*>(QStringLiteral("DownloadProgressWindow"));
        QVERIFY(window);
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QCOMPARE(waitForResult().status, DownloadResult::Status::Cancelled);
        break;
    }
    case End::PageReadLimit:
        m_browser->Navigate(m_server->url("/endless").toString());
        QTRY_COMPARE_WITH_TIMEOUT(navigated.count(), 1, kWaitMs);
        // Reaching the read limit counts as a page, not as a failure.
        QCOMPARE(navigated.at(0).at(0).value<WebBrowser::Navigation>(), WebBrowser::Navigation::Page);
        break;
    }

    // The control has let go: the server sees the connection closed.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections("/endless"), 0, kWaitMs);
    // The readings start only after the connection count has dropped to 0, because until then
    // bytes may still be sent.
    const qint64 sentBefore = m_server->bodyBytesSent("/endless");
    const Cost before = costSoFar();
    // qWait() keeps the event loop running, so a transfer that was still alive would go on reading
    // and show up. A plain sleep would hide it.
    QTest::qWait(2000);
    const Cost after = costSoFar();

    const qint64 cpuMs = after.cpuMs - before.cpuMs;
    const qint64 grownBytes = after.residentBytes - before.residentBytes;
    qInfo("over 2 s after the end: %lld ms CPU, %lld bytes more resident", cpuMs, grownBytes);
    // A transfer still being read costs a whole core and grows by the data.
    QVERIFY2(cpuMs < 250, qPrintable(QStringLiteral("%1 ms of CPU").arg(cpuMs)));
    QVERIFY2(grownBytes < 1024 * 1024, qPrintable(QStringLiteral("%1 bytes more resident").arg(grownBytes)));
    QCOMPARE(m_server->bodyBytesSent("/endless"), sentBefore);
    QCOMPARE(m_server->openConnections("/endless"), 0);
    // Shows that the page was not dropped early: the server had sent at least the limit by then.
    if (end == End::PageReadLimit)
        QVERIFY(sentBefore >= NavigationProbe::kDefaultPageReadLimit);
}

QTEST_MAIN(DownloadCostTest)
#include "tst_downloadcost.moc"
