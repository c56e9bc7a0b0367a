// SPDX-License-Identifier: GPL-3.0-or-later
#include "SceneCommon.h"

#include <array>
#include <utility>

namespace Scenes {

namespace {

// Paints a beach at sunset with a woman walking in the wind. beach passes drawBeachScene to
// paintScene, and that function layers sky, sun, clouds, sea, sand, walker, gulls and grass from
// back to front. The walker is built from helpers that share the colours below and one set of
// fixed coordinates, and their order decides which part hides which. The helpers may leave pen and
// brush changed, so each sets what it needs before it draws.
void drawGrassTuft(QPainter& painter, QRandomGenerator& random, QPointF base, int blades, qreal height,
                   const QColor& colour)
{
    for (int i = 0; i < blades; ++i) {
        // From -1 to 0.98; negative values lean to the left.
        const qreal lean = (random.bounded(100) - 50) / 50.0;
        const qreal tall = height * (0.5 + random.bounded(50) / 100.0);
        const QPointF root = base + QPointF(random.bounded(30) - 15, 0);
        QPainterPath blade;
        blade.moveTo(root);
        // The control point leans less than the tip, so a blade rises steeply and bends over near
        // its end. With lean 0.5 and tall 40 the control point is 4 across and 24 up, the tip 11
        // across and 40 up.
        blade.quadTo(root + QPointF(lean * tall * 0.2, -tall * 0.6), root + QPointF(lean * tall * 0.55, -tall));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(stroke(colour, 1.6 + random.bounded(10) / 10.0));
        painter.drawPath(blade);
    }
}

// The walker's colours, lit from the sun low on the left.
const QColor skin(214, 150, 112);
const QColor skinLit(242, 186, 140);
const QColor hair(46, 28, 30);
// The three dress tones run from left to right in both the skirt and the bodice, which keeps the
// light on the sun's side.
const QColor dressLit(255, 156, 112);
const QColor dress(232, 96, 84);
const QColor dressShade(160, 56, 72);
const QColor straw(236, 202, 138);
const QColor strawShade(184, 140, 92);
// Shared by the sash, the hat band and the band's loose tail.
const QColor ribbon(112, 44, 70);

// Her shadow stretches away from the low sun.
void drawShadow(QPainter& painter)
{
    QPainterPath shadow;
    shadow.moveTo(328, 350);
    shadow.quadTo(400, 352, 486, 364);
    shadow.quadTo(420, 370, 336, 356);
    shadow.closeSubpath();
    fill(painter, shadow, QColor(110, 60, 80, 90));
}

// Hair blown out behind her.
void drawBlownHair(QPainter& painter)
{
    QPainterPath hairFlow;
    // The roots lie where head and hat are painted later, which hides the join.
    hairFlow.moveTo(348, 114);
    hairFlow.cubicTo(372, 108, 380, 128, 392, 148);
    hairFlow.cubicTo(400, 160, 404, 170, 414, 176);
    hairFlow.quadTo(394, 176, 385, 168);
    hairFlow.cubicTo(376, 160, 368, 157, 358, 150);
    hairFlow.closeSubpath();
    fill(painter, hairFlow, hair);
}

// The skirt, filled by the wind, and her feet under it.
void drawSkirtAndFeet(QPainter& painter)
{
    QPainterPath skirt;
    skirt.moveTo(347, 203);
    skirt.lineTo(366, 203);
    // The right side swings out 66 from the waist, the left only about 26, and this makes the wind
    // blow to the right.
    skirt.cubicTo(378, 250, 398, 298, 432, 328);
    skirt.quadTo(420, 336, 426, 345);
    skirt.quadTo(402, 353, 380, 348);
    skirt.quadTo(355, 355, 334, 350);
    skirt.quadTo(326, 349, 321, 346);
    skirt.cubicTo(330, 300, 340, 250, 347, 203);
    skirt.closeSubpath();
    // Both end points have the same y, so the colour depends on x alone; the plain dress tone
    // falls at about x 359.
    fill(painter, skirt, Brushes::linear({320, 0}, {432, 0}, {{0.0, dressLit}, {0.35, dress}, {1.0, dressShade}}));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(stroke(withAlpha(dressShade.darker(120), 120), 1.4));
    // One path holds three separate open curves. The brush is off because Qt would otherwise close
    // and fill them.
    QPainterPath folds;
    folds.moveTo(356, 210);
    folds.cubicTo(360, 260, 368, 300, 376, 346);
    folds.moveTo(362, 212);
    folds.cubicTo(376, 260, 394, 300, 414, 340);
    folds.moveTo(351, 214);
    folds.cubicTo(348, 260, 346, 300, 352, 350);
    painter.drawPath(folds);
    painter.setPen(stroke(withAlpha(QColor(255, 214, 160), 200), 1.6));
    painter.drawLine(QPointF(346, 208), QPointF(323, 344));

    // Bare feet under the hem.
    painter.setPen(Qt::NoPen);
    painter.setBrush(skin.darker(110));
    painter.drawEllipse(QPointF(336, 352), 6, 2.5);
    painter.drawEllipse(QPointF(352, 353), 6, 2.5);
}

// The bodice with its ribbon, and the arm nearer the sun hanging at her side.
void drawBodiceAndArm(QPainter& painter)
{
    QPainterPath bodice;
    bodice.moveTo(341, 152);
    bodice.quadTo(354, 147, 369, 152);
    bodice.lineTo(368, 175);
    bodice.quadTo(364, 196, 366, 204);
    bodice.lineTo(347, 204);
    bodice.quadTo(346, 190, 343, 175);
    bodice.closeSubpath();
    fill(painter, bodice, Brushes::linear({340, 0}, {370, 0}, {{0.0, dressLit}, {0.5, dress}, {1.0, dressShade}}));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ribbon);
    // Covers the seam where the bodice, ending at y 204, overlaps the skirt, starting at 203.
    painter.drawRoundedRect(QRectF(346, 199, 21, 6), 2, 2);

