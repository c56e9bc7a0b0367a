// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a generated catalogue file: make-catalogue ENTRIES PATH [--commas] [--quotes] [--seed N]
#include "tests/support/CatalogueGenerator.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

// Takes the options out of the argument list wherever they stand, so that exactly the entry count
// and the path must remain, then generates the catalogue and writes it. It exits with 2 for wrong
// usage and 1 when the file cannot be written.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    GeneratorOptions options;
    options.commas = args.removeAll(QStringLiteral("--commas")) > 0;
    options.quotes = args.removeAll(QStringLiteral("--quotes")) > 0;
    // A "--seed" with nothing after it stays in the list and so leads to the usage message.
    if (const qsizetype seed = args.indexOf(QStringLiteral("--seed")); seed >= 0 && seed + 1 < args.size()) {
        options.seed = args.at(seed + 1).toUInt();
        args.remove(seed, 2);
    }
    bool ok = false;
    if (args.size() == 2)
        options.entries = args.at(0).toInt(&ok);
    if (!ok || options.entries < 0) {
        std::fputs("usage: make-catalogue ENTRIES PATH [--commas] [--quotes] [--seed N]\n", stderr);
        return 2;
    }
    QFile file(args.at(1));
    // QFile buffers its writes, so a full disk may show only at flush().
    if (!file.open(QIODevice::WriteOnly) || file.write(writeCatalogue(options.prefix, generateEntries(options))) < 0
        || !file.flush()) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(args.at(1)), qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
