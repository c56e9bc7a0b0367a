// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/RequiredPicture.h"

#include "failure/Failure.h"
#include "toolkit/Pictures.h"

// Turns an empty result from LoadPicture into an exception, so callers need not check the returned
// pixmap.
QPixmap requiredPicture(const QString& path)
{
    QString problem;
    std::optional<QPixmap> picture = LoadPicture(path, &problem);
    if (!picture)
        throw Failure(problem);
    return *std::move(picture);
}
