// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "toolkit/ColourValue.h"
#include "windows/Module1.h"

#include <QPixmap>
#include <QString>

#include <optional>

// Finds and reads the skin of the site window: the selection file in the
// current folder, or else the program's folder, names a skin, whose folder
// lies under "skins" in the program's folder. Both folders are given, so that
// a start from another folder than the program's own behaves as it does in
// use.
//
// Every failure (a data file, a skin name or a picture the program cannot use)
// throws Failure naming the file and what was wrong.
class SkinLoader final
{
public:
    SkinLoader(const QString& programFolder, const QString& currentFolder);

    struct Skin
    {
        ColourValue backColour;
        QPixmap normal;
        QPixmap down;
        QPixmap up;
    };

    // Reads the selection file, then the skin's description file, writing its
    // fields into `record` as they are read, then loads the three pictures.
    Skin load(SkinRecord& record) const;

private:
    // The selection file that is read: the current folder's while it has
    // one, even one that cannot be read, else the program folder's.
    QString selectionFilePath() const;
    QString skinsFolder() const;
    // Why `name` cannot name a skin folder, judged on the name alone; nothing
    // when it is a plain folder name.
    static std::optional<QString> nameProblem(const QString& name);
    static QString readSkinName(const QString& selectionFile);
    // The canonical path of the named skin's folder, which must lie inside the
    // skins folder; messages name the selection file it came from.
    QString skinFolder(const QString& name, const QString& selectionFile) const;
    ColourValue readSkinFile(const QString& folder, SkinRecord& record) const;

    QString m_programFolder;
    QString m_currentFolder;
};
