// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCursor>
#include <QFont>
#include <QIcon>

// The program's look, shared by its windows.

// Regular "MS Sans Serif" at 8.25 pt. Where that face is missing, a free sans
// of nearly the same metrics stands in, so no caption is clipped.
QFont programFont();
// The links' font: the program's font in bold.
QFont linkFont();

// A white letter i on a navy disc.
QIcon programIcon();
// For windows that show no icon: an empty one, since a window given none
// takes the program's.
QIcon blankIcon();

// The site link's pointer (a handshake) and the download link's (a hand
// holding a document).
QCursor handshakePointer();
QCursor documentHandPointer();
