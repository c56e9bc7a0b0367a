// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/Twips.h"

namespace twips {

QRect rect(int left, int top, int width, int height)
{
    // Each value is rounded by itself: left 22 and width 22 give 1 and 1, though 44 twips alone
    // round to 3.
    return QRect(toPixels(left), toPixels(top), toPixels(width), toPixels(height));
}

QSize size(int width, int height)
{
    return QSize(toPixels(width), toPixels(height));
}

} // namespace twips
