// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDir>
#include <QImage>
#include <QString>

// Writes the generated files below the assets folder. Every write either
// succeeds or throws, so a half-made set of pictures never looks finished.
class AssetWriter final
{
public:
    explicit AssetWriter(const QString& rootPath);

    // The format follows the file's suffix: png, bmp or jpg.
    void writeImage(const QString& relativePath, const QImage& image) const;
    void writeText(const QString& relativePath, const QByteArray& bytes) const;

private:
    QString prepare(const QString& relativePath) const;

    QDir m_root;
};
