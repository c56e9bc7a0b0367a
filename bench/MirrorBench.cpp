// SPDX-License-Identifier: GPL-3.0-or-later
// A pinned 200 MB file over loopback through the download control, from the
// click on the address to the file under its final name: whole from a host
// that stays up (died:0, as the mirror would send it uninterrupted), and
// from a host that dies at 30 % with a mirror listed beside the pins
// (died:1), which must send only the rest. The ratio of the
// two is what losing the host costs; the control's first retry of the broken
// connection waits its usual second before it finds the host gone.
#include "downloads/job/DownloadJob.h"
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
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr qint64 kBodySize = 200'000'000;
const QByteArray kMainPath = "/gnu/bench/bench-2.0.tar.gz";
const QByteArray kMirrorPath = "/bench/bench-2.0.tar.gz";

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

void BM_DownloadFromMirror(benchmark::State& state)
{
    const bool died = state.range(0) != 0;
    QTemporaryDir folder;
    const QString program = QDir(folder.path()).filePath(QStringLiteral("program"));
    QDir().mkpath(program + QStringLiteral("/keys"));
    const QByteArray sha256 = QCryptographicHash::hash(body(), QCryptographicHash::Sha256).toHex();
    const QByteArray pin =
        "bench/bench-2.0.tar.gz " + QByteArray::number(kBodySize) + ' ' + sha256 + ' ' + QByteArray(40, 'A') + '\n';

    auto main = std::make_unique<TestHttpServer>();
    TestHttpServer mirror;
    if (!main->listen() || !mirror.listen()) {
        state.SkipWithError("the loopback servers could not listen");
        return;
    }
    const QString mainHost = QStringLiteral("archive.test");
    const QByteArray mirrors = named(mirror, QStringLiteral("mirror.test"), "/").toEncoded() + '\n';
    if (!writeAll(QDir(program).filePath(ReleasePins::kFileName.toString()), pin)
        || !writeAll(QDir(program).filePath(CatalogueMirrors::kFileName.toString()), mirrors)) {
        state.SkipWithError("the program folder could not be written");
        return;
    }
    TestHttpServer::Response copy = TestHttpServer::file(body(), "application/gzip");
    copy.honourRange = true;
    mirror.route(kMirrorPath, copy);
    const qint64 cut = kBodySize * 3 / 10;

    RecordingPresenter presenter;
    MessagePresenter::install(&presenter);
    QTemporaryDir saveFolder;
    const QString target = QDir(saveFolder.path()).filePath(QStringLiteral("bench-2.0.tar.gz"));
    WebBrowser browser;
    browser.setHostTable({{mainHost, {IpAddress::loopbackV4()}},
                          {QStringLiteral("mirror.test"), {IpAddress::loopbackV4()}},
                          {kEveryOtherHost, {}}});

    DownloadResult last;
    qint64 fromMirror = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The host comes back for each round, to die again at 30 %.
        if (!main) {
            main = std::make_unique<TestHttpServer>();
            main->listen();
        }
        // A host that came back listens on another port: the catalogue's
        // prefix follows it.
        browser.verifyCatalogueReleases(program, named(*main, mainHost, "/gnu/").toString());
        TestHttpServer::Response whole = TestHttpServer::file(body(), "application/gzip");
        whole.addHeader("ETag", "\"bench\"");
        if (died) {
            whole.ending = TestHttpServer::Response::Ending::Drop;
            whole.cutAt = cut;
        }
        main->route(kMainPath, whole);
        const qint64 mirrorBefore = mirror.bodyBytesSent(kMirrorPath);
        state.ResumeTiming();

        presenter.setNextDownloadAnswer(DownloadAnswer::SaveFile);
        presenter.setNextSaveFileName(target);
        presenter.setNextReplaceAnswer(true);
        QEventLoop loop;
        QObject::connect(&browser, &WebBrowser::downloadFinished, &loop, [&](const DownloadResult& result) {
            last = result;
            loop.quit();
        });
        // The host's process ends once its 30 % has arrived: its port is
        // closed. (What it has written may still sit in the socket's buffers.)
        QTimer death;
        QObject::connect(&death, &QTimer::timeout, &loop, [&] {
            const QList<DownloadJob*> running = browser.activeDownloads();
            if (died && main && !running.isEmpty() && running.first()->bytesReceived() >= cut)
                main.reset();
        });
        death.start(5);
        QTimer::singleShot(300'000, &loop, &QEventLoop::quit);
        last = {};
        browser.Navigate(named(*main, mainHost, kMainPath).toString());
        loop.exec();

        state.PauseTiming();
        fromMirror = mirror.bodyBytesSent(kMirrorPath) - mirrorBefore;
        const bool completed = last.status == DownloadResult::Status::Completed && QFileInfo(target).size() == kBodySize
                               && last.sha256 == QString::fromLatin1(sha256);
        qDeleteAll(browser.findChildren<DownloadProgressWindow*>());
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
    MessagePresenter::install(nullptr);
    state.SetBytesProcessed(state.iterations() * kBodySize);
    state.counters["from_mirror_MB"] = double(fromMirror) / 1e6;
    state.SetLabel(last.receiptLine.toStdString());
}
BENCHMARK(BM_DownloadFromMirror)->ArgName("died")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
