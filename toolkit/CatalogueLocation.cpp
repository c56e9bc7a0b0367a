// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/CatalogueLocation.h"

#include "downloads/verification/ReleasePins.h"

#include <QDir>
#include <QFileInfo>

// Settles on one catalogue file and derives the paths beside it. Both named constructors end in
// ofFile(), which makes the path absolute, so a later change of the current folder does not move
// it. choose() returns its first match and does not check that the program's file exists. The pins
// and keys paths are worked out from the stored file on each call.
CatalogueLocation::CatalogueLocation(QString file)
    : m_file(std::move(file))
{
}

CatalogueLocation CatalogueLocation::inFolder(const QString& folder)
{
    return ofFile(QDir(folder).filePath(kFileName.toString()));
}

CatalogueLocation CatalogueLocation::ofFile(const QString& path)
{
    return CatalogueLocation(QFileInfo(path).absoluteFilePath());
}

CatalogueLocation CatalogueLocation::choose(const QString& namedFile, const QString& userFolder,
                                            const QString& programFolder)
{
    if (!namedFile.isEmpty())
        return ofFile(namedFile);
    if (!userFolder.isEmpty()) {
        const CatalogueLocation own = inFolder(userFolder);
        // A link that leads nowhere is still the user's catalogue.
        const QFileInfo ownFile(own.file());
        if (ownFile.exists() || ownFile.isSymLink())
            return own;
    }
    return inFolder(programFolder);
}

QString CatalogueLocation::folder() const
{
    return QFileInfo(m_file).absolutePath();
}

QString CatalogueLocation::pinsFile() const
{
    return QDir(folder()).filePath(ReleasePins::kFileName.toString());
}

QString CatalogueLocation::keysFolder() const
{
    return QDir(folder()).filePath(ReleasePins::kKeysFolder.toString());
}

QString userDataFolder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset or empty variable gives an empty string, which is not an absolute path, so this one
    // test covers all three cases.
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/Orvek File Searcher"));
}
