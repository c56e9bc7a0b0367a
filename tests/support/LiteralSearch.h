// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/FileEntry.h"

#include <QString>

#include <span>
#include <vector>

// The search exactly as the program describes it, with nothing precomputed:
// every field lower-cased afresh, all three tests made for every entry.
// `files` are the catalogue's entries in order; the result holds the slot
// (from 1) of each entry that matches, in catalogue order. Tests compare the
// program's search with it, and the benchmarks measure it.
std::vector<int> literalSearch(std::span<const FileEntry> files, const QString& searchText, int descriptionsToo);
