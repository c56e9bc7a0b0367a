// SPDX-License-Identifier: GPL-3.0-or-later
// 64 MB over loopback through the download control, from the click on the
// address to the file under its final name, with and without the check of a
// catalogue file against its pin and its detached signature.
#include "downloads/job/DownloadResult.h"
#include "downloads/verification/CatalogueVerifier.h"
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
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// 64 * 1024 * 1024 is 67,108,864, which still fits the int the product is computed in. The body,
// the size in the pin, the completion check and the reported throughput all use this one value, so
// they change together.
constexpr qint64 kBodySize = 64 * 1024 * 1024;
// Serves both as the name in the pin and as the server path after "/gnu/". The verifier gets that
// prefix, so what follows it in the address has to be the pinned name.
const QString kFileName = QStringLiteral("bench/bench-1.0.tar.gz");

// The release, its signature by a throwaway key, and a program folder that
// pins it; made once, the first time a benchmark asks.
struct SignedRelease
{
    // Holds the key ring, the body on disk and the program folder, and is removed with the static
    // instance when the process ends.
    QTemporaryDir folder;
    QString programFolder;
    QByteArray body;
    QByteArray signature;
    QString problem; // why it could not be made

    // The constructor runs once, on the first call. A failed setup is not tried again: its problem
    // stays set, and every later caller sees it.
    static SignedRelease& instance()
    {
        static SignedRelease release;
        return release;
    }

private:
    SignedRelease() { make(); }

    // Runs gpg to its end and returns what it wrote to standard output. Failure shows only in
    // problem, where a later failing call replaces the message of an earlier one, so make() checks
    // it after the whole series.
    QByteArray gpg(const QString& home, const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral("gpg"), QStringList{QStringLiteral("--homedir"), home, QStringLiteral("--batch"),
                                                         QStringLiteral("--quiet"), QStringLiteral("--passphrase="),
                                                         QStringLiteral("--pinentry-mode"), QStringLiteral("loopback")}
                                                 + arguments);
        // Gives gpg an end of input, so it cannot sit waiting for data from this process.
        process.closeWriteChannel();
        // False from the wait covers a gpg that never started as well as one still running after
        // two minutes. The exit code means something only after a normal exit, so that is tested
        // first.
        if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0)
            problem = QStringLiteral("gpg %1 failed: %2")
                          .arg(arguments.join(u' '), QString::fromLocal8Bit(process.readAllStandardError()));
        return process.readAllStandardOutput();
    }

    void make()
    {
        const QDir dir(folder.path());
        const QString home = dir.filePath(QStringLiteral("gnupg"));
        programFolder = dir.filePath(QStringLiteral("program"));
        dir.mkpath(home);
        QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        dir.mkpath(programFolder + QStringLiteral("/keys"));

        body.resize(kBodySize);
        // The i / 251 term keeps the bytes from repeating every 256: byte 0 is 0, while byte 256
        // is (7936 + 1) % 256 = 1.
        for (qint64 i = 0; i < kBodySize; ++i)
            body[i] = char((i * 31 + i / 251) % 256);
        const QString bodyPath = dir.filePath(QStringLiteral("body"));
        QFile bodyFile(bodyPath);
        if (!bodyFile.open(QIODevice::WriteOnly) || bodyFile.write(body) != kBodySize) {
            problem = QStringLiteral("could not write %1").arg(bodyPath);
            return;
        }
        // Flushes the buffered bytes, since gpg reads the file by its path from another process.
        bodyFile.close();

        gpg(home, {QStringLiteral("--quick-gen-key"), QStringLiteral("Bench Signer <bench@example.org>"),
                   QStringLiteral("ed25519"), QStringLiteral("sign"), QStringLiteral("never")});
        const QString colons =
            QString::fromLatin1(gpg(home, {QStringLiteral("--with-colons"), QStringLiteral("--list-keys"),
                                           QStringLiteral("bench@example.org")}));
        // Multiline mode lets ^ match at each line of the listing, and the first fpr line wins.
        // Without a match the capture is empty, which is caught below.
        const QString fingerprint =
            QRegularExpression(QStringLiteral("^fpr:+([0-9A-F]{40}):"), QRegularExpression::MultilineOption)
                .match(colons)
                .captured(1);
        const QByteArray key = gpg(home, {QStringLiteral("--armor"), QStringLiteral("--export"), fingerprint});
        // The output name "-" sends the signature to standard output, from where gpg() returns it.
        signature = gpg(home, {QStringLiteral("--local-user"), fingerprint, QStringLiteral("--output"),
                               QStringLiteral("-"), QStringLiteral("--detach-sign"), bodyPath});
        // The agent gpg started for the key must not outlive the benchmark.
        QProcess::execute(QStringLiteral("gpgconf"),
                          {QStringLiteral("--homedir"), home, QStringLiteral("--kill"), QStringLiteral("gpg-agent")});
        // Tested only after the agent has been stopped, so a failed gpg step does not leave it
        // running.
        if (!problem.isEmpty())
            return;
        if (fingerprint.isEmpty() || signature.isEmpty()) {
            problem = QStringLiteral("gpg made no key or no signature");
            return;
        }

        QFile keys(programFolder + QStringLiteral("/keys/bench.asc"));
        QFile pins(QDir(programFolder).filePath(ReleasePins::kFileName.toString()));
        // One line of four fields parted by spaces: name, size in bytes (67108864), SHA-256 in hex
        // and the signer's fingerprint.
        const QByteArray pin =
            QStringLiteral("%1 %2 %3 %4\n")
                .arg(kFileName)
                .arg(kBodySize)
                .arg(QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()))
                .arg(fingerprint)
                .toLatin1();
        if (!keys.open(QIODevice::WriteOnly) || keys.write(key) != key.size() || !pins.open(QIODevice::WriteOnly)
            || pins.write(pin) != pin.size())
            problem = QStringLiteral("could not write the pins file or the keys");
    }
};

