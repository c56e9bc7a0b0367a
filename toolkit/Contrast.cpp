// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/Contrast.h"

#include <algorithm>
#include <cmath>

namespace {

double linearComponent(double srgb)
{
    return srgb <= 0.04045 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4);
}

bool readable(const QColor& text, const QColor& background)
{
    return contrast::ratio(text, background) >= contrast::kReadable;
}

} // namespace

namespace contrast {

double relativeLuminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * linearComponent(rgb.redF()) + 0.7152 * linearComponent(rgb.greenF())
           + 0.0722 * linearComponent(rgb.blueF());
}

double ratio(const QColor& first, const QColor& second)
{
    const double a = relativeLuminance(first) + 0.05;
    const double b = relativeLuminance(second) + 0.05;
    return std::max(a, b) / std::min(a, b);
}

QColor readableLinkColour(const QColor& preferred, const QColor& fallback, const QColor& background)
{
    if (readable(preferred, background))
        return preferred;
    if (fallback.isValid() && readable(fallback, background))
        return fallback;

    // Black and white are the two ends of every hue's lightness, and one of
    // them is always at least 4.58 : 1 from any background, so the walk
    // outwards from the preferred lightness always ends.
    const QColor hsl = preferred.toHsl();
    const int hue = hsl.hslHue();
    const int saturation = hsl.hslSaturation();
    const int lightness = hsl.lightness();
    for (int step = 1; step <= 255; ++step) {
        for (const int candidate : {lightness + step, lightness - step}) {
            if (candidate < 0 || candidate > 255)
                continue;
            const QColor colour = QColor::fromHsl(hue, saturation, candidate).toRgb();
            if (readable(colour, background))
                return colour;
        }
    }
    return ratio(Qt::white, background) >= ratio(Qt::black, background) ? QColor(Qt::white) : QColor(Qt::black);
}

} // namespace contrast
