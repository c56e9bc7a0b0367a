// SPDX-License-Identifier: GPL-3.0-or-later
#include "SceneCommon.h"

#include <utility>

namespace Scenes {

namespace {

// Paints a hiker seen from behind on a rock, before mountain ridges in a low sun.
// drawMountainsScene works from far to near: sky, sun and streaks, four ridges with mist after the
// first three, then the rock, the hiker and some birds. The ridges and forests share one seeded
// generator, so an extra draw in one layer alters the layers after it. drawHiker uses fixed
// coordinates that fit the rock's: her soles end at 806, the height at which the two curves of its
// top edge join.
void drawHiker(QPainter& painter)
{
    const QColor jacket(46, 112, 118);
    const QColor jacketShade(30, 78, 86);
    const QColor trousers(54, 58, 70);
    const QColor boots(88, 58, 42);
    const QColor pack(196, 88, 46);
    const QColor packShade(142, 56, 30);
    const QColor hair(204, 156, 84);
    const QColor beanie(220, 166, 66);

    // Trekking pole, planted to her right.
    painter.setPen(stroke(QColor(170, 176, 186), 3));
    // Drawn first, so that the hand at (343, 634) later covers the pole's upper end and seems to
    // grip it.
    painter.drawLine(QPointF(344, 632), QPointF(360, 806));

    for (const qreal side : {-1.0, 1.0}) {
        // The legs spread slightly, from hips at 290 and 310 to ankles at 287 and 313. Their tops
        // at 670 lie under the coat, whose hem is at about 690.
        const qreal hip = 300 + side * 10;
        const qreal ankle = 300 + side * 13;
        QPainterPath leg;
        leg.moveTo(hip - 11, 670);
        leg.lineTo(hip + 11, 670);
        leg.lineTo(ankle + 9, 790);
        leg.lineTo(ankle - 9, 790);
        leg.closeSubpath();
        fill(painter, leg,
             Brushes::linear({hip - 11, 0}, {hip + 11, 0}, {{0.0, trousers.lighter(120)}, {1.0, trousers}}));
        painter.setPen(Qt::NoPen);
        painter.setBrush(boots);
        // The boot starts at 782, above the end of the leg at 790, so the join is hidden. The
        // darker strip from 802 to 806 is the sole.
        painter.drawRoundedRect(QRectF(ankle - 11, 782, 22, 24), 5, 5);
        painter.setBrush(boots.darker(140));
        painter.drawRect(QRectF(ankle - 11, 802, 22, 4));
    }

    QPainterPath coat;
    coat.moveTo(276, 566);
    coat.quadTo(300, 556, 324, 566);
    coat.lineTo(330, 600);
    coat.lineTo(328, 690);
    coat.quadTo(300, 696, 272, 690);
    coat.lineTo(270, 600);
    coat.closeSubpath();
    fill(painter, coat, Brushes::linear({270, 0}, {330, 0}, {{0.0, jacket.lighter(118)}, {1.0, jacketShade}}));

    // Arms: one hangs, one holds the pole.
    painter.setBrush(Qt::NoBrush);
    // An arm is one curve drawn with a 13 px pen. The brush has to be off, or drawPath would also
    // fill the space between the curve and its chord.
    QPainterPath leftArm;
    leftArm.moveTo(274, 574);
    leftArm.quadTo(262, 620, 266, 656);
    painter.setPen(stroke(jacket.lighter(110), 13));
    painter.drawPath(leftArm);
    QPainterPath rightArm;
    rightArm.moveTo(326, 574);
    rightArm.quadTo(344, 600, 342, 630);
    painter.setPen(stroke(jacketShade, 13));
    painter.drawPath(rightArm);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(60, 60, 70));
    painter.drawEllipse(QPointF(266, 660), 6, 7);
    painter.drawEllipse(QPointF(343, 634), 6, 7);

