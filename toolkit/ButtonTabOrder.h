// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QDialogButtonBox;

// A button box makes the first button in the desktop's order its focus proxy;
// where that is not the first button added (GNOME and macOS put the accepting
// one last), Tab from the last button lands on the proxy again, and with three
// buttons or more one of them is never reached. Call once its buttons are in.
void keepEveryButtonInTabReach(QDialogButtonBox* box);
