// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/BenchCatalogue.h"

#include "tests/support/CatalogueGenerator.h"

#include <QFile>

#include <stdexcept>

// Builds the catalogue on the first call and gives every later caller the same object, whose
// temporary folder lasts until the program exits. If writing fails, the exception leaves the
// static unset and the next call tries again.
const BenchCatalogue& BenchCatalogue::instance()
{
    static const BenchCatalogue catalogue = [] {
        BenchCatalogue result;
        GeneratorOptions options;
        options.entries = 10000;
        options.commas = true;
        result.entries = generateEntries(options);
        QFile file(result.folder.filePath(QStringLiteral("Pimbro.dat")));
        if (!file.open(QIODevice::WriteOnly) || file.write(writeCatalogue(options.prefix, result.entries)) < 0)
            throw std::runtime_error("cannot write the benchmark catalogue");
        return result;
    }();
    return catalogue;
}

QString benchNeedle(long argument)
{
    if (argument == 0)
        return QStringLiteral("qzxqzx");
    // An argument of 3 gives "Ser", and 6 gives the whole word.
    return QStringLiteral("Server").left(argument);
}
