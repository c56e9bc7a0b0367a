// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the program's folder as the toolkit sees it, so a test can start it
// through a symbolic link.
#include "toolkit/ProgramFolder.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    std::puts(programFolder().toUtf8().constData());
    return 0;
}
