// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <initializer_list>
#include <utility>

// Small helpers shared by the viewer's pictures.
namespace Brushes {

using Stops = std::initializer_list<std::pair<qreal, QColor>>;

QColor mix(const QColor& from, const QColor& to, qreal amount);
QColor withAlpha(QColor colour, int alpha);

QLinearGradient linear(QPointF from, QPointF to, Stops stops);
QRadialGradient radial(QPointF centre, qreal radius, Stops stops);

// A glow of light that fades to nothing at its radius.
void glow(QPainter& painter, QPointF centre, qreal radius, const QColor& colour);

// Darkens the corners a little, as a lens or a painter's eye would.
void vignette(QPainter& painter, const QSize& size, int strength);

// Fine noise over the whole picture. Smooth gradients otherwise break into
// visible bands once saved as JPEG; a little grain also reads as paper.
void grain(QImage& image, int strength, quint32 seed);

} // namespace Brushes
