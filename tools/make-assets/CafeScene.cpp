// SPDX-License-Identifier: GPL-3.0-or-later
#include "SceneCommon.h"

#include <array>
#include <cmath>
#include <numbers>

namespace Scenes {

namespace {

// The crown is 26 overlapping translucent blobs scattered round a point 2.6 crowns above the base,
// just past the top of the trunk at 2.2. With a crown of 84 on a sill of 408, the trunk ends at y
// 223.2 and the blobs centre on y 189.6. Each blob draws its angle, reach, size and colour from
// the caller's generator in turn, so changing the number or order of these draws alters every tree
// and leaf that follows.
void drawAutumnTree(QPainter& painter, QRandomGenerator& random, QPointF trunkBase, qreal crown)
{
    painter.setPen(stroke(QColor(92, 64, 52, 200), crown * 0.12));
    painter.drawLine(trunkBase, trunkBase + QPointF(0, -crown * 2.2));
    static const std::array<QColor, 5> foliage = {QColor(226, 124, 58), QColor(196, 72, 44), QColor(236, 178, 74),
                                                  QColor(214, 98, 50), QColor(170, 60, 46)};
    painter.setPen(Qt::NoPen);
    const QPointF centre = trunkBase + QPointF(0, -crown * 2.6);
    for (int i = 0; i < 26; ++i) {
        const qreal angle = random.bounded(360) * std::numbers::pi / 180;
        // The reach stays within nine tenths of the crown (99 / 110), and the 0.8 below flattens
        // the scatter into a wide oval.
        const qreal reach = crown * random.bounded(100) / 110.0;
        const QPointF at = centre + QPointF(std::cos(angle) * reach, std::sin(angle) * reach * 0.8);
        const qreal r = crown * (0.25 + random.bounded(30) / 100.0);
        // The upper bound of bounded() is exclusive, so the index runs from 0 to 4 and at() stays
        // in range.
        painter.setBrush(withAlpha(foliage.at(random.bounded(static_cast<int>(foliage.size()))), 190));
        painter.drawEllipse(at, r, r);
    }
}

// The side is -1 for the hand on the left and 1 for the one on the right. It swaps the gradient so
// that the outer edge is the lighter one, and it points the finger lines inwards, towards the mug.
void drawHand(QPainter& painter, QPointF knuckles, qreal side, const QColor& skin)
{
    // Four fingers curled round the mug, the outer hand's edge towards the
    // picture's side.
    QPainterPath hand;
    hand.addRoundedRect(QRectF(knuckles.x() - 14, knuckles.y() - 26, 28, 56), 13, 13);
    fill(painter, hand,
         Brushes::linear(knuckles + QPointF(-14, 0), knuckles + QPointF(14, 0),
                         {{0.0, side < 0 ? skin.lighter(106) : skin.darker(108)},
                          {1.0, side < 0 ? skin.darker(108) : skin.lighter(106)}}));
    painter.setPen(stroke(skin.darker(130), 1.4));
    for (int i = 1; i <= 3; ++i) {
        // Three lines cut the 56 pixel height into four fingers of 14 each, at 12 above the
        // knuckles and 2 and 16 below them.
        const qreal y = knuckles.y() - 26 + i * 14;
        painter.drawLine(QPointF(knuckles.x() - side * 2, y), QPointF(knuckles.x() - side * 13, y + 1));
    }
}

// The street outside, soft and bright behind the glass.
void drawStreet(QPainter& painter, qreal w, qreal sill)
{
    painter.fillRect(QRectF(0, 0, w, sill),
                     Brushes::linear({0, 0}, {0, sill}, {{0.0, QColor(250, 236, 212)}, {1.0, QColor(236, 196, 156)}}));
    // A constant seed gives the same sequence of numbers on every run, and the trees and the
    // leaves share it.
    QRandomGenerator random(61);
    drawAutumnTree(painter, random, {56, sill}, 84);
    drawAutumnTree(painter, random, {336, sill}, 92);
    drawAutumnTree(painter, random, {196, sill}, 70);
    // This pale veil goes over the trees but under the leaves, which pushes the trees into the
    // distance and leaves the drifting leaves stronger.
    painter.fillRect(QRectF(0, 0, w, sill), QColor(255, 240, 220, 40));
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 24; ++i) {
        const QPointF leaf(random.bounded(static_cast<int>(w)), random.bounded(static_cast<int>(sill)));
        painter.save();
        // Moving the origin to the leaf first makes the rotation turn it about its own centre. The
        // save and restore around it keep one leaf's transform from adding to the next.
        painter.translate(leaf);
        painter.rotate(random.bounded(180));
        painter.setBrush(i % 2 == 0 ? QColor(214, 98, 50, 200) : QColor(236, 170, 70, 200));
        painter.drawEllipse(QPointF(0, 0), 4, 2);
        painter.restore();
    }
}

// Window frame: two panes across, two up.
void drawWindowFrame(QPainter& painter, qreal w, qreal sill)
{
    const QColor wood(104, 66, 44);
    painter.fillRect(QRectF(0, 0, w, 14), wood);
    painter.fillRect(QRectF(0, 0, 14, sill), wood);
    painter.fillRect(QRectF(w - 14, 0, 14, sill), wood);
    painter.fillRect(QRectF(w / 2 - 6, 0, 12, sill), wood);
    painter.fillRect(QRectF(0, 176, w, 12), wood);
    painter.fillRect(
        QRectF(0, sill - 6, w, 22),
        Brushes::linear({0, sill - 6}, {0, sill + 16}, {{0.0, QColor(140, 96, 64)}, {1.0, QColor(84, 52, 34)}}));
    // Reflections in the glass.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 40));
    for (const qreal x : {40.0, 240.0}) {
        QPainterPath glare;
        // Each glare runs from the lower edge of the top bar to the upper edge of the cross bar
        // and leans 60 pixels to the left on the way down.
        glare.moveTo(x, 14);
        glare.lineTo(x + 30, 14);
        glare.lineTo(x - 30, 176);
        glare.lineTo(x - 60, 176);
        glare.closeSubpath();
        painter.drawPath(glare);
    }
}

// Forearms coming up to the mug.
void drawForearms(QPainter& painter, qreal h)
{
    for (const qreal side : {-1.0, 1.0}) {
        // The elbows lie 30 pixels below the canvas, so the flat ends of the sleeves are out of
        // sight. The table is painted afterwards and hides whatever falls below y 440.
        const QPointF elbow(190 + side * 150, h + 30);
        const QPointF wrist(190 + side * 62, 412);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(132, 58, 98), 44, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(elbow, wrist);
        // A ribbed cuff.
        painter.setPen(QPen(QColor(100, 40, 76), 46, Qt::SolidLine, Qt::RoundCap));
        // The cuff covers the last 14 percent of the arm. It is 2 pixels wider than the sleeve,
        // and its round cap hides the sleeve's flat end at the wrist.
        painter.drawLine(elbow + (wrist - elbow) * 0.86, wrist);
    }
}

// The table top.
void drawTableTop(QPainter& painter, qreal w, qreal h)
{
    painter.fillRect(QRectF(0, 440, w, h - 440),
                     Brushes::linear({0, 440}, {0, h}, {{0.0, QColor(164, 112, 74)}, {1.0, QColor(112, 72, 46)}}));
    painter.fillRect(QRectF(0, 440, w, 3), QColor(196, 146, 104));
}

// The mug in both hands, with the steam rising from it.
void drawMugInHands(QPainter& painter, const QColor& skin)
{
    // The order matters here: shadow, mug, rim, drink, dots, then the hands, which overlap the
    // mug's sides so that they seem to hold it.
    const QRectF mug(150, 344, 80, 90);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(60, 30, 20, 80));
    painter.drawEllipse(QPointF(190, 440), 50, 6);
    painter.setBrush(
        Brushes::linear(mug.topLeft(), mug.topRight(),
                        {{0.0, QColor(230, 136, 88)}, {0.4, QColor(204, 102, 62)}, {1.0, QColor(150, 66, 40)}}));
    painter.drawRoundedRect(mug, 12, 12);
    painter.setBrush(QColor(150, 66, 40));
    painter.drawEllipse(QPointF(190, mug.top() + 4), 40, 8);
    painter.setBrush(QColor(110, 64, 36));
    // The drink is smaller than the ellipse beneath it, 34 by 6 against 40 by 8, which leaves a
    // ring showing as the rim.
    painter.drawEllipse(QPointF(190, mug.top() + 5), 34, 6);
    painter.setBrush(QColor(255, 255, 255, 170));
    for (const qreal x : {176.0, 192.0, 206.0})
        painter.drawEllipse(QPointF(x, mug.top() + 40), 3, 3);
    drawHand(painter, {mug.left() + 4, 398}, -1, skin);
    drawHand(painter, {mug.right() - 4, 398}, 1, skin);

