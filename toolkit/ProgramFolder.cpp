// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/ProgramFolder.h"

#include <QCoreApplication>
#include <QFileInfo>

QString programFolder()
{
    const QFileInfo executable(QCoreApplication::applicationFilePath());
    // Empty when the file cannot be found, for instance once a running executable has been
    // deleted; the unresolved path is used then.
    const QString canonical = executable.canonicalFilePath();
    return QFileInfo(canonical.isEmpty() ? executable.absoluteFilePath() : canonical).absolutePath();
}
