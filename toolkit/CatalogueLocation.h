// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Where the catalogue is read from. Its pins file and keys folder always lie
// in the same folder as the catalogue file, so a user's own catalogue comes
// with its own and never borrows the program's.
//
// The catalogue is, in this order: the file named on the command line; the
// user's own, when their data folder holds one; the program's, beside the
// executable. The user's folder survives an upgrade, which replaces the
// program's folder whole.
class CatalogueLocation final
{
public:
    // A catalogue file's name in a folder that holds one.
    static constexpr QStringView kFileName = u"Pimbro.dat";

    // The catalogue file of `folder`.
    static CatalogueLocation inFolder(const QString& folder);
    // Any catalogue file, which may have any name; a relative path is taken
    // from the current folder.
    static CatalogueLocation ofFile(const QString& path);
    // The order above. `namedFile` is the command line's file, empty when it
    // names none; `userFolder` counts when it holds a catalogue file, even
    // one that cannot be read, so that its failure is reported instead of
    // silently passing over it.
    static CatalogueLocation choose(const QString& namedFile, const QString& userFolder, const QString& programFolder);

    QString file() const { return m_file; }
    QString folder() const;
    QString pinsFile() const;
    QString keysFolder() const;

private:
    explicit CatalogueLocation(QString file);

    QString m_file;
};

// The user's own data folder: "Orvek File Searcher" in $XDG_DATA_HOME, or in
// ~/.local/share when that is unset, empty or not an absolute path.
QString userDataFolder();