void BM_DownloadLoopback(benchmark::State& state)
{
    const bool verified = state.range(0) != 0;
    // Made before the timed loop, so key generation and signing are not measured. The unverified
    // run needs it too, for the body.
    SignedRelease& release = SignedRelease::instance();
    if (!release.problem.isEmpty()) {
        state.SkipWithError(release.problem.toStdString().c_str());
        return;
    }

    TestHttpServer server;
    if (!server.listen()) {
        state.SkipWithError("the loopback server could not listen");
        return;
    }
    const QByteArray path = "/gnu/" + kFileName.toLatin1();
    server.route(path, TestHttpServer::file(release.body, "application/gzip"));
    server.route(path + ".sig", TestHttpServer::file(release.signature));

    RecordingPresenter presenter;
    MessagePresenter::install(&presenter);
    QTemporaryDir saveFolder;
    const QString target = QDir(saveFolder.path()).filePath(QStringLiteral("bench-1.0.tar.gz"));
    WebBrowser browser;
    if (verified)
        browser.setVerifierFactory(CatalogueVerifier::factory(release.programFolder, server.url("/gnu/").toString()));

    // Lives outside the loop because the label reads the last round's receipt line.
    DownloadResult last;
    for (auto _ : state) {
        presenter.setNextDownloadAnswer(DownloadAnswer::SaveFile);
        presenter.setNextSaveFileName(target);
        presenter.setNextReplaceAnswer(true);
        // Also the context of the connection below, which therefore ends with the round and cannot
        // call a lambda whose loop is gone.
        QEventLoop loop;
        QObject::connect(&browser, &WebBrowser::downloadFinished, &loop, [&](const DownloadResult& result) {
            last = result;
            loop.quit();
        });
        QTimer::singleShot(120'000, &loop, &QEventLoop::quit);
        // Drops the previous round's result, which a round ended by the timer would otherwise
        // still show.
        last = {};
        browser.Navigate(server.url(path).toString());
        loop.exec();

        // Checking the size and clearing up are kept out of the measured time.
        state.PauseTiming();
        const bool completed =
            last.status == DownloadResult::Status::Completed && QFileInfo(target).size() == kBodySize;
        // The receipt windows stay until closed; a user would close them.
        qDeleteAll(browser.findChildren<DownloadProgressWindow*>());
        QFile::remove(target);
        state.ResumeTiming();
        // Leaves by break, not return, so that the presenter is still uninstalled below.
        if (!completed) {
            state.SkipWithError(
                (QStringLiteral("the download did not complete: ") + downloadText::downloadFailure(last.failure))
                    .toStdString()
                    .c_str());
            break;
        }
    }
    // The presenter is a local object, so it must be uninstalled before it is destroyed.
    MessagePresenter::install(nullptr);
    state.SetBytesProcessed(state.iterations() * kBodySize);
    state.SetLabel(verified ? last.receiptLine.toStdString() : std::string("not verified"));
}
// Wall-clock time is used because much of a download is spent waiting in the event loop, which CPU
// time would not count.
BENCHMARK(BM_DownloadLoopback)->ArgName("verified")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
