// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>

// The pixel of each mouse-pointer picture that does the pointing, for
// building a QCursor from :/cursors/handshake.png and
// :/cursors/document-hand.png. A picture file cannot carry its hotspot, so
// it is kept here, the one place: the asset generator compiles this file in
// and writes cursors/hotspots.txt from it beside the pictures.
namespace CursorHotspots {

QPoint handshake();
QPoint documentHand();

} // namespace CursorHotspots