    // Backpack with a rolled mat on top.
    const QRectF bag(277, 570, 46, 96);
    painter.setBrush(Brushes::linear(bag.topLeft(), bag.topRight(), {{0.0, pack.lighter(115)}, {1.0, packShade}}));
    painter.drawRoundedRect(bag, 12, 12);
    painter.setBrush(packShade);
    painter.drawRoundedRect(QRectF(279, 568, 42, 26), 10, 10);
    painter.setBrush(pack.darker(120));
    painter.drawRoundedRect(QRectF(286, 620, 28, 34), 6, 6);
    painter.setPen(stroke(QColor(60, 30, 20), 2));
    painter.drawLine(QPointF(290, 628), QPointF(310, 628));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brushes::linear({0, 552}, {0, 570}, {{0.0, QColor(150, 140, 180)}, {1.0, QColor(92, 84, 126)}}));
    // The corner radius of 9 is half the mat's height of 18, which makes its ends fully round.
    painter.drawRoundedRect(QRectF(266, 552, 68, 18), 9, 9);
    painter.setPen(stroke(QColor(70, 62, 100), 1.5));
    painter.drawLine(QPointF(280, 553), QPointF(280, 569));
    painter.drawLine(QPointF(320, 553), QPointF(320, 569));

    // Head from behind: hair, a knitted hat and a long plait.
    painter.setPen(Qt::NoPen);
    painter.setBrush(hair);
    painter.drawEllipse(QPointF(300, 536), 17, 19);
    painter.setBrush(Brushes::linear({283, 0}, {317, 0}, {{0.0, beanie.lighter(112)}, {1.0, beanie.darker(118)}}));
    QPainterPath hat;
    hat.moveTo(282, 532);
    // The curve peaks at about y 512, so the bobble centred at 509 sits across the top, and the
    // band from 526 to 535 covers the hat's straight lower edge at 532.
    hat.cubicTo(282, 506, 318, 506, 318, 532);
    hat.closeSubpath();
    painter.drawPath(hat);
    painter.setBrush(beanie.darker(112));
    painter.drawRoundedRect(QRectF(281, 526, 38, 9), 4, 4);
    painter.setBrush(QColor(246, 238, 224));
    painter.drawEllipse(QPointF(300, 509), 7, 7);
    for (int i = 0; i < 6; ++i) {
        // The plait is six ovals 13 tall at steps of 10, so neighbours overlap by 3 px. Shifting
        // them left and right by 1.5 and alternating two tones gives the woven look. It comes
        // after the bag and mat because it hangs over them.
        const qreal y = 554 + i * 10;
        painter.setBrush(i % 2 == 0 ? hair : hair.darker(115));
        painter.drawEllipse(QPointF(301 + (i % 2 == 0 ? -1.5 : 1.5), y), 5.5, 6.5);
    }
    painter.setBrush(beanie.darker(120));
    painter.drawEllipse(QPointF(301, 614), 3, 3);
}

