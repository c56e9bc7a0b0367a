// SPDX-License-Identifier: GPL-3.0-or-later
// Starts an application as the program does, with the font configuration
// read ahead of it when given --warm, and prints the fonts a few requests
// resolve to, one per line.
#include "toolkit/FontConfigWarmUp.h"

#include <QApplication>
#include <QFontInfo>

#include <cstdio>
#include <optional>

int main(int argc, char* argv[])
{
    const bool warm = argc > 1 && qstrcmp(argv[1], "--warm") == 0;
    std::optional<QApplication> app;
    {
        std::optional<FontConfigWarmUp> fonts;
        if (warm)
            fonts.emplace();
        app.emplace(argc, argv);
    }
    QFont bold(QStringLiteral("Sans Serif"), 9);
    bold.setBold(true);
    const QFont requests[] = {QFont(QStringLiteral("Sans Serif"), 9), bold, QFont(QStringLiteral("Monospace"), 10),
                              QFont(QStringLiteral("No Such Family"), 12)};
    for (const QFont& request : requests) {
        const QFontInfo info(request);
        std::printf("%s|%s|%g|%d\n", qPrintable(info.family()), qPrintable(info.styleName()), info.pointSizeF(),
                    info.weight());
    }
    return 0;
}
