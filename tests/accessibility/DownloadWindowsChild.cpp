// SPDX-License-Identifier: GPL-3.0-or-later
// The windows a download opens, one state a run, over a stand-in for the main
// window, for the accessibility check to read over the bus:
// download_windows_child progress|failed|receipt|prompt|replace|message FOLDER
#include "downloads/job/DownloadResult.h"
#include "downloads/job/DownloadText.h"
#include "toolkit/Application.h"
#include "toolkit/DownloadProgressWindow.h"
#include "toolkit/MessagePresenter.h"

#include <QDir>
#include <QTimer>

#include <cstdio>

namespace {

// What the progress window shows once it has been up a moment, so that the
// check sees the status line change while it watches.
constexpr int kStatusChangeMs = 1500;

// Every state draws on this one request, so the file name and the size of 12,200,000 bytes agree
// in whichever window is opened.
DownloadRequest toolRequest()
{
    DownloadRequest request;
    request.url = QUrl(QStringLiteral("https://files.example/pub/tool-1.0.tar.gz"));
    request.fileName = QStringLiteral("tool-1.0.tar.gz");
    request.contentType = QStringLiteral("application/gzip");
    request.size = 12'200'000;
    return request;
}

// Two readings are fed in by hand instead of coming from a transfer: nothing at 0, then 4,100,000
// of 12,200,000 bytes at 2000, about a third. The second must stay in step with the "4.1 MB"
// written into the texts in main().
DownloadProgressWindow* progressWindow(QWidget* main, const QString& target)
{
    auto* window = new DownloadProgressWindow(toolRequest(), target, main);
    window->show();
    window->activateWindow();
    window->setProgressAt(0, 0, toolRequest().size);
    window->setProgressAt(2000, 4'100'000, toolRequest().size);
    return window;
}

} // namespace

int main(int argc, char* argv[])
{
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("Orvek File Searcher"));
    endProgramOnTerminationSignals();
    if (argc != 3)
        return 2;
    const QString state = QString::fromLocal8Bit(argv[1]);
    // Only a path is put together: the folder "/tmp/x" gives "/tmp/x/tool-1.0.tar.gz", and no file
    // is created here.
    const QString target = QDir(QString::fromLocal8Bit(argv[2])).filePath(toolRequest().fileName);

    // Declared after the application, so it is destroyed before it, as Qt requires of widgets.
    QWidget main;
    main.setObjectName(QStringLiteral("standInMainWindow"));
    main.setWindowTitle(QStringLiteral("Main window"));
    main.resize(800, 600);
    main.move(200, 150);
    main.show();

    if (state == QLatin1String("progress")) {
        DownloadProgressWindow* window = progressWindow(&main, target);
        // With the window as the timer's context, the call is dropped if the window is destroyed
        // first, so the captured pointer is not used after that.
        QTimer::singleShot(kStatusChangeMs, window, [window] {
            window->waitToRetry(QStringLiteral("Connection lost at 4.1 MB; trying again in 16 s (attempt 2 of 6)"));
        });
    } else if (state == QLatin1String("failed")) {
        progressWindow(&main, target)
            ->offerRetry(QStringLiteral("Connection lost at 4.1 MB; gave up after 6 attempts."));
    } else if (state == QLatin1String("receipt")) {
        DownloadProgressWindow* window = progressWindow(&main, target);
        DownloadResult result;
        result.status = DownloadResult::Status::Completed;
        result.targetPath = target;
        result.size = toolRequest().size;
        // A fixed text, not a hash worked out from a file.
        result.sha256 = QStringLiteral("31e066137a962676e89f69d1b65382de95a7ef7d914b8cb956f41ea72e0f516b");
        result.receiptLine = QStringLiteral("Not verified: the catalogue has no signature for this file.");
        window->showReceipt(result);
    } else if (state == QLatin1String("prompt")) {
        // A zero timer fires only once app.exec() runs. Called directly, a prompt that waits for
        // its answer would hold back the "ready" line below.
        QTimer::singleShot(0, &main, [&main] { MessagePresenter::current().askDownload(&main, toolRequest()); });
    } else if (state == QLatin1String("replace")) {
        QTimer::singleShot(0, &main, [&main, target] { MessagePresenter::current().askReplace(&main, target); });
    } else if (state == QLatin1String("message")) {
        QTimer::singleShot(0, &main, [&main, target] {
            downloadText::OpenerOutcome noOpener;
            // Set by hand, so the message does not depend on what is installed on the machine.
            noOpener.result = downloadText::OpenerOutcome::Result::NotInstalled;
            MsgBox(&main, downloadText::folderNotShown(target, noOpener), MsgBoxStyle::Critical,
                   QStringLiteral("Show in Folder"));
        });
    } else {
        std::fprintf(stderr, "unknown state %s\n", argv[1]);
        return 2;
    }
    std::printf("ready\n");
    // Standard output to a pipe is buffered in full, so without the flush the line would stay
    // unseen while the event loop runs. The prompt, replace and message states open their windows
    // only after it.
    std::fflush(stdout);
    return app.exec();
}
