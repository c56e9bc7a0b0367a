// SPDX-License-Identifier: GPL-3.0-or-later
// A pinned 200 MB file over loopback through the download control, from the
// click on the address to the file under its final name, two ways side by
// side in one run: whole from the mirror, which stays up, and from the
// catalogue's host, which dies at 30 % (it drops the connection and takes no
// more), the mirror listed beside the pins sending the rest. Each round
// downloads both, which goes first alternating from round to round, after one
// round that warms up and is not counted. The counters are each way's median
// and the ratio of the two: what losing the host costs.
#include "downloads/job/DownloadResult.h"
#include "downloads/transport/IpAddress.h"
#include "downloads/verification/CatalogueMirrors.h"
#include "downloads/verification/FailureText.h"
#include "downloads/verification/ReleasePins.h"
#include "tests/support/RecordingPresenter.h"
#include "toolkit/DownloadProgressWindow.h"
#include "toolkit/WebBrowser.h"

#include "tests/support/TestHttpServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr qint64 kBodySize = 200'000'000;
constexpr qint64 kCut = kBodySize * 3 / 10;
constexpr int kRounds = 15;
const QByteArray kMainPath = "/gnu/bench/bench-2.0.tar.gz";
const QByteArray kMirrorPath = "/bench/bench-2.0.tar.gz";
const QString kMainHost = QStringLiteral("archive.test");
const QString kMirrorHost = QStringLiteral("mirror.test");

const QByteArray& body()
{
    static const QByteArray bytes = [] {
        QByteArray made(kBodySize, Qt::Uninitialized);
        for (qint64 i = 0; i < kBodySize; ++i)
            made[i] = char((i * 31 + i / 251) % 256);
        return made;
    }();
    return bytes;
}

