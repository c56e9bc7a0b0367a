// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>

// Heads and shoulders in a flat illustrated style, shared by the viewer's
// portraits. A head is measured by its height from crown to chin; every
// feature is placed as a fraction of it, so one drawing serves every size.
namespace FigurePainter {

struct Colouring
{
    QColor skin;
    QColor skinShade;
    QColor hair;
    QColor hairShine;
    QColor lips;
    QColor eyes = QColor(52, 34, 28);
    QColor blush = QColor(232, 120, 120, 70);
};

enum class HairStyle {
    Long,
    Bun,
    Bob,
    Curls,
    Scarf,
};

struct Head
{
    QPointF centre;
    qreal height = 100;
    // Turning the face a little (−1 left to 1 right) moves its features
    // sideways, which is all a flat drawing needs to look three-quarter.
    qreal turn = 0;
    HairStyle hair = HairStyle::Long;
    bool eyesOpen = true;
    bool glasses = false;
    QColor scarf = QColor(); // for HairStyle::Scarf
    QColor glassesFrame = QColor(92, 64, 36);
};

qreal faceWidth(const Head& head);
QPainterPath faceOutline(const Head& head);

// A portrait is drawn back to front: hair behind the shoulders, the clothes
// (by the caller), the neck, a collar (by the caller), the face, then the
// hair or scarf in front of it.
void drawHairBack(QPainter& painter, const Head& head, const Colouring& colouring);
void drawNeck(QPainter& painter, const Head& head, const Colouring& colouring, qreal length);
void drawFace(QPainter& painter, const Head& head, const Colouring& colouring);
void drawHairFront(QPainter& painter, const Head& head, const Colouring& colouring);

// A shoulder line falling from the base of the neck to the picture's bottom;
// the caller fills it with the clothes.
QPainterPath torso(QPointF neckBase, qreal shoulderWidth, qreal bottom);

} // namespace FigurePainter
