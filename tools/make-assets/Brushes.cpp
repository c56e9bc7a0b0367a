// SPDX-License-Identifier: GPL-3.0-or-later
#include "Brushes.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

// Holds the colour, gradient and finishing helpers for painted scenes. linear and radial build
// gradients from lists of stops, and glow and vignette paint with radial ones, putting the painter
// back as they found it. grain works on the pixels of a finished image instead.
QColor Brushes::mix(const QColor& from, const QColor& to, qreal amount)
{
    const auto blend = [amount](qreal a, qreal b) { return a + (b - a) * amount; };
    return QColor::fromRgbF(
        static_cast<float>(blend(from.redF(), to.redF())), static_cast<float>(blend(from.greenF(), to.greenF())),
        static_cast<float>(blend(from.blueF(), to.blueF())), static_cast<float>(blend(from.alphaF(), to.alphaF())));
}

QColor Brushes::withAlpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

QLinearGradient Brushes::linear(QPointF from, QPointF to, Stops stops)
{
    QLinearGradient gradient(from, to);
    for (const auto& [at, colour] : stops)
        gradient.setColorAt(at, colour);
    return gradient;
}

QRadialGradient Brushes::radial(QPointF centre, qreal radius, Stops stops)
{
    QRadialGradient gradient(centre, radius);
    for (const auto& [at, colour] : stops)
        gradient.setColorAt(at, colour);
    return gradient;
}

void Brushes::glow(QPainter& painter, QPointF centre, qreal radius, const QColor& colour)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    // A colour with alpha 150 falls to 75 at 0.4 of the radius and to 0 at the rim, so the disc
    // has no visible edge.
    painter.setBrush(radial(
        centre, radius, {{0.0, colour}, {0.4, withAlpha(colour, colour.alpha() / 2)}, {1.0, withAlpha(colour, 0)}}));
    painter.drawEllipse(centre, radius, radius);
    painter.restore();
}

void Brushes::vignette(QPainter& painter, const QSize& size, int strength)
{
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    // The corners lie at about 0.81 of this radius, so they get some 45 percent of the strength:
    // 110 darkens them with alpha 49.
    const qreal radius = std::hypot(size.width(), size.height()) * 0.62;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(radial(centre, radius,
                            {{0.0, QColor(0, 0, 0, 0)}, {0.65, QColor(0, 0, 0, 0)}, {1.0, QColor(0, 0, 0, strength)}}));
    painter.drawRect(QRect(QPoint(0, 0), size));
    painter.restore();
}

void Brushes::grain(QImage& image, int strength, quint32 seed)
{
    QRandomGenerator random(seed);
    // Must come before the loop, which reads each line as 32-bit QRgb values.
    image = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Strength 3 gives -3 to 3. All three channels get the same amount, which changes
            // brightness and hardly the hue.
            const int noise = random.bounded(2 * strength + 1) - strength;
            const QRgb pixel = line[x];
            line[x] = qRgb(std::clamp(qRed(pixel) + noise, 0, 255), std::clamp(qGreen(pixel) + noise, 0, 255),
                           std::clamp(qBlue(pixel) + noise, 0, 255));
        }
    }
}
