#pragma once

#include <QPixmap>
#include <QString>

// Loads a BMP (or any other picture Qt reads) from a file. A picture that
// cannot be loaded throws ToolkitError naming the path and the reason.
QPixmap LoadPicture(const QString& path);
