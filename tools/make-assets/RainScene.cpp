// SPDX-License-Identifier: GPL-3.0-or-later
#include "SceneCommon.h"

#include <array>
#include <cmath>
#include <numbers>
#include <tuple>
#include <vector>

namespace Scenes {

namespace {

// Paints a rainy street at night with a woman under a clear umbrella. drawRainScene goes from back
// to front: sky, two skylines, wet street, lamps, the woman, the canopy and finally the rain. The
// nearer skyline records its lit windows in a vector, which the street then uses to place their
// reflections, so it has to be drawn before them. One seeded generator runs through skylines,
// reflections, lamps, canopy drops and rain, while the woman is built from fixed coordinates and
// draws nothing from it.
void drawSkyline(QPainter& painter, QRandomGenerator& random, qreal base, qreal width, qreal minHeight, qreal maxHeight,
                 const QColor& wall, int litPercent, std::vector<QRectF>* litWindows)
{
    // Starting 0 to 19 px left of the picture lets its edge cut through the first block instead of
    // lining up with a wall.
    qreal x = -random.bounded(20);
    while (x < width) {
        const qreal blockWidth = 34 + random.bounded(40);
        // Heights run from minHeight to one below maxHeight, for example 140 to 249 for the far
        // skyline. maxHeight must be the larger by at least 1, since bounded needs a positive
        // limit.
        const qreal blockHeight = minHeight + random.bounded(static_cast<int>(maxHeight - minHeight));
        // The block reaches 2 px below base; the street, painted later from that line down, covers
        // the excess, so no gap can open between them.
        const QRectF block(x, base - blockHeight, blockWidth, blockHeight + 2);
        painter.fillRect(block, wall);
        // Windows are 5 by 8 px on a grid of 11 by 15. The loop limits keep them more than 4 px
        // away from the block's foot and right wall.
        for (qreal wy = block.top() + 10; wy < base - 12; wy += 15) {
            for (qreal wx = block.left() + 6; wx < block.right() - 9; wx += 11) {
                const QRectF window(wx, wy, 5, 8);
                // bounded(100) gives 0 to 99, so a litPercent of 12 lights about 12 windows in
                // 100.
                if (random.bounded(100) < litPercent) {
                    // One number shifts green and blue together, so the lights vary from orange to
                    // pale yellow without changing hue at random.
                    const int warmth = random.bounded(40);
                    painter.fillRect(window, QColor(255, 196 + warmth, 110 + warmth, 200));
                    // litWindows may be null: the far skyline passes nullptr because its windows
                    // leave no reflections.
                    if (litWindows)
                        litWindows->push_back(window);
                } else {
                    painter.fillRect(window, wall.lighter(125));
                }
            }
        }
        // x grows by at least 34 on each pass, so the loop always ends, and up to 5 px of
        // background show between blocks.
        x += blockWidth + random.bounded(6);
    }
}

// Her red coat, lit from the lamp on the right.
const QColor coat(200, 46, 52);
// drawCoat blends from this tone on the left to coatLit on the right, the side of the large lamp.
const QColor coatShade(132, 24, 40);
const QColor coatLit(236, 96, 84);

// Her coat's reflection, broken up by the puddles.
void drawCoatReflection(QPainter& painter)
{
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 14; ++i) {
        const qreal x = 138 + i * 8;
        // The lengths look irregular but are computed: 18, 32 and 23 for the first three strips,
        // never above 40. This leaves the shared generator untouched.
        const qreal length = 18 + ((i * 37) % 23);
        painter.setBrush(Brushes::linear({0, 562}, {0, 562 + length},
                                         {{0.0, QColor(190, 44, 60, 60)}, {1.0, QColor(190, 44, 60, 0)}}));
        painter.drawRoundedRect(QRectF(x, 562, 5, length), 2.5, 2.5);
    }
}

// Legs in dark tights, and boots.
void drawLegs(QPainter& painter)
{
    const QColor tights(42, 34, 50);
    const QColor boots(22, 18, 28);

    // x is the left edge of a leg 16 wide. The legs start at 450 so that the coat, painted later
    // with its hem at about 460, covers their tops.
    for (const qreal x : {168.0, 208.0}) {
        QPainterPath leg;
        leg.moveTo(x, 450);
        leg.lineTo(x + 16, 450);
        leg.lineTo(x + 14, 556);
        leg.lineTo(x + 2, 556);
        leg.closeSubpath();
        fill(painter, leg, tights);
        QPainterPath boot;
        boot.moveTo(x - 1, 506);
        boot.lineTo(x + 17, 506);
        boot.lineTo(x + 16, 552);
        // The toe goes out to x + 24 on both boots, so both feet point right. The soles end at
        // 562, where the coat's reflection begins.
        boot.quadTo(x + 24, 554, x + 24, 562);
        boot.lineTo(x - 2, 562);
        boot.closeSubpath();
        fill(painter, boot, boots);
        // The lamp on the right catches the edge of each leg.
        painter.setPen(stroke(QColor(150, 130, 150, 160), 1.4));
        painter.drawLine(QPointF(x + 14, 454), QPointF(x + 13, 504));
        painter.setPen(stroke(QColor(150, 160, 200, 170), 1.5));
        painter.drawLine(QPointF(x + 13, 512), QPointF(x + 13, 550));
    }
}

// The coat down to its hem, its pleats, lapels, belt and buttons.
void drawCoat(QPainter& painter)
{
    QPainterPath body;
    body.moveTo(178, 238);
    body.cubicTo(160, 240, 141, 244, 136, 264);
    body.lineTo(141, 330);
    // The coat narrows to 141 to 252 at the waist, at y 330, and widens to 126 to 268 at the hem.
    // The fill's gradient spans that hem width.
    body.cubicTo(138, 372, 130, 420, 126, 458);
    body.quadTo(196, 466, 268, 458);
    body.cubicTo(263, 420, 255, 372, 252, 330);
    body.lineTo(257, 264);
    body.cubicTo(252, 244, 232, 240, 214, 238);
    body.closeSubpath();
    fill(painter, body, Brushes::linear({126, 0}, {268, 0}, {{0.0, coatShade}, {0.45, coat}, {1.0, coatLit}}));

    painter.setBrush(Qt::NoBrush);
    painter.setPen(stroke(coatShade.darker(120), 2));
    painter.drawLine(QPointF(200, 292), QPointF(206, 460));
    painter.setPen(stroke(withAlpha(coatShade.darker(120), 120), 1.4));
    // Both pleats are open curves in one path; with a brush set, drawPath would fill the area each
    // one cuts off.
    QPainterPath pleats;
    pleats.moveTo(170, 340);
    pleats.quadTo(164, 400, 150, 456);
    pleats.moveTo(232, 340);
    pleats.quadTo(238, 400, 246, 456);
    painter.drawPath(pleats);

    // Lapels and the raised collar.
    for (const qreal side : {-1.0, 1.0}) {
        QPainterPath lapel;
        lapel.moveTo(196 + side * 16, 230);
        lapel.lineTo(196 + side * 30, 240);
        lapel.lineTo(196 + side * 24, 272);
        // The other points are mirrored about x 196, the head's centre, but this one is shared:
        // both lapels meet at (200, 296), near the top of the coat's front edge.
        lapel.lineTo(200, 296);
        lapel.lineTo(196 + side * 6, 246);
        lapel.closeSubpath();
        fill(painter, lapel, side < 0 ? coat.darker(110) : coatLit);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(coatShade);
    painter.drawRoundedRect(QRectF(140, 322, 114, 11), 4, 4);
    painter.setBrush(QColor(214, 180, 96));
    painter.drawRoundedRect(QRectF(190, 320, 16, 15), 3, 3);
    painter.setBrush(coatShade);
    // A patch in the belt's own colour inside the gold square makes it look like an open buckle.
    painter.drawRect(QRectF(194, 324, 8, 7));
    painter.setBrush(QColor(60, 14, 24));
    // Two rows of buttons stand 14 px either side of x 200. The gap between 300 and 350 leaves
    // room for the belt, which lies from 322 to 333.
    for (const qreal y : {300.0, 350.0, 384.0}) {
        painter.drawEllipse(QPointF(186, y), 3, 3);
        painter.drawEllipse(QPointF(214, y), 3, 3);
    }
}

// The arm on the left ends in a pocket.
void drawHangingArm(QPainter& painter)
{
    QPainterPath hangingArm;
    hangingArm.moveTo(137, 262);
    hangingArm.cubicTo(126, 300, 126, 340, 134, 372);
    hangingArm.lineTo(156, 370);
    hangingArm.cubicTo(156, 330, 156, 300, 160, 270);
    hangingArm.closeSubpath();
    fill(painter, hangingArm, coatShade.lighter(115));
    painter.setPen(stroke(coatShade.darker(130), 2));
    // The pocket's edge crosses the lower end of the sleeve, so the hand seems to be inside and
    // need not be drawn.
    painter.drawLine(QPointF(136, 366), QPointF(158, 364));
}

// The umbrella's stick and the hand that holds it.
void drawUmbrellaHand(QPainter& painter, const QColor& skin)
{
    painter.setPen(stroke(QColor(40, 36, 44), 3.5));
    painter.drawLine(QPointF(232, 100), QPointF(238, 322));
    QPainterPath crook;
    // The crook begins 2 px above the end of the stick, so the two strokes overlap without a gap.
    crook.moveTo(238, 320);
    crook.quadTo(240, 338, 250, 336);
    painter.setPen(stroke(QColor(110, 60, 40), 5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(crook);

    QPainterPath raisedArm;
    raisedArm.moveTo(256, 262);
    raisedArm.cubicTo(274, 288, 278, 316, 262, 328);
    raisedArm.lineTo(242, 318);
    raisedArm.lineTo(246, 300);
    raisedArm.lineTo(254, 303);
    raisedArm.cubicTo(252, 290, 246, 280, 240, 268);
    raisedArm.closeSubpath();
    fill(painter, raisedArm, Brushes::linear({236, 0}, {276, 0}, {{0.0, coat}, {1.0, coatLit}}));
    painter.setPen(Qt::NoPen);
    painter.setBrush(skin);
    // The hand comes after both stick and sleeve. The stick passes y 307 at about x 238, inside
    // the hand's 228 to 246, so the fingers seem to close round it.
    painter.drawRoundedRect(QRectF(228, 297, 18, 20), 8, 8);
}

void drawUmbrellaWoman(QPainter& painter)
{
    const Colouring ingrid{
        .skin = QColor(242, 204, 180),
        .skinShade = QColor(210, 150, 130),
        .hair = QColor(226, 184, 104),
        .hairShine = QColor(252, 230, 168),
        .lips = QColor(196, 58, 70),
        .eyes = QColor(50, 70, 96),
    };
    const Head head{
        .centre = {196, 200},
        .height = 58,
        .turn = 0.25,
        .hair = HairStyle::Bob,
        .eyesOpen = true,
    };

    drawCoatReflection(painter);
    drawLegs(painter);
    FigurePainter::drawHairBack(painter, head, ingrid);
    FigurePainter::drawNeck(painter, head, ingrid, 14);
    // The coat follows the legs, back hair and neck because its hem and collar overlap them; the
    // arm then lies on the coat, and the face and front hair go over the collar.
    drawCoat(painter);
    drawHangingArm(painter);
    FigurePainter::drawFace(painter, head, ingrid);
    FigurePainter::drawHairFront(painter, head, ingrid);
    drawUmbrellaHand(painter, ingrid.skin);
}

void drawUmbrellaCanopy(QPainter& painter, QRandomGenerator& random)
{
    const QPointF top(232, 82);
    constexpr int panels = 6;
    std::array<QPointF, panels + 1> tips;
    for (int i = 0; i <= panels; ++i) {
        // Six panels need seven tips. The angle runs from pi to 0, so the tips go from left to
        // right: the first at (94, 174), the middle one at (232, 156) and the last at (370, 174).
        const qreal angle = std::numbers::pi * (1.0 - static_cast<qreal>(i) / panels);
        tips.at(i) = QPointF(top.x() + 138 * std::cos(angle), top.y() + 92 - 18 * std::sin(angle));
    }

    QPainterPath canopy;
    canopy.moveTo(tips.front());
    canopy.cubicTo(tips.front() + QPointF(6, -70), top + QPointF(-80, 0), top);
    canopy.cubicTo(top + QPointF(80, 0), tips.back() + QPointF(-6, -70), tips.back());
    // The dome ended at the right tip, so the lower edge is walked back from right to left. The
    // control point is 12 px above the middle of two tips, which lifts the scallop by 6 px there,
    // and the last one ends at the path's start.
    for (int i = panels; i > 0; --i) {
        const QPointF a = tips.at(i);
        const QPointF b = tips.at(i - 1);
        canopy.quadTo((a + b) / 2 + QPointF(0, -12), b);
    }
    canopy.closeSubpath();
    // The low alpha matters: the canopy is painted over the woman, who has to stay visible through
    // it.
    fill(painter, canopy,
         Brushes::linear(top, top + QPointF(0, 110),
                         {{0.0, QColor(210, 228, 255, 90)}, {1.0, QColor(150, 180, 230, 50)}}));

    painter.setBrush(Qt::NoBrush);
    painter.setPen(stroke(QColor(230, 240, 255, 120), 1.4));
    for (const QPointF& tip : tips) {
        QPainterPath rib;
        rib.moveTo(top);
        // The control point lies just below the top and a fifth of the way in from the tip, so the
        // rib bulges outwards like the dome. For the left tip it is at (121.6, 86).
        rib.quadTo(QPointF(tip.x() + (top.x() - tip.x()) * 0.2, top.y() + 4), tip);
        painter.drawPath(rib);
    }
    painter.setPen(stroke(QColor(240, 246, 255, 180), 1.8));
    painter.drawPath(canopy);

    // Raindrops resting on the plastic.
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 70; ++i) {
        const QPointF drop(top.x() - 120 + random.bounded(240), top.y() + 10 + random.bounded(80));
        // Positions come from a box larger than the canopy and misses are dropped, so fewer than
        // 70 drops may appear. A miss takes no numbers for alpha and size, so changing the
        // canopy's shape also changes the rain that follows.
        if (!canopy.contains(drop))
            continue;
        painter.setBrush(QColor(235, 242, 255, 70 + random.bounded(90)));
        const qreal r = 0.8 + random.bounded(16) / 10.0;
        painter.drawEllipse(drop, r, r);
    }
    painter.setBrush(QColor(40, 36, 44));
    painter.drawEllipse(top + QPointF(0, -3), 3, 5);
}

void drawRainScene(QPainter& painter, const QImage& canvas)
{
    const qreal w = canvas.width();
    const qreal h = canvas.height();
    // The line where houses meet the street. The haze below spells out 230, 180 and 410 to end on
    // it, so those numbers have to move with it.
    const qreal street = 410;

    painter.fillRect(
        QRectF(0, 0, w, street),
        Brushes::linear({0, 0}, {0, street},
                        {{0.0, QColor(10, 14, 38)}, {0.6, QColor(28, 38, 80)}, {1.0, QColor(58, 70, 116)}}));
    QRandomGenerator random(31);
    drawSkyline(painter, random, street, w, 140, 250, QColor(40, 50, 92), 12, nullptr);
    // Haze between the two skylines pales the far one towards its foot and leaves the nearer one
    // dark.
    painter.fillRect(
        QRectF(0, 230, w, 180),
        Brushes::linear({0, 230}, {0, 410}, {{0.0, QColor(120, 140, 200, 0)}, {1.0, QColor(120, 140, 200, 70)}}));
    std::vector<QRectF> litWindows;
    drawSkyline(painter, random, street, w, 90, 200, QColor(20, 26, 54), 32, &litWindows);

    painter.fillRect(QRectF(0, street, w, h - street),
                     Brushes::linear({0, street}, {0, h}, {{0.0, QColor(30, 36, 64)}, {1.0, QColor(12, 14, 30)}}));
    // Every lit window and lamp smears down the wet street.
    painter.setPen(Qt::NoPen);
    for (const QRectF& window : litWindows) {
        // Roughly one lit window in three gets a reflection.
        if (random.bounded(3) != 0)
            continue;
        // Higher windows leave longer smears: a window with its top at 310 gives 20 + 100 * 0.4 =
        // 60 px.
        const qreal length = 20 + (street - window.top()) * 0.4;
        const qreal wobble = random.bounded(5) - 2;
        for (qreal y = street + 3; y < street + length; y += 5) {
            // Fades from 57 at the first dash of a 60 px smear towards 0. The loop stops before
            // street + length, so alpha cannot turn negative.
            const int alpha = static_cast<int>(60 * (1 - (y - street) / length));
            painter.setBrush(QColor(255, 200, 120, alpha));
            // wobble shifts the whole smear by up to 2 px, while the second random number shifts
            // single dashes by up to 1, as ripples would.
            painter.drawRoundedRect(QRectF(window.left() + wobble + random.bounded(3) - 1, y, window.width(), 3), 1.5,
                                    1.5);
        }
    }

    // Street lamps.
    for (const auto& [x, top, scale] : {std::tuple{344.0, 150.0, 1.0}, std::tuple{34.0, 300.0, 0.5}}) {
        painter.setPen(stroke(QColor(10, 12, 26), 5 * scale));
        painter.drawLine(QPointF(x, street + 4), QPointF(x, top));
        painter.drawLine(QPointF(x, top), QPointF(x - 20 * scale, top));
        // The bulb hangs from the arm on the left of the post. For the large lamp that is (322,
        // 158); the lamp at half scale, with its shorter post, looks further away.
        const QPointF bulb(x - 22 * scale, top + 8 * scale);
        Brushes::glow(painter, bulb, 130 * scale, QColor(255, 214, 140, 150));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 240, 200));
        painter.drawEllipse(bulb, 6 * scale, 5 * scale);
        QPainterPath cone;
        cone.moveTo(bulb);
        // The cone ends exactly on the street line whatever the bulb's height, 80 px to either
        // side at full scale.
        cone.lineTo(bulb + QPointF(-80 * scale, street - bulb.y()));
        cone.lineTo(bulb + QPointF(80 * scale, street - bulb.y()));
        cone.closeSubpath();
        fill(painter, cone,
             Brushes::linear(bulb, {bulb.x(), street},
                             {{0.0, QColor(255, 220, 150, 60)}, {1.0, QColor(255, 220, 150, 10)}}));
        for (qreal y = street + 3; y < h; y += 6) {
            // Unlike the window smears, a lamp's reflection goes on to the bottom of the picture,
            // fading from just under 110 towards 0.
            const int alpha = static_cast<int>(110 * (1 - (y - street) / (h - street)));
            const qreal half = (6 + random.bounded(5)) * scale;
            painter.setBrush(QColor(255, 214, 140, alpha));
            painter.drawRoundedRect(QRectF(bulb.x() - half + random.bounded(5) - 2, y, 2 * half, 3.5), 1.7, 1.7);
        }
    }

    drawUmbrellaWoman(painter);
    // Comes after the woman so that its panels tint her and its drops lie in front of her.
    drawUmbrellaCanopy(painter, random);

    // Rain everywhere but in the dry space under the umbrella.
    QPainterPath dry;
    dry.addEllipse(QPointF(232, 150), 140, 80);
    dry.addRect(QRectF(98, 150, 268, 310));
    QPainterPath wet;
    wet.addRect(QRectF(0, 0, w, h));
    painter.save();
    painter.setClipPath(wet.subtracted(dry));
    for (int i = 0; i < 650; ++i) {
        const QPointF from(random.bounded(static_cast<int>(w)), random.bounded(static_cast<int>(h)));
        const qreal length = 9 + random.bounded(12);
        painter.setPen(stroke(QColor(190, 210, 255, 40 + random.bounded(70)), 1.0));
        // Streaks are 9 to 20 px long and lean right by 0.18 of their length, at most 3.6 px.
        painter.drawLine(from, from + QPointF(length * 0.18, length));
    }
    // Lifts the clip that held for the streaks, since the splashes may land anywhere on the
    // street.
    painter.restore();
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < 40; ++i) {
        // Splashes start 20 px below the street line, which needs a canvas more than 430 high for
        // bounded to get a positive limit.
        const QPointF splash(random.bounded(static_cast<int>(w)),
                             street + 20 + random.bounded(static_cast<int>(h - street - 20)));
        painter.setPen(stroke(QColor(190, 210, 255, 70), 1.0));
        // The rings are 4 to 7 px wide to either side but just 1.2 px high, so they seem to lie
        // flat on the ground.
        painter.drawEllipse(splash, 4 + random.bounded(4), 1.2);
    }
}

} // namespace

QImage rain(QSize size)
{
    return paintScene(size, {.vignette = 140, .grainSeed = 3}, drawRainScene);
}

} // namespace Scenes