void drawMountainsScene(QPainter& painter, const QImage& canvas)
{
    const qreal w = canvas.width();
    const qreal h = canvas.height();

    // The last two stops have the same colour, so the sky stays even below 62 percent of the
    // height, where the ridges take over.
    painter.fillRect(canvas.rect(), Brushes::linear({0, 0}, {0, h},
                                                    {{0.0, QColor(42, 78, 128)},
                                                     {0.32, QColor(116, 156, 200)},
                                                     {0.52, QColor(246, 214, 172)},
                                                     {0.62, QColor(250, 190, 150)},
                                                     {1.0, QColor(250, 190, 150)}}));
    const QPointF sun(410, 468);
    // The glow goes under the disc, which keeps the sun's edge crisp.
    Brushes::glow(painter, sun, 280, QColor(255, 226, 176, 150));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 246, 222));
    painter.drawEllipse(sun, 24, 24);
    for (const auto& [streak, alpha] :
         {std::pair{QRectF(40, 250, 260, 10), 90}, std::pair{QRectF(330, 200, 240, 8), 70},
          std::pair{QRectF(200, 330, 300, 9), 80}}) {
        drawSoftStreak(painter, streak, QColor(255, 236, 220, alpha));
    }

    QRandomGenerator random(51);
    // From ridge to ridge the first number grows from 520 to 780 and the second shrinks from 210
    // to 60, while the fill colours darken. Together they make the layers read as distance.
    const QPainterPath far = ridge(random, w, 520, 210, 0.55, h);
    fill(painter, far,
         Brushes::linear({0, 320}, {0, 520}, {{0.0, QColor(164, 178, 210)}, {1.0, QColor(186, 180, 204)}}));
    // Snow on the high crests, fading out down the slopes.
    painter.save();
    // Without the clip the white band, a plain rectangle across the whole width, would whiten the
    // sky between the peaks as well. Its colour reaches zero alpha at 430, the band's lower edge,
    // so no line shows. The restore below lifts the clip for the layers that follow.
    painter.setClipPath(far);
    painter.fillRect(
        QRectF(0, 300, w, 130),
        Brushes::linear({0, 300}, {0, 430}, {{0.0, QColor(248, 250, 255, 235)}, {1.0, QColor(248, 250, 255, 0)}}));
    painter.restore();
    // Mist goes over a finished ridge and before the next one, so it veils the foot of the far
    // layer and leaves the nearer crest clear.
    drawMist(painter, w, 470, 570, QColor(255, 232, 214, 130));

    const QPainterPath middle = ridge(random, w, 610, 150, 0.5, h);
    fill(painter, middle,
         Brushes::linear({0, 460}, {0, 620}, {{0.0, QColor(110, 130, 172)}, {1.0, QColor(132, 140, 176)}}));
    drawMist(painter, w, 570, 650, QColor(250, 222, 206, 110));

    const QPainterPath near = ridge(random, w, 700, 110, 0.5, h);
    fill(painter, near, QColor(70, 92, 130));
    // The trees take the same path as the ridge just filled, in a slightly darker tone of it, so
    // the path has to be kept for this second use.
    drawForestOn(painter, random, near, w, 70, 14, 30, QColor(60, 82, 118));
    drawMist(painter, w, 660, 740, QColor(236, 206, 200, 90));

    const QPainterPath nearest = ridge(random, w, 780, 60, 0.5, h);
    fill(painter, nearest, QColor(40, 60, 86));
    drawForestOn(painter, random, nearest, w, 90, 26, 56, QColor(30, 48, 70));

    // The rock she stands on.
    QPainterPath rock;
    rock.moveTo(0, h);
    rock.lineTo(0, 826);
    rock.cubicTo(110, 806, 220, 796, 310, 806);
    // The two curves meet at (310, 806) in almost the same direction, which avoids a visible
    // corner under her feet.
    rock.cubicTo(392, 816, 470, 852, 540, h);
    rock.closeSubpath();
    fill(painter, rock, Brushes::linear({0, 800}, {0, h}, {{0.0, QColor(86, 72, 70)}, {1.0, QColor(40, 34, 36)}}));
    QPainterPath facets;
    facets.moveTo(70, 816);
    facets.lineTo(150, 808);
    facets.lineTo(120, 860);
    facets.closeSubpath();
    // A second triangle in the same path; one fill paints both.
    facets.moveTo(380, 818);
    facets.lineTo(450, 846);
    facets.lineTo(400, 880);
    facets.closeSubpath();
    fill(painter, facets, QColor(110, 94, 88, 150));
    painter.setPen(stroke(QColor(30, 24, 26, 160), 2));
    painter.drawLine(QPointF(200, 830), QPointF(180, 890));
    painter.drawLine(QPointF(330, 826), QPointF(350, 884));
    painter.setBrush(QColor(255, 214, 170, 80));
    painter.setPen(Qt::NoPen);
    QPainterPath rim;
    rim.moveTo(0, 826);
    rim.cubicTo(110, 806, 220, 796, 310, 806);
    rim.cubicTo(392, 816, 470, 852, 540, h);
    rim.lineTo(534, h);
    // The rim follows the rock's top edge and returns about 4 px lower, leaving a thin lit band.
    // Its first two curves repeat the rock's numbers and must change along with them.
    rim.cubicTo(466, 856, 390, 820, 310, 810);
    rim.cubicTo(220, 800, 110, 810, 0, 830);
    rim.closeSubpath();
    painter.drawPath(rim);

    drawHiker(painter);

    // drawHiker leaves a brush set and the pen off. The wings are open curves, so they need the
    // opposite: a pen to be seen and no brush to fill them.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(stroke(QColor(50, 60, 84), 2));
    for (const QPointF bird : {QPointF(150, 300), QPointF(176, 316), QPointF(130, 322), QPointF(470, 260)}) {
        QPainterPath wings;
        wings.moveTo(bird + QPointF(-8, -3));
        wings.quadTo(bird + QPointF(-3, -5), bird);
        wings.quadTo(bird + QPointF(3, -5), bird + QPointF(8, -3));
        painter.drawPath(wings);
    }
}

} // namespace

QImage mountains(QSize size)
{
    return paintScene(size, {.vignette = 90, .grainSeed = 5}, drawMountainsScene);
}

} // namespace Scenes
