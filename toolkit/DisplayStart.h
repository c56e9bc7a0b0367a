// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

// The displays the application object will try to open, as the command line
// and the environment name them, in the order Qt tries them: the platform of
// -platform or QT_QPA_PLATFORM (a list separated by ';'), or else Wayland
// when WAYLAND_DISPLAY is set or the session is a Wayland one, then X11.
struct DisplayRequest
{
    QString platform;       // as given; empty when neither names one
    QString x11Display;     // -display, else DISPLAY; empty when neither is set
    QString waylandDisplay; // WAYLAND_DISPLAY; empty when unset
    QString sessionType;    // XDG_SESSION_TYPE

    // From the values of -platform and -display (empty when not given) and
    // the process's environment.
    static DisplayRequest of(const QString& platformOption, const QString& displayOption);
};

// The one line a start without a display prints: which display could not be
// opened, and how to get one.
QString noDisplayText(const QString& programName, const DisplayRequest& request);

// Runs `open`, which constructs the application object and with it opens the
// display. Where Qt would abort the process because it cannot, this prints
// noDisplayText on standard error and ends the process with status 1. What
// Qt says while it tries is held back, and passed on once a display is open.
void openDisplay(const std::function<void()>& open, const QString& programName, const DisplayRequest& request);
