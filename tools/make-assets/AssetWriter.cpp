// SPDX-License-Identifier: GPL-3.0-or-later
#include "AssetWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

#include <stdexcept>

namespace {

// Turns pictures and raw bytes into files below one root folder. Both write methods first send
// their relative path through prepare, which creates the folders on the way and returns the full
// path. A failure they detect ends here as a std::runtime_error naming the file or folder.
[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

} // namespace

AssetWriter::AssetWriter(const QString& rootPath)
    : m_root(rootPath)
{
    // The root must exist beforehand, so a mistyped path throws here instead of growing a new tree
    // through mkpath.
    if (!m_root.exists())
        fail(QStringLiteral("assets folder %1 does not exist").arg(rootPath));
}

void AssetWriter::writeImage(const QString& relativePath, const QImage& image) const
{
    const QString path = prepare(relativePath);
    // Lower case lets "sky.PNG" take the png branch.
    const QString suffix = QFileInfo(path).suffix().toLower();

    QImageWriter writer(path);
    QImage toWrite = image;
    if (suffix == u"png") {
        writer.setFormat("png");
        // Keeps transparency, which the RGB32 conversions of the other two branches drop.
        toWrite = image.convertToFormat(QImage::Format_ARGB32);
    } else if (suffix == u"bmp") {
        // An opaque 32-bit image is what Qt writes as a 24-bit BMP.
        writer.setFormat("bmp");
        toWrite = image.convertToFormat(QImage::Format_RGB32);
    } else if (suffix == u"jpg") {
        // Baseline only: progressive scans are what old decoders refuse.
        writer.setFormat("jpeg");
        writer.setQuality(90);
        writer.setProgressiveScanWrite(false);
        writer.setOptimizedWrite(false);
        toWrite = image.convertToFormat(QImage::Format_RGB32);
    } else {
        fail(QStringLiteral("%1: no picture format for this suffix").arg(relativePath));
    }

    if (!writer.write(toWrite))
        fail(QStringLiteral("%1: %2").arg(relativePath, writer.errorString()));
}

void AssetWriter::writeText(const QString& relativePath, const QByteArray& bytes) const
{
    QFile file(prepare(relativePath));
    // The size comparison catches both the -1 of an error and a short write.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fail(QStringLiteral("%1: %2").arg(relativePath, file.errorString()));
}

QString AssetWriter::prepare(const QString& relativePath) const
{
    const QString path = m_root.filePath(relativePath);
    const QString folder = QFileInfo(path).path();
    // mkpath also succeeds when the folder is already there, so files can share one.
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("cannot create folder %1").arg(folder));
    return path;
}
