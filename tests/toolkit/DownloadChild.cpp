// SPDX-License-Identifier: GPL-3.0-or-later
// A program that downloads one address to one file and otherwise waits, for
// tests that end it with a signal, or that have it close its window after
// CLOSE_AFTER_MS; it prints then "closing N", N being how many milliseconds
// late its event loop let it: download_child URL TARGET [CLOSE_AFTER_MS]
// With "resume-later" in place of CLOSE_AFTER_MS it asks to quit once the
// first bytes are in, answers Resume Later and quits. The next start of a
// download kept that way: download_child --resume-kept answers the
// Unfinished Downloads window with Resume All and ends with 0 once the
// download completes (1 when it ends otherwise, 3 when nothing is offered).
#include "tests/support/RecordingPresenter.h"
#include "toolkit/Application.h"
#include "toolkit/WebBrowser.h"

#include "downloads/job/DownloadJob.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

int resumeKept()
{
    RecordingPresenter presenter;
    presenter.setNextUnfinishedAnswer(UnfinishedAnswer::ResumeAll);
    MessagePresenter::install(&presenter);
    WebBrowser browser;
    QObject::connect(&browser, &WebBrowser::downloadFinished, &browser, [](const DownloadResult& result) {
        endProgram(result.status == DownloadResult::Status::Completed ? 0 : 1);
    });
    const int status = runGuarded([&browser] {
        browser.offerKeptDownloads();
        if (browser.activeDownloads().isEmpty())
            endProgram(3);
    });
    MessagePresenter::install(nullptr);
    return status;
}

} // namespace

int main(int argc, char* argv[])
{
    Application app(argc, argv);
    endProgramOnTerminationSignals();
    if (argc == 2 && std::strcmp(argv[1], "--resume-kept") == 0)
        return resumeKept();
    if (argc != 3 && argc != 4)
        return 2;
    RecordingPresenter presenter;
    presenter.setNextDownloadAnswer(DownloadAnswer::SaveFile);
    presenter.setNextSaveFileName(QString::fromLocal8Bit(argv[2]));
    presenter.setNextReplaceAnswer(true);
    MessagePresenter::install(&presenter);
    WebBrowser browser;
    browser.Navigate(QString::fromLocal8Bit(argv[1]));
    if (argc == 4 && std::strcmp(argv[3], "resume-later") == 0) {
        presenter.setNextQuitAnswer(QuitAnswer::ResumeLater);
        QObject::connect(&browser, &WebBrowser::downloadStarted, &browser, [&browser](DownloadJob* job) {
            QObject::connect(job, &DownloadJob::progress, &browser, [&browser](qint64 received) {
                if (received > 0 && browser.mayQuit(&browser))
                    QCoreApplication::quit();
            });
        });
    } else if (argc == 4) {
        browser.show();
        const int closeAfterMs = std::atoi(argv[3]);
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(closeAfterMs, Qt::PreciseTimer, &browser, [&browser, clock, closeAfterMs] {
            std::printf("closing %lld\n", clock.elapsed() - closeAfterMs);
            std::fflush(stdout);
            browser.close();
        });
    }
    const int status = runGuarded([] {});
    MessagePresenter::install(nullptr);
    return status;
}
