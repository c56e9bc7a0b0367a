// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The one thing the program remembers from one run to the next: the folder
// the user last chose to save a download in. It is kept in the user's
// settings file (QSettings: $XDG_CONFIG_HOME, named after the program).
class LastSaveFolder final
{
public:
    // The folder the save dialog opens in: the remembered one while it is
    // still a folder, otherwise the desktop's Downloads folder, or home.
    static QString folder();
    static void remember(const QString& folder);
    // The settings file the folder is kept in.
    static QString settingsFile();
};
