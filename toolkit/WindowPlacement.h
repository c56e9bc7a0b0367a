// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>

class QWidget;

// Puts a window in the middle of its screen (the primary one when it has none
// yet), frame included.
void centreOnScreen(QWidget* window);
// Puts a window in the middle of another one, moved as little as it takes
// to stay on that one's screen.
void centreOver(QWidget* window, const QWidget* over);
// Puts a window's middle at centre, moved as little as it takes to stay on
// its screen: a window that grows grows around its middle.
void centreAt(QWidget* window, QPoint centre);

// For a window of fixed size, from its changeEvent: takes back a maximised or
// full-screen state that a window-system request gave it. Under Wayland the
// compositor expects the next frame to fill the maximised size, and answers
// one of the fixed size with a protocol error that ends the program; the
// window's surface is therefore withdrawn and shown again in its normal state
// before that frame is drawn.
void keepNormalState(QWidget* window);
