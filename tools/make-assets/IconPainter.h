// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>

// The program's icon: a white letter i on a navy disc. Every size is drawn
// for its own pixel grid instead of scaled from the largest, so the letter's
// strokes stay whole pixels wide and the small icons stay sharp.
namespace IconPainter {

QImage paint(int size);

// The same drawing as a scalable picture, on the grid of the 256 px icon.
QByteArray svg();

} // namespace IconPainter
