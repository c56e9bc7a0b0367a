// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

// Contrast between a text colour and its background, as WCAG 2 measures it:
// the relative luminances of the two, each plus 0.05, divided larger by
// smaller; from 1 (the same) to 21 (black on white).
namespace contrast {

// What normal-sized text needs to be read comfortably (WCAG 2 AA).
inline constexpr double kReadable = 4.5;

// The colour's relative luminance, 0 (black) to 1 (white), from its sRGB
// components; the alpha channel is ignored.
double relativeLuminance(const QColor& colour);
double ratio(const QColor& first, const QColor& second);

// The colour a link is drawn in over `background`: `preferred` while it stays
// readable; otherwise `fallback` (the palette's link colour) if that is;
// otherwise the colour of `preferred`'s hue and saturation whose lightness is
// nearest to its own and still readable.
QColor readableLinkColour(const QColor& preferred, const QColor& fallback, const QColor& background);

} // namespace contrast
