// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>
#include <QString>

// A picture a window cannot do without: loaded through the toolkit, and when
// it cannot be, Failure with the toolkit's reason, which names the path.
QPixmap requiredPicture(const QString& path);
