// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/FileEntry.h"

#include <QByteArray>
#include <QString>

#include <vector>

// Makes catalogues of any size with texts of realistic length for tests and
// benchmarks: headings of about 25 characters, subheadings of about 30,
// descriptions of about 200.
struct GeneratorOptions
{
    int entries = 100;
    quint32 seed = 1;
    bool commas = false; // some texts hold commas, so they must be written quoted
    bool quotes = false; // some unquoted texts hold double quotes inside them
    QString prefix = QStringLiteral("https://files.orvek.example/archive/");
};

std::vector<FileEntry> generateEntries(const GeneratorOptions& options);

// The catalogue file's bytes: count, prefix and entries, one item a line,
// CR LF line ends, UTF-8. Throws std::invalid_argument for a text that the
// item syntax cannot carry (a comma and a double quote together).
QByteArray writeCatalogue(const QString& prefix, const std::vector<FileEntry>& entries);
QByteArray writeCatalogue(int count, const QString& prefix, const std::vector<FileEntry>& entries);

// One item as the catalogue file carries it: quoted when it has to be.
QString formatItem(const QString& text);
