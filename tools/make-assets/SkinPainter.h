// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>

// The default skin: the site window's background colour and the three looks
// of its back button.
namespace SkinPainter {

enum class Look {
    Normal,
    Pressed,
    Released,
};

QColor background();

// The skin file's colour value: red in the lowest byte, then green, then blue.
quint32 colourValue(const QColor& colour);

QImage backButton(Look look);

// skin.dat: title line, version item, background colour, each ended by CR LF.
QByteArray skinFile();

} // namespace SkinPainter
