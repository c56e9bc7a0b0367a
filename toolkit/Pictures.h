// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>
#include <QString>

#include <optional>

// Loads a BMP (or any other picture Qt reads) from a plain file. A picture
// that cannot be loaded gives no picture, and the reason, naming the path, in
// `problem` when one is given.
std::optional<QPixmap> LoadPicture(const QString& path, QString* problem = nullptr);