    // The arm nearer the sun hangs at her side.
    painter.setBrush(Qt::NoBrush);
    QPainterPath arm;
    arm.moveTo(344, 156);
    arm.quadTo(336, 178, 340, 202);
    painter.setPen(stroke(skinLit, 6.5));
    painter.drawPath(arm);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dressLit);
    // The sleeve hides the round upper end of the thick stroke that forms the arm.
    painter.drawEllipse(QPointF(344, 159), 6, 7);
}

// Neck and head, in profile towards the sun.
void drawProfileHead(QPainter& painter)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(skin);
    // Reaches from inside the head down to the bodice, so that no gap shows at either end.
    painter.drawRect(QRectF(349, 136, 8, 16));
    QPainterPath head;
    head.addEllipse(QPointF(352, 127), 11, 14);
    head.moveTo(342, 124);
    // Bulges about 1.5 beyond the left edge of the ellipse and gives the profile its nose.
    head.quadTo(337, 130, 342, 133);
    head.closeSubpath();
    fill(painter, head.simplified(), Brushes::linear({340, 0}, {362, 0}, {{0.0, skinLit}, {1.0, skin}}));
    QPainterPath hairCap;
    hairCap.addEllipse(QPointF(359, 125), 8.5, 14);
    hairCap.addEllipse(QPointF(352, 116), 11, 6);
    fill(painter, hairCap.simplified(), hair);
}

