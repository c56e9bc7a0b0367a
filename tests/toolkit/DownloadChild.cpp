// SPDX-License-Identifier: GPL-3.0-or-later
// A program that downloads one address to one file and otherwise waits, for
// tests that end it with a signal: download_child URL TARGET
#include "tests/support/RecordingPresenter.h"
#include "toolkit/Application.h"
#include "toolkit/WebBrowser.h"

#include <cstdio>

int main(int argc, char* argv[])
{
    Application app(argc, argv);
    endProgramOnTerminationSignals();
    if (argc != 3)
        return 2;
    RecordingPresenter presenter;
    presenter.setNextDownloadAnswer(DownloadAnswer::SaveFile);
    presenter.setNextSaveFileName(QString::fromLocal8Bit(argv[2]));
    presenter.setNextReplaceAnswer(true);
    MessagePresenter::install(&presenter);
    WebBrowser browser;
    browser.Navigate(QString::fromLocal8Bit(argv[1]));
    const int status = runGuarded([] {});
    MessagePresenter::install(nullptr);
    return status;
}
