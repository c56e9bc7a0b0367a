// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/Pictures.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

namespace {

std::nullopt_t refuse(QString* problem, const QString& reason)
{
    if (problem)
        *problem = reason;
    return std::nullopt;
}

} // namespace

std::optional<QPixmap> LoadPicture(const QString& path, QString* problem)
{
    if (path.isEmpty())
        return refuse(problem, QStringLiteral("Cannot load a picture: no file name was given."));

    // QImageReader alone would name a missing file "Unknown error" or similar;
    // a person fixing the installation needs to know the file is not there.
    // One arg() call: a path holding "%1" must stay as it is.
    const auto cannot = [&path](const QString& why) {
        return QStringLiteral("Cannot load the picture \"%1\": %2").arg(path, why);
    };
    const QFileInfo info(path);
    if (!info.exists())
        return refuse(problem, cannot(QStringLiteral("the file does not exist.")));
    if (info.isDir())
        return refuse(problem, cannot(QStringLiteral("it is a folder, not a file.")));
    // Opening a named pipe waits for a writer that never comes, and a device
    // may never end: only a plain file (or a link to one) is read. A resource
    // built into the program counts as a plain file.
    if (!info.isFile())
        return refuse(problem, cannot(QStringLiteral("it is not a plain file.")));

    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull())
        return refuse(problem, cannot(reader.errorString() + u'.'));
    return QPixmap::fromImage(image);
}
