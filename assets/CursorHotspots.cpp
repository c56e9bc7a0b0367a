// SPDX-License-Identifier: GPL-3.0-or-later
#include "assets/CursorHotspots.h"

// The top of the clasped hands.
QPoint CursorHotspots::handshake()
{
    return QPoint(13, 9);
}

// The top left corner of the sheet of paper.
QPoint CursorHotspots::documentHand()
{
    return QPoint(1, 1);
}