    // The wisps are open paths, and drawPath would fill them as if they were closed, so the brush
    // has to be cleared first.
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        const qreal x = 176 + i * 14;
        QPainterPath steam;
        steam.moveTo(x, mug.top() - 6);
        // Each wisp rises 4 pixels higher and is 20 fainter than the one before: the third starts
        // at x 204, ends at y 280 and has an alpha of 70.
        steam.cubicTo(x - 12, mug.top() - 24, x + 12, mug.top() - 36, x, mug.top() - 56 - i * 4);
        painter.setPen(stroke(QColor(255, 255, 255, 110 - i * 20), 4));
        painter.drawPath(steam);
    }
}

// A croissant on a plate beside her.
void drawCroissant(QPainter& painter)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(244, 240, 232));
    painter.drawEllipse(QPointF(322, 462), 52, 12);
    painter.setBrush(QColor(220, 214, 204));
    painter.drawEllipse(QPointF(322, 462), 40, 8);
    QPainterPath croissant;
    croissant.moveTo(286, 458);
    // The upper curve peaks near y 437 and the return curve near 450.5, with shared tips at y 458,
    // which gives the crescent.
    croissant.cubicTo(296, 430, 348, 430, 358, 458);
    croissant.cubicTo(346, 448, 298, 448, 286, 458);
    croissant.closeSubpath();
    fill(painter, croissant,
         Brushes::linear({0, 436}, {0, 458}, {{0.0, QColor(236, 176, 92)}, {1.0, QColor(176, 104, 46)}}));
    painter.setPen(stroke(QColor(150, 84, 36), 1.6));
    // The ridges fan out from the middle at x 322. The one at 304 starts lower, at y 444.5, and
    // leans out to about 301.8 at its foot.
    for (const qreal x : {304.0, 316.0, 328.0, 340.0})
        painter.drawLine(QPointF(x, 440 + std::abs(x - 322) * 0.25), QPointF(x + (x - 322) * 0.12, 451));
}

