// SPDX-License-Identifier: GPL-3.0-or-later
#include "PixelArt.h"

#include <QString>

#include <cstring>
#include <stdexcept>

// Turns rows of characters into an image, one pixel per character; the first row sets the width
// and the number of rows the height. An empty list, a row of another length or a letter missing
// from the palette throws std::runtime_error.
QImage PixelArt::fromRows(std::initializer_list<const char*> rows, std::initializer_list<Ink> palette)
{
    if (rows.size() == 0)
        throw std::runtime_error("pixel art without rows");
    const int width = static_cast<int>(std::strlen(*rows.begin()));

    QImage image(width, static_cast<int>(rows.size()), QImage::Format_ARGB32);
    // QImage starts with undefined pixels, and '.' is skipped below without writing.
    image.fill(Qt::transparent);

    int y = 0;
    for (const char* row : rows) {
        // Checked before the row is indexed, so row[x] cannot run past its end.
        if (static_cast<int>(std::strlen(row)) != width) {
            throw std::runtime_error(QStringLiteral("pixel art row %1 is not %2 wide").arg(y).arg(width).toStdString());
        }
        for (int x = 0; x < width; ++x) {
            const char key = row[x];
            if (key == '.')
                continue;
            bool known = false;
            for (const Ink& ink : palette) {
                // The first match wins if a key is listed twice.
                if (ink.key == key) {
                    image.setPixelColor(x, y, ink.colour);
                    known = true;
                    break;
                }
            }
            if (!known) {
                throw std::runtime_error(QStringLiteral("pixel art row %1 uses '%2', which has no colour")
                                             .arg(y)
                                             .arg(QLatin1Char(key))
                                             .toStdString());
            }
        }
        ++y;
    }
    return image;
}
