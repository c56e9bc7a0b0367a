// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/FileEntry.h"

#include <QString>
#include <QTemporaryDir>

#include <vector>

// The catalogue every benchmark works on: 10,000 generated entries written as
// Pimbro.dat into a program folder of its own.
struct BenchCatalogue
{
    static const BenchCatalogue& instance();

    QTemporaryDir folder;
    std::vector<FileEntry> entries;
};

// The needle for a benchmark argument: the first 1, 3 or 6 characters of a
// word the catalogue uses, as a user types it, or (argument 0) six characters
// that occur nowhere.
QString benchNeedle(long argument);
