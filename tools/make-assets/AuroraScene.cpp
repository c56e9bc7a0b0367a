// SPDX-License-Identifier: GPL-3.0-or-later
#include "SceneCommon.h"

#include <cmath>

namespace Scenes {

namespace {

// Paints a night lake under northern lights, with a figure sitting on a dock. aurora passes
// drawAuroraScene to paintScene, and that function works from back to front: sky, stars, curtains,
// hills and pines, then their reflection, then the dock. The reflection is copied from the canvas
// itself, so what it shows has to be painted before it. A Curtain holds the settings of one band
// of light, and drawAurora turns it into rays.
struct Curtain
{
    // Height on the canvas round which the foot of the curtain swings.
    qreal base;
    // Multiplies a fold between -1.5 and 1.5, so the foot strays up to one and a half times this
    // from base.
    qreal sway;
    // Length of the longest possible ray; the shortest has a tenth of it.
    qreal height;
    // Shifts all the sine waves, so that curtains with different values do not fold in step.
    qreal phase;
    // Its alpha sets the brightness of the whole ray.
    QColor low;
    // Gives the hue towards the tip; its alpha is ignored, since the last stop sets it to 0.
    QColor high;
};

// A curtain of light drawn as thousands of faint vertical rays; added
// together they brighten where the curtain folds, as the real thing does.
void drawAurora(QPainter& painter, qreal width, const Curtain& curtain)
{
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    // Overshoots both edges because a ray is moved sideways by up to 15. The step of 1.5 is less
    // than the pen width of 2, so neighbouring rays overlap and leave no gaps.
    for (qreal x = -10; x < width + 10; x += 1.5) {
        const qreal fold = std::sin(x * 0.004 + curtain.phase) + 0.5 * std::sin(x * 0.011 + curtain.phase * 2);
        const qreal y = curtain.base + curtain.sway * fold;
        const qreal rise = curtain.height * (0.55 + 0.45 * std::sin(x * 0.017 + curtain.phase * 3));
        // Runs from 0.2 to 1.0, so a low alpha of 60 gives rays whose brightest point lies between
        // 12 and 60.
        const qreal glowing = 0.6 + 0.4 * std::cos(x * 0.023 + curtain.phase);
        const QPointF foot(x + 10 * fold, y);
        const QPointF top(x + 10 * fold - 8, y - rise);
        // Each ray has its own gradient from foot to tip. It starts at alpha 0, peaks 6 percent of
        // the way up and fades out again, so neither end shows a hard edge.
        painter.setPen(QPen(QBrush(Brushes::linear(
                                foot, top,
                                {{0.0, withAlpha(curtain.low, 0)},
                                 {0.06, withAlpha(curtain.low, static_cast<int>(curtain.low.alpha() * glowing))},
                                 {0.4, withAlpha(curtain.low, static_cast<int>(curtain.low.alpha() * glowing * 0.5))},
                                 {1.0, withAlpha(curtain.high, 0)}})),
                            2.0));
        painter.drawLine(foot, top);
    }
    painter.restore();
}

void drawStars(QPainter& painter, QRandomGenerator& random, qreal width, qreal bottom)
{
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 520; ++i) {
        const QPointF star(random.bounded(static_cast<int>(width)), random.bounded(static_cast<int>(bottom)));
        // Stars dim towards the horizon: with bottom at 500, a star at y 250 keeps 0.65 of its
        // alpha, and one near 500 about 0.3.
        const qreal fade = 1 - star.y() / bottom * 0.7;
        const int alpha = static_cast<int>((60 + random.bounded(190)) * fade);
        const qreal r = 0.5 + random.bounded(10) / 10.0;
        painter.setBrush(QColor(230, 236, 255, alpha));
        painter.drawEllipse(star, r, r);
    }
    for (int i = 0; i < 14; ++i) {
        const QPointF star(random.bounded(static_cast<int>(width)), random.bounded(static_cast<int>(bottom * 0.6)));
        Brushes::glow(painter, star, 7, QColor(220, 230, 255, 150));
        // glow restores the painter it was given, so the white core needs its own brush.
        painter.setBrush(QColor(255, 255, 255));
        painter.drawEllipse(star, 1.4, 1.4);
    }
}

void drawDockAndWatcher(QPainter& painter)
{
    const QColor plank(70, 54, 50);
    // The lantern's light spreads on the water round the end of the dock.
    painter.setPen(Qt::NoPen);
    // The gradient is round but the ellipse only 26 high, so the light fades out sideways, while
    // at the upper and lower edge it still has an alpha of about 69.
    painter.setBrush(
        Brushes::radial({858, 612}, 110, {{0.0, QColor(255, 190, 110, 90)}, {1.0, QColor(255, 190, 110, 0)}}));
    painter.drawEllipse(QPointF(858, 612), 110, 26);
    // The dock runs out from the near shore to where she sits.
    QPainterPath dock;
    dock.moveTo(660, 768);
    dock.lineTo(1010, 768);
    dock.lineTo(872, 600);
    dock.lineTo(772, 600);
    dock.closeSubpath();
    fill(painter, dock, Brushes::linear({0, 600}, {0, 768}, {{0.0, QColor(120, 86, 66)}, {1.0, plank.darker(130)}}));
    painter.setPen(stroke(QColor(30, 22, 24, 200), 1.4));
    for (int i = 1; i < 14; ++i) {
        // The power crowds the plank joints at the far end for perspective: the first lies at
        // about y 602, the seventh at 655 and the last at 749.
        const qreal t = std::pow(i / 14.0, 1.6);
        const qreal y = 600 + 168 * t;
        // Both ends follow the slanting sides of the dock path, so a change to its corners has to
        // be repeated here.
        const qreal left = 772 + (660 - 772) * t;
        const qreal right = 872 + (1010 - 872) * t;
        painter.drawLine(QPointF(left, y), QPointF(right, y));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(44, 32, 30));
    painter.drawRect(QRectF(772, 600, 100, 7));
    for (const qreal x : {776.0, 862.0}) {
        painter.drawRect(QRectF(x, 600, 7, 26));
        painter.setBrush(
            Brushes::linear({0, 626}, {0, 680}, {{0.0, QColor(60, 46, 44, 120)}, {1.0, QColor(60, 46, 44, 0)}}));
        painter.drawRect(QRectF(x, 626, 7, 54));
        // The fading reflection left its gradient in the brush; the second post needs the solid
        // colour again.
        painter.setBrush(QColor(44, 32, 30));
    }

    // A lantern at her side, and its light on the water.
    const QPointF lantern(858, 586);
    Brushes::glow(painter, lantern, 120, QColor(255, 190, 110, 150));
    painter.setBrush(QColor(40, 32, 30));
    painter.drawRect(QRectF(lantern.x() - 8, lantern.y() - 12, 16, 3));
    painter.drawRect(QRectF(lantern.x() - 7, lantern.y() + 10, 14, 4));
    painter.setBrush(QColor(255, 220, 150));
    painter.drawRoundedRect(QRectF(lantern.x() - 6, lantern.y() - 9, 12, 19), 3, 3);
    painter.setPen(stroke(QColor(40, 32, 30), 1.5));
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, so this is the upper half circle.
    painter.drawArc(QRectF(lantern.x() - 5, lantern.y() - 20, 10, 12), 0, 180 * 16);

    // She sits with her back to us, wrapped in a blanket.
    const QColor blanket(172, 50, 54);
    QPainterPath wrap;
    wrap.moveTo(772, 604);
    wrap.cubicTo(770, 574, 784, 548, 803, 540);
    wrap.cubicTo(822, 548, 838, 574, 836, 604);
    wrap.closeSubpath();
    fill(
        painter, wrap,
        Brushes::linear({770, 0}, {838, 0}, {{0.0, blanket.darker(125)}, {0.6, blanket}, {1.0, blanket.lighter(125)}}));
    painter.save();
    // The stripes overrun the blanket on both sides, and the clip trims them to its outline.
    painter.setClipPath(wrap);
    painter.setPen(stroke(QColor(230, 196, 120, 140), 2));
    for (const qreal y : {566.0, 578.0, 590.0})
        painter.drawLine(QPointF(760, y), QPointF(850, y + 4));
    painter.setPen(stroke(QColor(110, 26, 34, 150), 2));
    for (const qreal x : {786.0, 804.0, 822.0})
        painter.drawLine(QPointF(x, 540), QPointF(x + 2, 610));
    painter.restore();

    const QColor hair(86, 52, 36);
    QPainterPath hairFall;
    hairFall.moveTo(790, 526);
    hairFall.cubicTo(788, 550, 794, 566, 796, 580);
    hairFall.lineTo(812, 580);
    hairFall.cubicTo(814, 566, 818, 550, 816, 526);
    hairFall.closeSubpath();
    fill(painter, hairFall, hair);
    painter.setPen(Qt::NoPen);
    painter.setBrush(hair);
    painter.drawEllipse(QPointF(803, 524), 13, 14);
    painter.setBrush(QColor(236, 226, 206));
    QPainterPath hat;
    hat.moveTo(789, 524);
    hat.cubicTo(789, 502, 817, 502, 817, 524);
    hat.closeSubpath();
    painter.drawPath(hat);
    painter.setBrush(QColor(210, 198, 178));
    painter.drawRoundedRect(QRectF(788, 518, 30, 7), 3, 3);
    painter.setBrush(QColor(246, 240, 228));
    painter.drawEllipse(QPointF(803, 503), 6, 6);
    // The lantern lights the side of her nearer to it.
    painter.save();
    painter.setClipPath(wrap);
    painter.setBrush(
        Brushes::radial(lantern, 40, {{0.0, QColor(255, 200, 120, 140)}, {1.0, QColor(255, 200, 120, 0)}}));
    painter.drawEllipse(lantern, 40, 40);
    painter.restore();
}

void drawAuroraScene(QPainter& painter, const QImage& canvas)
{
    const qreal w = canvas.width();
    const qreal h = canvas.height();
    const qreal shore = 500;

    painter.fillRect(QRectF(0, 0, w, shore),
                     Brushes::linear({0, 0}, {0, shore},
                                     {{0.0, QColor(6, 10, 34)}, {0.6, QColor(16, 30, 70)}, {1.0, QColor(34, 64, 96)}}));
    // One generator serves stars, hills, pines and ripples in turn, so an extra draw in one of
    // them changes all that follow.
    QRandomGenerator random(71);
    drawStars(painter, random, w, shore);
    drawAurora(painter, w, {330, 50, 220, 0.3, QColor(70, 255, 140, 60), QColor(150, 90, 230, 0)});
    drawAurora(painter, w, {230, 40, 160, 2.1, QColor(110, 240, 190, 30), QColor(210, 110, 220, 0)});
    drawAurora(painter, w, {400, 30, 120, 4.0, QColor(150, 255, 150, 36), QColor(120, 80, 200, 0)});

    const QPainterPath hills = ridge(random, w, shore, 80, 0.5, shore + 4);
    fill(painter, hills, QColor(14, 24, 50));
    QPainterPath shoreLine;
    shoreLine.addRect(QRectF(0, shore - 14, w, 18));
    fill(painter, shoreLine, QColor(6, 10, 24));
    for (int i = 0; i < 170; ++i) {
        const qreal x = random.bounded(static_cast<int>(w));
        const qreal height = 18 + random.bounded(46);
        drawPine(painter, {x, shore + 2}, height, QColor(5, 9, 22));
    }

    // The still lake mirrors the sky, darker and broken by ripples.
    const QImage sky =
        canvas.copy(0, static_cast<int>(2 * shore - h), static_cast<int>(w), static_cast<int>(h - shore));
    painter.setOpacity(0.6);
    painter.drawImage(QPointF(0, shore), sky.mirrored(false, true));
    // Without this the dock and the figure would be painted see-through as well.
    painter.setOpacity(1.0);
    painter.fillRect(
        QRectF(0, shore, w, h - shore),
        Brushes::linear({0, shore}, {0, h}, {{0.0, QColor(4, 10, 30, 110)}, {1.0, QColor(4, 8, 24, 210)}}));
    for (int i = 0; i < 140; ++i) {
        const qreal y = shore + 6 + random.bounded(static_cast<int>(h - shore - 6));
        const qreal x = random.bounded(static_cast<int>(w));
        drawSoftStreak(painter, QRectF(x, y, 30 + random.bounded(90), 1.2), QColor(150, 220, 200, 40));
    }

    drawDockAndWatcher(painter);
}

} // namespace

QImage aurora(QSize size)
{
    return paintScene(size, {.vignette = 110, .grainSeed = 6}, drawAuroraScene);
}

} // namespace Scenes
