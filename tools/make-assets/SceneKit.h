// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRandomGenerator>
#include <QRectF>

// Drawing steps that more than one of the viewer's pictures uses.
namespace SceneKit {

// How a picture is finished once drawn: its corners darkened by `vignette`,
// then a grain from `grainSeed`, a seed of its own so no two pictures share
// their noise.
struct Finish
{
    int vignette;
    quint32 grainSeed;
};

// Paints one picture the way all of them are painted: `draw` paints on a
// black canvas of the given size with antialiasing on, then the picture is
// finished. `draw` may read what it has painted so far from `canvas`.
QImage paintScene(QSize size, Finish finish, void (*draw)(QPainter& painter, const QImage& canvas));

QPen stroke(const QColor& colour, qreal width);
void fill(QPainter& painter, const QPainterPath& path, const QBrush& brush);

// A thin band of colour that fades out at both ends: a cloud at sunset, a
// ripple, light caught by sand.
void drawSoftStreak(QPainter& painter, const QRectF& streak, const QColor& colour);

// A mountain ridge from one side to the other, filled down to bottom.
QPainterPath ridge(QRandomGenerator& random, qreal width, qreal base, qreal amplitude, qreal roughness, qreal bottom);

void drawPine(QPainter& painter, QPointF foot, qreal height, const QColor& colour);

// Pines standing along the top edge of a ridge.
void drawForestOn(QPainter& painter, QRandomGenerator& random, const QPainterPath& crest, qreal width, int trees,
                  qreal minHeight, qreal maxHeight, const QColor& colour);

// A band of haze across the picture, densest in its middle.
void drawMist(QPainter& painter, qreal width, qreal top, qreal bottom, const QColor& colour);

} // namespace SceneKit
