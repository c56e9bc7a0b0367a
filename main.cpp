// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/Application.h"
#include "toolkit/CatalogueLocation.h"
#include "toolkit/CommandLine.h"
#include "toolkit/DisplayStart.h"
#include "toolkit/FontConfigWarmUp.h"
#include "toolkit/ProgramFolder.h"
#include "toolkit/VerifyCommand.h"
#include "toolkit/WebBrowser.h"
#include "windows/Appearance.h"
#include "windows/frmMain.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <malloc.h>
#include <memory>
#include <optional>

namespace {

void print(std::FILE* stream, const QString& text)
{
    // The local 8-bit copy lives until the end of this statement, so the pointer stays valid for
    // the whole call. fputs adds no line end, so a text has to bring its own.
    std::fputs(text.toLocal8Bit().constData(), stream);
}

} // namespace

int main(int argc, char* argv[])
{
    // The program's threads are few and, but for the main one, mostly wait.
    // Each would be given a memory arena of its own, which keeps the pages
    // its first allocations dirtied for the rest of the run: they share one,
    // beside the main thread's. (With the main thread's too, the thread that
    // reads a large catalogue would wait on the window's allocations.)
    ::mallopt(M_ARENA_MAX, 2);
    // The command line is read before any window system is reached, so
    // --help, --version, --verify and a mistyped option work without a
    // display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QString name = argc > 0 ? QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() : QString();
    const CommandLine line = CommandLine::parse(arguments);
    switch (line.request) {
    case CommandLine::Request::Invalid:
        print(stderr, QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(name, line.problem));
        return CommandLine::kUsageError;
    case CommandLine::Request::Version:
        print(stdout, QStringLiteral("Orvek File Searcher " ORVEK_VERSION "\n"));
        return 0;
    case CommandLine::Request::Help: {
        const QCoreApplication core(argc, argv);
        const QString userFolder = userDataFolder();
        const CatalogueLocation catalogue = CatalogueLocation::choose(line.catalogue, userFolder, programFolder());
        print(stdout, usageText(name, catalogue, userFolder, programFolder(), WebBrowser::downloadFolder()));
        return 0;
    }
    case CommandLine::Request::Verify: {
        const QCoreApplication core(argc, argv);
        const CatalogueLocation catalogue =
            CatalogueLocation::choose(line.catalogue, userDataFolder(), programFolder());
        return VerifyCommand::run(catalogue, line.verifyFile, line.verifySignature, name, stdout, stderr);
    }
    case CommandLine::Request::Run:
        break;
    }

    std::optional<Application> app;
    {
        // Beside the display's opening, and done with before the window's
        // own threads start, which then take up its stack and its memory.
        const FontConfigWarmUp fonts;
        openDisplay([&] { app.emplace(argc, argv); }, name, DisplayRequest::of(line.platform, line.display));
    }
    Application::setApplicationName(QStringLiteral("Orvek File Searcher"));
    Application::setDesktopFileName(QStringLiteral("orvek-file-searcher"));
    endProgramOnTerminationSignals();
    // On the application before the window is built: set on the window alone,
    // the controls that lay out text before they take their parent's font
    // would each match and load a font of their own.
    useProgramFont(programFont());

    const CatalogueLocation catalogue = CatalogueLocation::choose(line.catalogue, userDataFolder(), programFolder());
    std::unique_ptr<frmMain> window;
    return runGuarded([&window, &catalogue] {
        window = std::make_unique<frmMain>(catalogue);
        window->Form_Load();
        window->show();
        // From the event loop, over the window as it is shown.
        QMetaObject::invokeMethod(window.get(), &frmMain::offerKeptDownloads, Qt::QueuedConnection);
    });
}
