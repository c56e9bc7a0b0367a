// SPDX-License-Identifier: GPL-3.0-or-later
// Downloads one address to one file through the download control, as a click
// on the address and "Save File" would, and says how long it took (for
// scripts/bench-download):
//
//     download-probe URL OUTPUT [--pins PROGRAM_FOLDER [--prefix ADDRESS]] [--timeout SECONDS]
//
// With --pins the file is checked as a catalogue file against the pins file
// and keys in PROGRAM_FOLDER, for a catalogue whose download addresses begin
// with ADDRESS (the URL's folder when not given), and it must come out signed.
// Prints one key=value a line: elapsed_ms (from Navigate() to the file under
// its final name), status, size, sha256 and receipt. Exits 1 on any failure,
// 2 on wrong arguments. Needs no display: without QT_QPA_PLATFORM it runs
// offscreen.
#include "downloads/job/DownloadResult.h"
#include "downloads/verification/CatalogueVerifier.h"
#include "downloads/verification/FailureText.h"
#include "tests/support/RecordingPresenter.h"
#include "toolkit/Application.h"
#include "toolkit/WebBrowser.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

QString statusName(DownloadResult::Status status)
{
    switch (status) {
    case DownloadResult::Status::Completed:
        return QStringLiteral("completed");
    case DownloadResult::Status::Cancelled:
        return QStringLiteral("cancelled");
    case DownloadResult::Status::Kept:
        return QStringLiteral("kept");
    case DownloadResult::Status::Failed:
        break;
    }
    return QStringLiteral("failed");
}

void printField(const char* key, const QString& value)
{
    std::printf("%s=%s\n", key, value.simplified().toLocal8Bit().constData());
}

int fail(const QString& why)
{
    std::fflush(stdout);
    std::fprintf(stderr, "download-probe: %s\n", why.simplified().toLocal8Bit().constData());
    return 1;
}

// What the control told the user last, for a failure's message.
QString lastNotice(const RecordingPresenter& presenter)
{
    return presenter.messages().isEmpty() ? QStringLiteral("(no notice)") : presenter.messages().constLast().text;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    endProgramOnTerminationSignals();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Downloads URL to OUTPUT through the download control."));
    parser.addPositionalArgument(QStringLiteral("URL"), QStringLiteral("the address to download"));
    parser.addPositionalArgument(QStringLiteral("OUTPUT"), QStringLiteral("the file to save it as"));
    const QCommandLineOption pinsOption(QStringLiteral("pins"),
                                        QStringLiteral("check it against the pins file and keys in <folder>"),
                                        QStringLiteral("folder"));
    const QCommandLineOption prefixOption(
        QStringLiteral("prefix"), QStringLiteral("the catalogue's download-address prefix"), QStringLiteral("address"));
    const QCommandLineOption timeoutOption(QStringLiteral("timeout"), QStringLiteral("give up after <seconds>"),
                                           QStringLiteral("seconds"), QStringLiteral("600"));
    parser.addOptions({pinsOption, prefixOption, timeoutOption});
    parser.addHelpOption();
    parser.process(app);
    const QStringList arguments = parser.positionalArguments();
    bool timeoutOk = false;
    const int timeoutSeconds = parser.value(timeoutOption).toInt(&timeoutOk);
    if (arguments.size() != 2 || !timeoutOk || timeoutSeconds <= 0
        || (parser.isSet(prefixOption) && !parser.isSet(pinsOption))) {
        std::fputs(qPrintable(parser.helpText()), stderr);
        return 2;
    }
    const QString url = arguments.at(0);
    const QString output = QFileInfo(arguments.at(1)).absoluteFilePath();
    const bool pinned = parser.isSet(pinsOption);

    // The user's answers: save, under OUTPUT, replacing what is there.
    RecordingPresenter presenter;
    presenter.setNextDownloadAnswer(DownloadAnswer::SaveFile);
    presenter.setNextSaveFileName(output);
    presenter.setNextReplaceAnswer(true);
    MessagePresenter::install(&presenter);

    WebBrowser browser;
    if (pinned) {
        const QString prefix =
            parser.isSet(prefixOption) ? parser.value(prefixOption) : url.left(url.lastIndexOf(u'/') + 1);
        browser.setVerifierFactory(CatalogueVerifier::factory(parser.value(pinsOption), prefix));
    }

    std::optional<DownloadResult> result;
    qint64 elapsedNs = 0;
    QString problem;
    QElapsedTimer clock;
    QObject::connect(&browser, &WebBrowser::navigated, &app, [&](WebBrowser::Navigation outcome, const QUrl&) {
        if (outcome == WebBrowser::Navigation::DownloadPrompt)
            return;
        problem = QStringLiteral("the address was not offered as a download: %1").arg(lastNotice(presenter));
        QCoreApplication::exit(1);
    });
    QObject::connect(&browser, &WebBrowser::downloadFinished, &app, [&](const DownloadResult& finished) {
        elapsedNs = clock.nsecsElapsed();
        result = finished;
        QCoreApplication::exit(0);
    });
    QTimer::singleShot(timeoutSeconds * 1000, &app, [&] {
        problem = QStringLiteral("no result within %1 s").arg(timeoutSeconds);
        browser.cancelAllDownloads();
        QCoreApplication::exit(1);
    });

    clock.start();
    browser.Navigate(url);
    const int status = QCoreApplication::exec();
    MessagePresenter::install(nullptr);
    if (!result)
        return fail(problem.isEmpty() ? QStringLiteral("the program ended with status %1").arg(status) : problem);

    printField("elapsed_ms", QString::number(double(elapsedNs) / 1e6, 'f', 3));
    printField("status", statusName(result->status));
    printField("size", QString::number(result->size));
    printField("sha256", result->sha256);
    printField("receipt", result->receiptLine);
    if (result->status == DownloadResult::Status::Cancelled)
        return fail(QStringLiteral("the download was cancelled"));
    if (result->status != DownloadResult::Status::Completed)
        return fail(QStringLiteral("the download failed: %1").arg(downloadText::downloadFailure(result->failure)));
    const QFileInfo saved(output);
    if (QFileInfo(result->targetPath) != saved || !saved.isFile() || saved.size() != result->size)
        return fail(QStringLiteral("%1 is not the %2 bytes reported as saved at %3")
                        .arg(output)
                        .arg(result->size)
                        .arg(result->targetPath));
    // A pinned download that came out unsigned was not measured as one.
    if (pinned && !result->receiptLine.startsWith(QStringLiteral("Signed by ")))
        return fail(QStringLiteral("the download was not verified as signed: %1").arg(result->receiptLine));
    return 0;
}