QUrl named(const TestHttpServer& server, const QString& host, const QByteArray& path)
{
    QUrl url = server.url(path);
    url.setHost(host);
    return url;
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The program folder, the mirror and the browser, for every round; the
// catalogue's host is made anew for each download that loses it.
class MirrorRig
{
public:
    MirrorRig()
    {
        m_program = QDir(m_folder.path()).filePath(QStringLiteral("program"));
        m_target = QDir(m_saveFolder.path()).filePath(QStringLiteral("bench-2.0.tar.gz"));
        m_sha256 = QCryptographicHash::hash(body(), QCryptographicHash::Sha256).toHex();
        MessagePresenter::install(&m_presenter);
        m_browser.setHostTable(
            {{kMainHost, {IpAddress::loopbackV4()}}, {kMirrorHost, {IpAddress::loopbackV4()}}, {kEveryOtherHost, {}}});
    }
    ~MirrorRig() { MessagePresenter::install(nullptr); }

    // Empty when the rig is ready.
    QString prepare()
    {
        const QByteArray pin = "bench/bench-2.0.tar.gz " + QByteArray::number(kBodySize) + ' ' + m_sha256 + ' '
                               + QByteArray(40, 'A') + '\n';
        if (!m_mirror.listen())
            return QStringLiteral("the mirror could not listen");
        const QByteArray mirrors = named(m_mirror, kMirrorHost, "/").toEncoded() + '\n';
        if (!QDir().mkpath(m_program) || !writeAll(QDir(m_program).filePath(ReleasePins::kFileName.toString()), pin)
            || !writeAll(QDir(m_program).filePath(CatalogueMirrors::kFileName.toString()), mirrors))
            return QStringLiteral("the program folder could not be written");
        TestHttpServer::Response copy = TestHttpServer::file(body(), "application/gzip");
        copy.honourRange = true;
        m_mirror.route(kMirrorPath, copy);
        return QString();
    }

    // The seconds from the click to the saved file; problem says what went
    // wrong when the download was not what it claims to be.
    double download(bool hostDies, QString* problem)
    {
        std::unique_ptr<TestHttpServer> main;
        QUrl address = named(m_mirror, kMirrorHost, kMirrorPath);
        if (hostDies) {
            main = std::make_unique<TestHttpServer>();
            if (!main->listen()) {
                *problem = QStringLiteral("the catalogue's host could not listen");
                return 0;
            }
            TestHttpServer::Response dying = TestHttpServer::file(body(), "application/gzip");
            dying.addHeader("ETag", "\"bench\"");
            dying.ending = TestHttpServer::Response::Ending::Drop;
            dying.cutAt = kCut;
            dying.thenStopListening = true;
            main->route(kMainPath, dying);
            address = named(*main, kMainHost, kMainPath);
            // The host listens on a new port each time: the catalogue's prefix follows it.
            m_browser.verifyCatalogueReleases(m_program, named(*main, kMainHost, "/gnu/").toString());
        } else {
            // The mirror is where the catalogue points: the same pin, the same checks.
            m_browser.verifyCatalogueReleases(m_program, named(m_mirror, kMirrorHost, "/").toString());
        }
        const int mirrorRequests = m_mirror.requestCount(kMirrorPath);
        const qint64 mirrorSent = m_mirror.bodyBytesSent(kMirrorPath);

        m_presenter.setNextDownloadAnswer(DownloadAnswer::SaveFile);
        m_presenter.setNextSaveFileName(m_target);
        m_presenter.setNextReplaceAnswer(true);
        DownloadResult last;
        QEventLoop loop;
        const QMetaObject::Connection finished =
            QObject::connect(&m_browser, &WebBrowser::downloadFinished, &loop, [&](const DownloadResult& result) {
                last = result;
                loop.quit();
            });
        QTimer::singleShot(300'000, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        m_browser.Navigate(address.toString());
        loop.exec();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        QObject::disconnect(finished);

        const qint64 fromMirror = m_mirror.bodyBytesSent(kMirrorPath) - mirrorSent;
        const QByteArray head = m_mirror.requestHeads(kMirrorPath).value(mirrorRequests);
        if (last.status != DownloadResult::Status::Completed)
            *problem = QStringLiteral("the download did not complete: ") + downloadText::downloadFailure(last.failure);
        else if (QFileInfo(m_target).size() != kBodySize || last.sha256 != QString::fromLatin1(m_sha256))
            *problem = QStringLiteral("the saved file is not the pinned one");
        else if (last.sourceUrl.host() != kMirrorHost)
            *problem = QStringLiteral("the file came from ") + last.sourceUrl.host();
        else if (m_mirror.requestCount(kMirrorPath) != mirrorRequests + 1)
            *problem = QStringLiteral("the mirror was asked for the file more than once");
        else if (hostDies && (main->requestCount(kMainPath) != 1 || main->bodyBytesSent(kMainPath) != kCut))
            *problem = QStringLiteral("the catalogue's host did not die at 30 %");
        else if (hostDies
                 && (!head.contains("Range: bytes=" + QByteArray::number(kCut) + "-")
                     || fromMirror != kBodySize - kCut))
            *problem = QStringLiteral("the mirror did not send just the rest (%1 bytes, asked with: %2)")
                           .arg(fromMirror)
                           .arg(QString::fromLatin1(head));
        else if (!hostDies && (head.contains("Range:") || fromMirror != kBodySize))
            *problem = QStringLiteral("the mirror did not send the whole file");
        // The receipt windows stay until closed; a user would close them.
        qDeleteAll(m_browser.findChildren<DownloadProgressWindow*>());
        QFile::remove(m_target);
        return seconds;
    }

private:
    QTemporaryDir m_folder;
    QTemporaryDir m_saveFolder;
    QString m_program;
    QString m_target;
    QByteArray m_sha256;
    TestHttpServer m_mirror;
    RecordingPresenter m_presenter;
    WebBrowser m_browser;
};

void BM_DownloadFromMirror(benchmark::State& state)
{
    MirrorRig rig;
    QString problem = rig.prepare();
    // Warms the caches, the mirror's connections and the page cache of the folder.
    for (const bool hostDies : {false, true}) {
        if (problem.isEmpty())
            rig.download(hostDies, &problem);
    }
    std::vector<double> uninterrupted;
    std::vector<double> interrupted;
    int round = 0;
    for (auto _ : state) {
        if (!problem.isEmpty())
            break;
        double pair = 0;
        for (const int turn : {0, 1}) {
            const bool hostDies = (round + turn) % 2 == 1;
            const double seconds = rig.download(hostDies, &problem);
            if (!problem.isEmpty())
                break;
            (hostDies ? interrupted : uninterrupted).push_back(seconds);
            pair += seconds;
        }
        state.SetIterationTime(pair);
        ++round;
    }
    if (!problem.isEmpty()) {
        state.SkipWithError(problem.toStdString().c_str());
        return;
    }
    const double ratio = median(interrupted) / median(uninterrupted);
    state.SetBytesProcessed(state.iterations() * 2 * kBodySize);
    state.counters["uninterrupted_ms"] = median(uninterrupted) * 1000;
    state.counters["interrupted_ms"] = median(interrupted) * 1000;
    state.counters["ratio"] = ratio;
    state.SetLabel(ratio <= 1.1 ? "goal <= 1.1x: met" : "goal <= 1.1x: MISSED");
}
// Each iteration is a round of both downloads; its time is the two together.
BENCHMARK(BM_DownloadFromMirror)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
