// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "windows/SkinLoader.h"

#include <QColor>
#include <QList>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

// One look of the back button as a test draws it: a picture of one colour in
// a size of its own, so a picture shown in the wrong place shows.
struct SkinLook
{
    QString file;
    QSize size;
    QColor colour;
};

// A program folder and a separate current folder under one fresh root, as the
// site window finds them: the skins under the program folder's "skins", the
// selection file in the current folder. The folders' names are given, so a
// test can try names that a message template would take for placeholders.
// Paths are canonical, as the loader's messages give them.
class SkinFolders
{
public:
    explicit SkinFolders(const QString& programName = QStringLiteral("program"),
                         const QString& currentName = QStringLiteral("current"));
    Q_DISABLE_COPY_MOVE(SkinFolders)

    bool isValid() const;
    QString root() const;
    QString programFolder() const;
    QString currentFolder() const;
    QString skinsFolder() const;
    QString skinFolder(const QString& name) const;
    QString selectionFile() const;
    SkinLoader loader() const;

    // The selection file names `name`, one unquoted item.
    void select(const QString& name) const;
    // The skin `name` under the skins folder: its skin.dat, and a BMP for
    // each look.
    void writeSkin(const QString& name, const QByteArray& skinFile, const QList<SkinLook>& looks) const;
    // The same in any folder, for skins the loader must not reach.
    static void writeSkinAt(const QString& folder, const QByteArray& skinFile, const QList<SkinLook>& looks);
    static void writePicture(const QString& path, const SkinLook& look);

private:
    QTemporaryDir m_root;
    QString m_programFolder;
    QString m_currentFolder;
};
