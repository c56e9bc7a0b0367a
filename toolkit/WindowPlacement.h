// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

// Puts a window in the middle of its screen (the primary one when it has none
// yet), frame included.
void centreOnScreen(QWidget* window);
