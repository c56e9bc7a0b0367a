// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>

// The two mouse pointers of the main window's links, with the pixel that
// does the pointing: the program's own, from assets/CursorHotspots, so the
// drawing and the pointer built from it cannot disagree.
struct CursorPicture
{
    QString fileName;
    QImage image;
    QPoint hotspot;
};

namespace Cursors {

// Over the link to the archive site: two hands shaking.
CursorPicture handshake();

// Over the download link: a hand holding a sheet of paper.
CursorPicture documentHand();

} // namespace Cursors