// Straw hat with a wide brim.
void drawStrawHat(QPainter& painter)
{
    painter.save();
    // Moves the origin to the middle of the brim, so the hat is drawn level round (0, 0) and
    // tilted as a whole. A negative angle turns it anticlockwise, which lifts the right end of the
    // brim by about 5.
    painter.translate(351, 118);
    painter.rotate(-9);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brushes::linear({-32, 0}, {32, 0}, {{0.0, straw.lighter(108)}, {1.0, strawShade}}));
    painter.drawEllipse(QPointF(0, 0), 32, 8);
    QPainterPath crownOfHat;
    crownOfHat.moveTo(-13, 0);
    crownOfHat.cubicTo(-13, -18, 13, -18, 13, 0);
    crownOfHat.closeSubpath();
    fill(painter, crownOfHat, Brushes::linear({-13, 0}, {13, 0}, {{0.0, straw.lighter(112)}, {1.0, strawShade}}));
    painter.setBrush(ribbon);
    painter.drawRect(QRectF(-13, -5, 26, 4));
    QPainterPath tail;
    tail.moveTo(12, -4);
    tail.cubicTo(22, -4, 28, 4, 40, 2);
    tail.lineTo(38, 6);
    tail.cubicTo(28, 8, 20, 2, 12, 0);
    tail.closeSubpath();
    fill(painter, tail, ribbon);
    painter.restore();
}

// The other arm holds the hat on against the wind.
void drawRaisedArm(QPainter& painter)
{
    painter.setBrush(Qt::NoBrush);
    QPainterPath raised;
    raised.moveTo(366, 157);
    raised.quadTo(386, 146, 377, 117);
    painter.setPen(stroke(skin, 6));
    painter.drawPath(raised);
    painter.setPen(Qt::NoPen);
    painter.setBrush(skin);
    // The hand has to meet the tilted brim: a point 25 to the right of the hat's centre ends up
    // near (376, 114). Moving or turning the hat means moving this too.
    painter.drawEllipse(QPointF(376, 116), 4, 4.5);
    painter.setBrush(dress);
    painter.drawEllipse(QPointF(366, 158), 6, 7);
}

// Shadow and loose hair go first because the body covers them. The bodice must follow the skirt to
// hide its waist, the hat must follow the head, and the raised arm comes last so that the hand
// lies over the brim.
void drawBeachWalker(QPainter& painter)
{
    drawShadow(painter);
    drawBlownHair(painter);
    drawSkirtAndFeet(painter);
    drawBodiceAndArm(painter);
    drawProfileHead(painter);
    drawStrawHat(painter);
    drawRaisedArm(painter);
}

