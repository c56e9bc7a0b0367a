// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/Module1.h"

namespace Module1 {

SkinRecord CurrentSkin;

} // namespace Module1
