// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/SilentResolver.h"
#include "tests/toolkit/DownloadRig.h"

#include "downloads/job/DownloadText.h"
#include "downloads/transport/HttpTransfer.h"

#include <QApplication>

#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The longest the event loop may be kept from running by a download.
constexpr qint64 kLongestGapMs = 50;
// Under AddressSanitizer every allocation unwinds the stack, and OpenSSL's
// reading of the certificate store at the start of a handshake alone takes
// seconds: the gaps are still measured and shown, but say nothing there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kGapsCount = false;
#else
constexpr bool kGapsCount = true;
#endif

bool withinLimit(double gapMs)
{
    return !kGapsCount || gapMs <= kLongestGapMs;
}
// Closing the program while a lookup hangs ends it within this.
constexpr qint64 kEndWithinMs = 1000;

// A 10 ms timer that keeps the longest time between two of its turns: how
// long the event loop was held up.
class LoopWatchdog final : public QObject
{
public:
    LoopWatchdog()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_clock.start();
        m_timer.start();
    }

    double longestGapMs()
    {
        tick();
        return double(m_longestNs) / 1e6;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longestNs = std::max(m_longestNs, now - m_lastNs);
        m_lastNs = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
};

// Which proxy a transfer asks for: none, set in the environment, so it goes
// straight to the name lookup; or the desktop's, whose lookup takes 8 s here.
void useDesktopProxy(bool desktop)
{
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "NO_PROXY"})
        qunsetenv(name);
    if (desktop)
        qunsetenv("no_proxy");
    else
        qputenv("no_proxy", "*");
}

} // namespace

// Downloads never hold up the event loop, in any phase, while the name server
// never answers and the desktop's proxy lookup takes 8 s; and a program closed
// during such a lookup ends at once. The process runs in namespaces of its own
// (SilentResolver) with a stand-in libproxy first on its library path.
class EventLoopGapsTest final : public QObject, private DownloadRig
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void transferLetGo_data();
    void transferLetGo();
    void downloadSaysItWentDirect_data();
    void downloadSaysItWentDirect();
    void programEndsPromptly_data();
    void programEndsPromptly();
    void cleanupTestCase();

private:
    void noteGap(double gapMs);

    double m_longestGapMs = 0;
    // Takes connections and never says a word: a TLS handshake there hangs.
    QTcpServer m_silentServer;
    quint16 m_silentPort = 0;
};

enum class LetGo { StallTimer, Abort, Discard, Destroy };

void EventLoopGapsTest::initTestCase()
{
    QVERIFY2(qEnvironmentVariable("LD_LIBRARY_PATH").contains(QStringLiteral("slow-libproxy")),
             "the stand-in libproxy is not first on the library path");
    QVERIFY(m_silentServer.listen(QHostAddress::LocalHost));
    m_silentPort = m_silentServer.serverPort();
}

void EventLoopGapsTest::noteGap(double gapMs)
{
    m_longestGapMs = std::max(m_longestGapMs, gapMs);
    qInfo("longest event-loop gap: %.1f ms", gapMs);
}