void drawBeachScene(QPainter& painter, const QImage& canvas)
{
    const qreal w = canvas.width();
    const qreal h = canvas.height();
    const qreal horizon = 232;
    const QPointF sun(150, 214);

    painter.fillRect(QRectF(0, 0, w, horizon), Brushes::linear({0, 0}, {0, horizon},
                                                               {{0.0, QColor(40, 38, 98)},
                                                                {0.38, QColor(124, 72, 142)},
                                                                {0.72, QColor(236, 122, 112)},
                                                                {1.0, QColor(255, 200, 132)}}));
    Brushes::glow(painter, sun, 200, QColor(255, 206, 130, 150));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brushes::radial(
        sun, 44, {{0.0, QColor(255, 248, 214)}, {0.7, QColor(255, 222, 140)}, {1.0, QColor(255, 184, 96)}}));
    painter.drawEllipse(sun, 44, 44);

    const std::array<std::pair<QRectF, QColor>, 6> clouds = {{
        {QRectF(10, 128, 190, 9), QColor(250, 160, 160, 120)},
        {QRectF(230, 92, 160, 7), QColor(246, 150, 170, 100)},
        {QRectF(290, 150, 200, 11), QColor(252, 170, 150, 120)},
        {QRectF(60, 176, 130, 6), QColor(255, 196, 160, 140)},
        {QRectF(180, 188, 170, 7), QColor(255, 180, 150, 120)},
        {QRectF(340, 60, 140, 6), QColor(200, 130, 180, 90)},
    }};
    for (const auto& [streak, colour] : clouds)
        drawSoftStreak(painter, streak, colour);

    // Reaches down to y 312, below the lowest point of the shoreline, so the sand painted later
    // leaves no gap.
    const QRectF sea(0, horizon, w, 80);
    painter.fillRect(
        sea, Brushes::linear(sea.topLeft(), sea.bottomLeft(),
                             {{0.0, QColor(150, 92, 140)}, {0.25, QColor(96, 70, 130)}, {1.0, QColor(40, 48, 100)}}));
    // The sun's glitter, the waves, the sand and the grass all draw from this generator, so adding
    // a draw changes everything after it.
    QRandomGenerator random(21);
    for (int i = 0; i < 16; ++i) {
        const qreal y = horizon + 3 + i * 4.4;
        const qreal width = 84 - i * 3.4 + random.bounded(14);
        const qreal x = sun.x() - width / 2 + random.bounded(9) - 4;
        // The sun's path narrows and fades towards the viewer: the first streak is 84 to 97 wide
        // with alpha 220, the last 33 to 46 with alpha 55. More than 20 streaks would make the
        // alpha negative.
        drawSoftStreak(painter, QRectF(x, y, width, 2.2), QColor(255, 214, 150, 220 - i * 11));
    }
    for (int i = 0; i < 40; ++i) {
        const qreal y = horizon + 6 + random.bounded(70);
        const qreal x = random.bounded(static_cast<int>(w));
        drawSoftStreak(painter, QRectF(x, y, 20 + random.bounded(40), 1.4), QColor(220, 170, 200, 70));
    }

    QPainterPath shore;
    shore.moveTo(0, 298);
    shore.cubicTo(150, 287, 320, 302, w, 283);
    // A copy is closed into an area, while shore stays an open line for the foam.
    QPainterPath wet = shore;
    wet.lineTo(w, h);
    wet.lineTo(0, h);
    wet.closeSubpath();
    // The same outline moved up by 7; the dry sand then covers all but a narrow wet band along the
    // water.
    fill(painter, wet.translated(0, -7), QColor(150, 100, 130, 200));
    fill(painter, wet, Brushes::linear({0, 285}, {0, h}, {{0.0, QColor(236, 176, 142)}, {1.0, QColor(196, 124, 104)}}));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(stroke(QColor(255, 236, 226, 170), 2));
    painter.drawPath(shore.translated(0, -6));
    painter.setPen(stroke(QColor(255, 236, 226, 90), 1.2));
    painter.drawPath(shore.translated(0, -2));

    // Ripples of sand catching the light.
    for (int i = 0; i < 26; ++i) {
        // Starts below the lowest point of the shoreline, so no ripple lands on the sea.
        const qreal y = 305 + random.bounded(65);
        const qreal x = random.bounded(static_cast<int>(w));
        drawSoftStreak(painter, QRectF(x, y, 24 + random.bounded(30), 1.6), QColor(255, 210, 170, 90));
    }

    drawBeachWalker(painter);

    painter.setPen(stroke(QColor(70, 40, 66), 1.6));
    painter.setBrush(Qt::NoBrush);
    for (const QPointF gull : {QPointF(262, 78), QPointF(288, 92), QPointF(244, 100)}) {
        QPainterPath wings;
        wings.moveTo(gull + QPointF(-7, -2));
        // Two arcs meet at the gull's position: for (262, 78) the wing tips are at (255, 76) and
        // (269, 76).
        wings.quadTo(gull + QPointF(-3, -4), gull);
        wings.quadTo(gull + QPointF(3, -4), gull + QPointF(7, -2));
        painter.drawPath(wings);
    }

    // The roots sit 2 below the lower edge, which hides where the blades begin.
    drawGrassTuft(painter, random, {30, h + 2}, 16, 56, QColor(70, 44, 58, 235));
    drawGrassTuft(painter, random, {70, h + 2}, 10, 40, QColor(92, 58, 70, 235));
    drawGrassTuft(painter, random, {480, h + 2}, 14, 48, QColor(70, 44, 58, 235));
}

} // namespace

QImage beach(QSize size)
{
    return paintScene(size, {.vignette = 90, .grainSeed = 2}, drawBeachScene);
}

} // namespace Scenes
