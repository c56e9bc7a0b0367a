#pragma once

#include <QPoint>

// The pixel of each mouse-pointer picture that does the pointing, for
// building a QCursor from :/cursors/handshake.png and
// :/cursors/document-hand.png. A picture file cannot carry its hotspot, so
// it is kept here; scripts/make-assets checks that these agree with the
// cursors/hotspots.txt it writes beside the pictures.
namespace CursorHotspots {

QPoint handshake();
QPoint documentHand();

} // namespace CursorHotspots
