// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/Application.h"
#include "toolkit/ProgramFolder.h"
#include "windows/frmMain.h"

#include <memory>

int main(int argc, char* argv[])
{
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("Orvek File Searcher"));
    Application::setDesktopFileName(QStringLiteral("orvek-file-searcher"));
    endProgramOnTerminationSignals();

    std::unique_ptr<frmMain> window;
    return runGuarded([&window] {
        window = std::make_unique<frmMain>(programFolder());
        window->Form_Load();
        window->show();
    });
}
