// SPDX-License-Identifier: GPL-3.0-or-later
// 1 GiB over loopback through one download job into a file on disk, with the
// .part put on the disk every few seconds or megabytes as a record needs
// (sync:1) and without (sync:0); the ratio of the two times is what the
// periodic sync costs, and the event loop's longest gap shows whether it
// ever held the loop up.
#include "bench/BenchBody.h"
#include "downloads/job/DownloadJob.h"
#include "downloads/verification/FailureText.h"

#include "tests/support/TestHttpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QByteArray& body()
{
    return gibibyteBody();
}

void BM_DownloadSync(benchmark::State& state)
{
    const bool sync = state.range(0) != 0;
    TestHttpServer server;
    if (!server.listen()) {
        state.SkipWithError("the loopback server could not listen");
        return;
    }
    server.route("/file.bin", TestHttpServer::file(body()));
    // The temporary folder must be on a disk for the sync to cost what it
    // does: TMPDIR chooses it.
    QTemporaryDir folder;
    const QString target = QDir(folder.path()).filePath(QStringLiteral("file.bin"));

    DownloadSettings settings;
    if (!sync) {
        settings.syncInterval = std::chrono::milliseconds(0);
        settings.syncBytes = 0;
    }
    qint64 longestGapMs = 0;
    qint64 syncs = 0;
    for (auto _ : state) {
        auto transfer = std::make_unique<HttpTransfer>(settings.http);
        HttpTransfer* first = transfer.get();
        {
            QEventLoop head;
            QObject::connect(first, &HttpTransfer::headersArrived, &head, &QEventLoop::quit);
            QObject::connect(first, &HttpTransfer::finished, &head, &QEventLoop::quit);
            first->get(server.url("/file.bin"));
            head.exec();
        }
        QEventLoop loop;

        DownloadRequest request;
        request.url = first->url();
        request.requestedUrl = request.url;
        request.fileName = QStringLiteral("file.bin");
        request.size = first->contentLength();
        DownloadJob job(std::move(transfer), request, target, settings);
        DownloadResult last;
        QObject::connect(&job, &DownloadJob::finished, &loop, [&](const DownloadResult& result) {
            last = result;
            loop.quit();
        });
        QObject::connect(&job, &DownloadJob::partSynced, &loop, [&syncs] { ++syncs; });
        // A tick every few milliseconds: a late one is the loop held up.
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, &loop,
                         [&] { longestGapMs = std::max(longestGapMs, sinceTick.restart()); });
        ticker.start(5);
        sinceTick.start();
        QTimer::singleShot(300'000, &loop, &QEventLoop::quit);
        job.start();
        loop.exec();
        ticker.stop();

        state.PauseTiming();
        const bool completed =
            last.status == DownloadResult::Status::Completed && QFileInfo(target).size() == body().size();
        QFile::remove(target);
        state.ResumeTiming();
        if (!completed) {
            state.SkipWithError(
                (QStringLiteral("the download did not complete: ") + downloadText::downloadFailure(last.failure))
                    .toStdString()
                    .c_str());
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * body().size());
    state.counters["longest_gap_ms"] = double(longestGapMs);
    state.counters["syncs"] = benchmark::Counter(double(syncs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DownloadSync)->ArgName("sync")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
