// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QSize>

// Every position and size the windows give is in twips, 1440 to the inch.
// At 96 dots per inch that is 15 twips to a pixel; Qt's own high-DPI scaling
// takes care of screens with more dots.
namespace twips {

inline constexpr int kPerPixel = 15;

constexpr int toPixels(int twips)
{
    return (twips + (twips >= 0 ? kPerPixel / 2 : -kPerPixel / 2)) / kPerPixel;
}
constexpr int fromPixels(int pixels)
{
    return pixels * kPerPixel;
}

QRect rect(int left, int top, int width, int height);
QSize size(int width, int height);

} // namespace twips
