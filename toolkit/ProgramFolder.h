// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The folder holding the running executable, with symbolic links resolved, so
// a link to the program elsewhere still finds the data files beside the real one.
QString programFolder();
