// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/LastSaveFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString& folderKey()
{
    // Made once and shared by the reader and the writer, so both use the same key.
    static const QString key = QStringLiteral("lastSaveFolder");
    return key;
}

QSettings settings()
{
    // The program names only itself; without an organisation QSettings
    // would refuse to write, so the program's name stands for both.
    const QString application = QCoreApplication::applicationName();
    const QString organisation = QCoreApplication::organizationName();
    // The scope and both names fix which file is opened, so folder(), remember() and
    // settingsFile() must all go through here to agree on it.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, organisation.isEmpty() ? application : organisation,
                     application);
}

QString downloadsOrHome()
{
    // The location may be empty or name a folder that was never created, so both are checked
    // before home is used instead.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    return QDir::homePath();
}

} // namespace

QString LastSaveFolder::folder()
{
    // A key not yet written reads as an empty string, so a first run falls back just as a vanished
    // folder does.
    const QString remembered = settings().value(folderKey()).toString();
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir())
        return remembered;
    return downloadsOrHome();
}

void LastSaveFolder::remember(const QString& folder)
{
    // Cleaned first so that spellings such as /a/b/ and /a//b both compare as /a/b, and the
    // setting is written only when the folder differs.
    const QString cleaned = QDir::cleanPath(folder);
    QSettings stored = settings();
    if (stored.value(folderKey()).toString() != cleaned)
        stored.setValue(folderKey(), cleaned);
}

QString LastSaveFolder::settingsFile()
{
    return settings().fileName();
}