void EventLoopGapsTest::transferLetGo_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("desktop");     // the desktop's proxy is asked first
    QTest::addColumn<int>("proxyLimitMs"); // how long the desktop is given
    QTest::addColumn<LetGo>("letGo");
    QTest::addColumn<int>("atMs"); // when the test lets go; the stall timer's own time otherwise
    QTest::addColumn<bool>("wentDirectUnanswered");

    QTest::newRow("name lookup, given up by the stall timer at 2 s")
        << QStringLiteral("http://stall.hangs.example/file.bin") << false << 3000 << LetGo::StallTimer << 2000 << false;
    QTest::newRow("name lookup, aborted at 1 s")
        << QStringLiteral("http://abort.hangs.example/file.bin") << false << 3000 << LetGo::Abort << 1000 << false;
    QTest::newRow("name lookup, discarded by its owner at 1 s")
        << QStringLiteral("http://discard.hangs.example/file.bin") << false << 3000 << LetGo::Discard << 1000 << false;
    QTest::newRow("name lookup, destroyed at 1 s")
        << QStringLiteral("http://destroy.hangs.example/file.bin") << false << 3000 << LetGo::Destroy << 1000 << false;
    QTest::newRow("desktop proxy lookup, aborted at 1 s")
        << QStringLiteral("http://abort.proxy.example/file.bin") << true << 3000 << LetGo::Abort << 1000 << false;
    QTest::newRow("desktop proxy lookup, destroyed at 1 s")
        << QStringLiteral("http://destroy.proxy.example/file.bin") << true << 3000 << LetGo::Destroy << 1000 << false;
    QTest::newRow("desktop proxy too slow: direct after 1 s, then the name lookup, given up at 2 s")
        << QStringLiteral("http://late.proxy.example/file.bin") << true << 1000 << LetGo::StallTimer << 2000 << true;
    const QString silent = QStringLiteral("https://127.0.0.1:%1/file.bin").arg(m_silentPort);
    QTest::newRow("TLS handshake with a silent server, given up by the stall timer at 2 s")
        << silent << false << 3000 << LetGo::StallTimer << 2000 << false;
    QTest::newRow("TLS handshake with a silent server, aborted at 1 s")
        << silent << false << 3000 << LetGo::Abort << 1000 << false;
}

void EventLoopGapsTest::transferLetGo()
{
    QFETCH(QString, url);
    QFETCH(bool, desktop);
    QFETCH(int, proxyLimitMs);
    QFETCH(LetGo, letGo);
    QFETCH(int, atMs);
    QFETCH(bool, wentDirectUnanswered);

    useDesktopProxy(desktop);
    HttpTransfer::Settings settings;
    settings.proxyLookupLimit = std::chrono::milliseconds(proxyLimitMs);
    settings.stallTimeout = letGo == LetGo::StallTimer ? std::chrono::milliseconds(atMs) : 30s;

    LoopWatchdog watchdog;
    QElapsedTimer clock;
    clock.start();
    auto transfer = std::make_unique<HttpTransfer>(settings);
    QPointer<HttpTransfer> alive(transfer.get());
    transfer->get(QUrl(url));

    if (letGo == LetGo::StallTimer) {
        QTRY_VERIFY_WITH_TIMEOUT(transfer->isFinished(), 15000);
        // It hung until its own timer: the lookup never answered.
        QCOMPARE(transfer->failure().code, TransferFailure::Code::TimedOut);
        // Timers may fire a little early.
        QVERIFY(clock.elapsed() >= (atMs + (wentDirectUnanswered ? proxyLimitMs : 0)) * 9 / 10);
        QCOMPARE(transfer->failure().proxy, QString());
    } else {
        QTest::qWait(atMs);
        QVERIFY2(!transfer->isFinished(), "the lookup did not hang");
        switch (letGo) {
        case LetGo::Abort:
            transfer->abort();
            QCOMPARE(transfer->failure().code, TransferFailure::Code::Cancelled);
            break;
        case LetGo::Discard:
            HttpTransfer::discard(transfer, this);
            QTRY_VERIFY(!alive);
            break;
        case LetGo::Destroy:
            transfer.reset();
            break;
        case LetGo::StallTimer:
            break;
        }
    }
    QCOMPARE(alive && alive->wentDirectUnanswered(), wentDirectUnanswered);
    // Whatever was left to end after letting go shows too.
    QTest::qWait(1500);
    transfer.reset();
    QTest::qWait(200);

    const double gapMs = watchdog.longestGapMs();
    noteGap(gapMs);
    QVERIFY2(withinLimit(gapMs), qPrintable(QStringLiteral("the event loop waited %1 ms").arg(gapMs)));
}

void EventLoopGapsTest::downloadSaysItWentDirect_data()
{
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<bool>("saysSo");

    QTest::newRow("the desktop's proxy too slow: direct, and the receipt says so") << true << true;
    QTest::newRow("no proxy by the environment: nothing said") << false << false;
}

