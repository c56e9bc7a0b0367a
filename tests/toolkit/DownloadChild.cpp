// SPDX-License-Identifier: GPL-3.0-or-later
// A program that downloads one address to one file and otherwise waits, for
// tests that end it with a signal, or that have it close its window after
// CLOSE_AFTER_MS; it prints then "closing N", N being how many milliseconds
// late its event loop let it: download_child URL TARGET [CLOSE_AFTER_MS]
#include "tests/support/RecordingPresenter.h"
#include "toolkit/Application.h"
#include "toolkit/WebBrowser.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    Application app(argc, argv);
    endProgramOnTerminationSignals();
    if (argc != 3 && argc != 4)
        return 2;
    RecordingPresenter presenter;
    presenter.setNextDownloadAnswer(DownloadAnswer::SaveFile);
    presenter.setNextSaveFileName(QString::fromLocal8Bit(argv[2]));
    presenter.setNextReplaceAnswer(true);
    MessagePresenter::install(&presenter);
    WebBrowser browser;
    browser.Navigate(QString::fromLocal8Bit(argv[1]));
    if (argc == 4) {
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
