// SPDX-License-Identifier: GPL-3.0-or-later
// What the records of running downloads cost. 1 GiB over loopback through
// the download manager, as a click and "Save File" start it, with the
// record rewritten at every sync of the .part (records:1) and with no
// record at all (records:0); the .part is synced in both, so the ratio of
// the two times is the records' own cost, and the event loop's longest gap
// shows whether writing one ever held the loop up. Then the look for kept
// downloads every start-up makes, with no state folder and with an empty
// one, beside the tens of milliseconds a first frame takes.
#include "bench/BenchBody.h"
#include "downloads/job/DownloadJob.h"
#include "downloads/manager/DownloadManager.h"
#include "downloads/verification/FailureText.h"

#include "tests/support/RecordingDelegate.h"
#include "tests/support/TestHttpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

const QByteArray& body()
{
    return gibibyteBody();
}

void BM_DownloadRecords(benchmark::State& state)
{
    const bool records = state.range(0) != 0;
    TestHttpServer server;
    if (!server.listen()) {
        state.SkipWithError("the loopback server could not listen");
        return;
    }
    server.route("/file.bin", TestHttpServer::file(body()));
    // On a disk, as the user's downloads and state folder are: TMPDIR chooses it.
    QTemporaryDir folder;
    const QString target = QDir(folder.path()).filePath(QStringLiteral("file.bin"));
    const QString recordsFolder = QDir(folder.path()).filePath(QStringLiteral("records"));

    qint64 longestGapMs = 0;
    qint64 syncs = 0;
    for (auto _ : state) {
        RecordingDelegate delegate;
        DownloadManager manager(delegate);
        manager.setRecordsFolder(recordsFolder);
        manager.setRecordsKept(records);
        delegate.setNextDownloadAnswer(true);
        delegate.setNextSaveFileName(target);

        QEventLoop loop;
        DownloadResult last;
        QObject::connect(&manager, &DownloadManager::downloadFinished, &loop, [&](const DownloadResult& result) {
            last = result;
            loop.quit();
        });
        QObject::connect(&manager, &DownloadManager::navigated, &loop, [&](DownloadManager::Navigation outcome) {
            if (outcome != DownloadManager::Navigation::DownloadPrompt)
                loop.quit();
        });
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        // A tick every few milliseconds: a late one is the loop held up. It
        // also finds the job once the manager has started it, to count the
        // syncs, each of which rewrites the record when records are kept.
        QPointer<DownloadJob> counted;
        QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
            longestGapMs = std::max(longestGapMs, sinceTick.restart());
            if (!counted && !manager.activeDownloads().isEmpty()) {
                counted = manager.activeDownloads().constFirst();
                QObject::connect(counted, &DownloadJob::partSynced, &loop, [&] { ++syncs; });
            }
        });
        ticker.start(5);
        sinceTick.start();
        QTimer::singleShot(300'000, &loop, &QEventLoop::quit);
        manager.navigate(server.url("/file.bin").toString());
        loop.exec();
        ticker.stop();

        state.PauseTiming();
        const bool completed =
            last.status == DownloadResult::Status::Completed && QFileInfo(target).size() == body().size();
        const bool recordLeft = !QDir(recordsFolder).entryList(QDir::Files).isEmpty();
        QFile::remove(target);
        state.ResumeTiming();
        if (!completed) {
            state.SkipWithError(
                (QStringLiteral("the download did not complete: ") + downloadText::downloadFailure(last.failure))
                    .toStdString()
                    .c_str());
            break;
        }
        if (recordLeft) {
            state.SkipWithError("a finished download left its record behind");
            break;
        }
        // The first record made the folder: without it none was written.
        if (QFileInfo::exists(recordsFolder) != records) {
            state.SkipWithError(records ? "no record was written" : "a record was written");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * body().size());
    state.counters["longest_gap_ms"] = double(longestGapMs);
    state.counters["syncs"] = benchmark::Counter(double(syncs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DownloadRecords)
    ->ArgName("records")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The look for kept downloads at start-up: no state folder (a first run),
// and an empty one (every download finished). It must create nothing.
void BM_OfferKeptDownloads(benchmark::State& state)
{
    const bool folderExists = state.range(0) != 0;
    QTemporaryDir home;
    const QString recordsFolder = QDir(home.path()).filePath(QStringLiteral("records"));
    if (folderExists)
        QDir().mkpath(recordsFolder);
    RecordingDelegate delegate;
    DownloadManager manager(delegate);
    manager.setRecordsFolder(recordsFolder);
    for (auto _ : state)
        manager.offerKeptDownloads();
    if (!delegate.order().isEmpty())
        state.SkipWithError("with no records the user was asked or told something");
    else if (QFileInfo::exists(recordsFolder) != folderExists)
        state.SkipWithError("the look for records changed the state folder");
}
BENCHMARK(BM_OfferKeptDownloads)->ArgName("folder")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