void EventLoopGapsTest::downloadSaysItWentDirect()
{
    QFETCH(bool, desktop);
    QFETCH(bool, saysSo);

    useDesktopProxy(desktop);
    setUpRig();
    const QByteArray body(300'000, 'r');
    m_server->route("/release.tar.gz", TestHttpServer::file(body));
    const QString target = m_dir->filePath(QStringLiteral("release.tar.gz"));

    LoopWatchdog watchdog;
    navigateSaving(m_server->url("/release.tar.gz"), target);
    const DownloadResult result = waitForResult();
    QCOMPARE(result.status, DownloadResult::Status::Completed);
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), body);
    const QString said = downloadText::proxySettingsTooSlow(HttpTransfer::Settings().proxyLookupLimit);
    QVERIFY2(result.receiptLine.endsWith(said) == saysSo, qPrintable(result.receiptLine));
    tearDownRig();

    const double gapMs = watchdog.longestGapMs();
    noteGap(gapMs);
    QVERIFY2(withinLimit(gapMs), qPrintable(QStringLiteral("the event loop waited %1 ms").arg(gapMs)));
}

void EventLoopGapsTest::programEndsPromptly_data()
{
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<bool>("byWindow"); // its window is closed; SIGTERM otherwise

    QTest::newRow("SIGTERM during the name lookup") << false << false;
    QTest::newRow("window closed during the name lookup") << false << true;
    QTest::newRow("SIGTERM during the desktop proxy lookup") << true << false;
    QTest::newRow("window closed during the desktop proxy lookup") << true << true;
}

void EventLoopGapsTest::programEndsPromptly()
{
    QFETCH(bool, desktop);
    QFETCH(bool, byWindow);

    useDesktopProxy(desktop);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QStringList arguments{QStringLiteral("http://child.hangs.example/file.bin"),
                          folder.filePath(QStringLiteral("file.bin"))};
    if (byWindow)
        arguments.append(QStringLiteral("1000"));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    qint64 closedAtMs = -1;
    qint64 endedAtMs = -1;
    QByteArray said;
    connect(&child, &QProcess::readyReadStandardOutput, this, [&] {
        said += child.readAllStandardOutput();
        if (closedAtMs < 0 && said.contains("closing"))
            closedAtMs = clock.elapsed();
    });
    connect(&child, &QProcess::finished, this, [&] { endedAtMs = clock.elapsed(); });
    clock.start();
    child.start(QStringLiteral(ORVEK_DOWNLOAD_CHILD), arguments);
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));

    if (!byWindow) {
        QTest::qWait(1000);
        QCOMPARE(child.state(), QProcess::Running);
        closedAtMs = clock.elapsed();
        ::kill(pid_t(child.processId()), SIGTERM);
    }
    QTRY_VERIFY_WITH_TIMEOUT(endedAtMs >= 0, 15000);
    QVERIFY2(closedAtMs >= 0, "the child never closed its window");
    if (byWindow) {
        // Its event loop must have been free to close the window when asked.
        const qint64 lateMs = said.mid(said.indexOf("closing ") + 8).trimmed().toLongLong();
        qInfo("its window closed %lld ms late", lateMs);
        QVERIFY2(withinLimit(double(lateMs)), qPrintable(QStringLiteral("its window closed %1 ms late").arg(lateMs)));
    }
    const qint64 tookMs = endedAtMs - closedAtMs;
    qInfo("ended %lld ms after being closed", tookMs);
    QVERIFY2(tookMs <= kEndWithinMs, qPrintable(QStringLiteral("it took %1 ms to end").arg(tookMs)));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), byWindow ? 0 : 128 + SIGTERM);
}

void EventLoopGapsTest::cleanupTestCase()
{
    qInfo("longest event-loop gap of all rows: %.1f ms", m_longestGapMs);
}

int main(int argc, char* argv[])
{
    // Before any thread exists: a user namespace cannot be entered later.
    const QString problem = enterSilentResolverNamespaces();
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "No namespaces with a silent name server: %s\n", qPrintable(problem));
        return 1;
    }
    QApplication app(argc, argv);
    EventLoopGapsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_eventloopgaps.moc"
