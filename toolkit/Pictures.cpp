#include "toolkit/Pictures.h"

#include "toolkit/ToolkitError.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

QPixmap LoadPicture(const QString& path)
{
    if (path.isEmpty())
        throw ToolkitError(QStringLiteral("Cannot load a picture: no file name was given."));

    // QImageReader alone would name a missing file "Unknown error" or similar;
    // a person fixing the installation needs to know the file is not there.
    const QFileInfo info(path);
    if (!info.exists())
        throw ToolkitError(QStringLiteral("Cannot load the picture \"%1\": the file does not exist.").arg(path));
    if (info.isDir())
        throw ToolkitError(QStringLiteral("Cannot load the picture \"%1\": it is a folder, not a file.").arg(path));

    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        throw ToolkitError(
            QStringLiteral("Cannot load the picture \"%1\": %2.").arg(path, reader.errorString()));
    }
    return QPixmap::fromImage(image);
}
