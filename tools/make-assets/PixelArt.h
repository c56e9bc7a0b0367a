// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>

#include <initializer_list>

// Pictures drawn pixel by pixel as rows of letters, for the mouse pointers:
// at 32 px every outline pixel is a decision, and a row of letters is the
// only drawing that keeps them. '.' is transparent; every other letter must
// be named in the palette.
namespace PixelArt {

struct Ink
{
    char key;
    QColor colour;
};

QImage fromRows(std::initializer_list<const char*> rows, std::initializer_list<Ink> palette);

} // namespace PixelArt