// Everything is painted from back to front, so each step may cover the one before. The width and
// height come from the canvas, but the figure, mug and plate sit at fixed pixels and do not move
// with it.
void drawCafeScene(QPainter& painter, const QImage& canvas)
{
    const qreal w = canvas.width();
    const qreal h = canvas.height();
    const qreal sill = 408;

    drawStreet(painter, w, sill);
    drawWindowFrame(painter, w, sill);

    // With a scarf and closed eyes, the hair colour reaches only the eyebrows and the eye colour
    // only the lashes.
    const Colouring yasmin{
        .skin = QColor(186, 124, 88),
        .skinShade = QColor(146, 88, 60),
        .hair = QColor(40, 26, 22),
        .hairShine = QColor(90, 60, 50),
        .lips = QColor(156, 66, 72),
        .eyes = QColor(40, 26, 22),
        .blush = QColor(200, 90, 90, 60),
    };
    const Head head{
        .centre = {190, 190},
        .height = 136,
        .turn = -0.15,
        .hair = HairStyle::Scarf,
        .eyesOpen = false,
        .scarf = QColor(200, 128, 136),
    };
    // The scarf falls over the shoulders of her sweater.
    fill(painter, FigurePainter::torso({190, 290}, 310, h + 2),
         Brushes::linear({0, 300}, {0, h}, {{0.0, QColor(118, 50, 86)}, {1.0, QColor(78, 30, 60)}}));
    // These three calls must stay in this order: the hood goes behind the face, and the wrap goes
    // over its edges. No neck is drawn, since the scarf takes its place.
    FigurePainter::drawHairBack(painter, head, yasmin);
    FigurePainter::drawFace(painter, head, yasmin);
    FigurePainter::drawHairFront(painter, head, yasmin);

    drawForearms(painter, h);
    drawTableTop(painter, w, h);
    // The hands take the same skin colour as the face.
    drawMugInHands(painter, yasmin.skin);
    drawCroissant(painter);

    // The warm light comes last so that it tints everything within its radius of the upper right
    // corner.
    Brushes::glow(painter, {w - 20, 30}, 180, QColor(255, 220, 160, 70));
}

} // namespace

QImage cafe(QSize size)
{
    // Settings not named here keep their default values.
    return paintScene(size, {.vignette = 90, .grainSeed = 7}, drawCafeScene);
}

} // namespace Scenes
