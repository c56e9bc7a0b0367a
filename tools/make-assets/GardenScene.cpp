// SPDX-License-Identifier: GPL-3.0-or-later
#include "SceneCommon.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace Scenes {

namespace {

// Paints a portrait of a curly-haired woman among leaves and flowers, strictly back to front,
// since later shapes cover earlier ones. drawGardenScene lays down the ground, leaves and blooms,
// builds the figure by mixing FigurePainter's parts with its own dress, freckles and tucked
// flowers, and ends with foliage in front. drawLeaf and drawFlower serve both the background and
// the details on her. One seeded generator is handed from step to step, so the number of draws a
// step takes decides what the later steps get.
void drawLeaf(QPainter& painter, QPointF base, qreal angle, qreal length, qreal width, const QColor& colour)
{
    painter.save();
    // The leaf grows upwards from its base at the origin, so angle counts clockwise from straight
    // up: 20 leans right, -24 leans left and 180 hangs down.
    painter.translate(base);
    painter.rotate(angle);
    QPainterPath leaf;
    leaf.moveTo(0, 0);
    // The curve stays well inside its control points: the blade reaches about 0.61 of width on
    // either side of the midrib, so width 50 gives a leaf some 61 across.
    leaf.cubicTo(width, -length * 0.3, width * 0.6, -length * 0.8, 0, -length);
    leaf.cubicTo(-width * 0.6, -length * 0.8, -width, -length * 0.3, 0, 0);
    fill(painter, leaf,
         Brushes::linear({-width, 0}, {width, 0}, {{0.0, colour.lighter(112)}, {1.0, colour.darker(115)}}));
    painter.setBrush(Qt::NoBrush);
    // Below a width of 20 the factor would give a pen thinner than 1, so the leaves in her hair, 8
    // wide, get the minimum instead of 0.4.
    painter.setPen(stroke(withAlpha(colour.lighter(150), 150), std::max(1.0, width * 0.05)));
    painter.drawLine(QPointF(0, 0), QPointF(0, -length * 0.92));
    for (int i = 1; i <= 4; ++i) {
        const qreal y = -length * i * 0.18;
        // The side veins shorten towards the tip to stay inside the narrowing outline: at width 50
        // the reach falls from 24.2 for the first pair to 14.3 for the fourth.
        const qreal reach = width * 0.55 * (1 - i * 0.12);
        painter.drawLine(QPointF(0, y), QPointF(reach, y - length * 0.1));
        painter.drawLine(QPointF(0, y), QPointF(-reach, y - length * 0.1));
    }
    painter.restore();
}

void drawFlower(QPainter& painter, QPointF centre, qreal radius, int petals, const QColor& petal, const QColor& heart,
                qreal turn)
{
    painter.save();
    painter.translate(centre);
    painter.rotate(turn);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < petals; ++i) {
        painter.save();
        painter.rotate(360.0 * i / petals);
        painter.setBrush(Brushes::linear({0, 0}, {0, -radius}, {{0.0, petal.darker(112)}, {1.0, petal.lighter(108)}}));
        // A petal runs from 0.03 to 1.07 of radius, so a flower is slightly larger than its radius
        // says. The inner ends crowd together near the middle, where the heart, drawn afterwards,
        // hides them.
        painter.drawEllipse(QPointF(0, -radius * 0.55), radius * 0.36, radius * 0.52);
        painter.restore();
    }
    painter.setBrush(heart);
    painter.drawEllipse(QPointF(0, 0), radius * 0.26, radius * 0.26);
    painter.setBrush(heart.lighter(130));
    painter.drawEllipse(QPointF(-radius * 0.07, -radius * 0.07), radius * 0.1, radius * 0.1);
    painter.restore();
}

// A green ground with spots of sunlight through the leaves.
void drawDappledLight(QPainter& painter, const QImage& canvas, QRandomGenerator& random)
{
    const qreal h = canvas.height();
    painter.fillRect(canvas.rect(),
                     Brushes::linear({0, 0}, {0, h}, {{0.0, QColor(214, 230, 196)}, {1.0, QColor(128, 168, 124)}}));
    for (int i = 0; i < 18; ++i) {
        // The spots keep to the upper 70 percent of the picture, leaving the foot of the ground
        // darker.
        const QPointF spot(random.bounded(canvas.width()), random.bounded(static_cast<int>(h * 0.7)));
        Brushes::glow(painter, spot, 14 + random.bounded(24), QColor(255, 250, 214, 90));
    }
}

// Leaves all round the edge, behind her.
void drawBackLeaves(QPainter& painter)
{
    const std::array<QColor, 4> greens = {QColor(70, 120, 80), QColor(96, 146, 92), QColor(52, 100, 72),
                                          QColor(120, 160, 100)};
    struct Leaf
    {
        QPointF base;
        qreal angle;
        qreal length;
        qreal width;
    };
    const std::array<Leaf, 14> backLeaves = {{
        {{0, 300}, 20, 190, 50},
        {{10, 420}, 40, 220, 56},
        {{-10, 200}, 60, 150, 40},
        {{40, 470}, 10, 230, 60},
        {{345, 300}, -24, 190, 50},
        {{340, 420}, -44, 220, 56},
        {{355, 180}, -70, 150, 40},
        {{300, 470}, -8, 230, 60},
        {{90, 60}, 150, 140, 40},
        {{250, 40}, 200, 150, 44},
        {{30, 120}, 110, 130, 36},
        {{320, 110}, -110, 130, 36},
        {{170, -10}, 180, 110, 34},
        {{120, 470}, -30, 170, 44},
    }};
    int shade = 0;
    // Fourteen leaves cycle through four greens, so the last two reuse the first two. The order of
    // the list is also the stacking order, and reordering it changes both overlap and colour.
    for (const Leaf& leaf : backLeaves)
        drawLeaf(painter, leaf.base, leaf.angle, leaf.length, leaf.width, greens.at(shade++ % greens.size()));
}

// Flowers among the leaves, each turned its own way.
void drawBlooms(QPainter& painter, QRandomGenerator& random)
{
    const std::array<std::tuple<QPointF, qreal, QColor>, 9> blooms = {{
        {{40, 250}, 22, QColor(248, 190, 200)},
        {{300, 230}, 20, QColor(255, 246, 240)},
        {{70, 90}, 18, QColor(255, 210, 120)},
        {{296, 70}, 22, QColor(248, 170, 180)},
        {{24, 380}, 18, QColor(255, 246, 240)},
        {{326, 360}, 24, QColor(248, 190, 200)},
        {{180, 22}, 16, QColor(255, 236, 200)},
        {{110, 30}, 12, QColor(248, 170, 180)},
        {{250, 120}, 12, QColor(255, 246, 240)},
    }};
    // A flower of five petals looks the same after 72 degrees, so turns of 0 to 71 cover its
    // distinct positions in whole degrees.
    for (const auto& [at, radius, colour] : blooms)
        drawFlower(painter, at, radius, 5, colour, QColor(232, 170, 60), random.bounded(72));
}

// Her dress, buttoned down the front, with a round white collar.
void drawDress(QPainter& painter, qreal h)
{
    const QPointF neckBase(172, 292);
    // The torso runs 2 px past the bottom so that its lower edge falls outside the picture.
    fill(painter, FigurePainter::torso(neckBase, 290, h + 2),
         Brushes::linear({0, 290}, {0, h}, {{0.0, QColor(92, 136, 104)}, {1.0, QColor(56, 94, 70)}}));
    painter.setPen(stroke(QColor(44, 76, 56, 140), 2));
    painter.drawLine(QPointF(172, 330), QPointF(172, h));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 246, 236));
    for (const qreal y : {350.0, 385.0, 420.0, 455.0})
        painter.drawEllipse(QPointF(172, y), 4, 4);

    // A round white collar, each half with a little shadow under its edge.
    for (const qreal side : {-1.0, 1.0}) {
        QPainterPath lobe;
        // side mirrors the lobe about the neck. The halves start 2 px from the middle and end 3 px
        // from it, which leaves a narrow opening at the front.
        lobe.moveTo(neckBase + QPointF(side * 2, -4));
        lobe.cubicTo(neckBase + QPointF(side * 30, -10), neckBase + QPointF(side * 66, -4),
                     neckBase + QPointF(side * 62, 14));
        lobe.cubicTo(neckBase + QPointF(side * 58, 38), neckBase + QPointF(side * 24, 46),
                     neckBase + QPointF(side * 3, 26));
        lobe.closeSubpath();
        // The shadow has the lobe's own shape, moved 4 px down and 1 px outwards. It has to be
        // painted before the lobe, which then leaves just that rim showing.
        fill(painter, lobe.translated(side * 1, 4), QColor(40, 70, 50, 90));
        fill(painter, lobe,
             Brushes::linear(neckBase, neckBase + QPointF(0, 40),
                             {{0.0, QColor(255, 252, 246)}, {1.0, QColor(228, 222, 210)}}));
    }
}

// Freckles across the nose and cheeks.
void drawFreckles(QPainter& painter, const Head& head, QRandomGenerator& random)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(180, 110, 80, 120));
    for (int i = 0; i < 22; ++i) {
        const qreal side = i % 2 == 0 ? -1 : 1;
        const QPointF freckle(head.centre.x() + 6 + side * (10 + random.bounded(26)),
                              head.centre.y() + 18 + random.bounded(16));
        painter.drawEllipse(freckle, 1.2, 1.2);
    }
}

// Flowers tucked into her curls.
void drawTuckedFlowers(QPainter& painter, const Head& head)
{
    const std::array<std::tuple<qreal, qreal, QColor>, 5> tucked = {{
        {-0.62, -0.28, QColor(255, 246, 240)},
        {-0.42, -0.5, QColor(248, 178, 190)},
        {-0.12, -0.62, QColor(255, 222, 150)},
        {0.22, -0.6, QColor(248, 178, 190)},
        {0.5, -0.44, QColor(255, 246, 240)},
    }};
    const qreal faceW = FigurePainter::faceWidth(head);
    for (const auto& [across, down, colour] : tucked) {
        // The offsets are fractions of face width and head height from the head's centre, negative
        // meaning left and up. With the centre at y 184 and a height of 140, -0.62 puts a flower
        // at y 97.2.
        const QPointF at(head.centre.x() + across * faceW, head.centre.y() + down * head.height);
        // The leaf starts under the flower's centre and is 22 long, while the petals reach just
        // under 12, so about 10 px of its tip show.
        drawLeaf(painter, at, across * 90 + 40, 22, 8, QColor(76, 130, 80));
        drawFlower(painter, at, 11, 5, colour, QColor(236, 168, 60), across * 60);
    }
}

void drawGardenScene(QPainter& painter, const QImage& canvas)
{
    const qreal w = canvas.width();
    const qreal h = canvas.height();

    // The fixed seed makes the light spots, bloom turns and freckles repeat from run to run.
    // Adding a spot or a bloom moves the freckles too, as they draw last.
    QRandomGenerator random(41);
    drawDappledLight(painter, canvas, random);
    drawBackLeaves(painter);
    drawBlooms(painter, random);

    const Colouring rosalind{
        .skin = QColor(238, 190, 156),
        .skinShade = QColor(210, 142, 112),
        .hair = QColor(168, 70, 36),
        .hairShine = QColor(236, 130, 76),
        .lips = QColor(204, 88, 92),
        .eyes = QColor(58, 96, 62),
    };
    const Head head{
        .centre = {172, 184},
        .height = 140,
        .turn = 0.2,
        .hair = HairStyle::Curls,
        .eyesOpen = true,
    };
    FigurePainter::drawHairBack(painter, head, rosalind);
    FigurePainter::drawNeck(painter, head, rosalind, 44);
    // Painted after the neck, so that the dress and collar cover whatever part of it lies below
    // their upper edge.
    drawDress(painter, h);

    FigurePainter::drawFace(painter, head, rosalind);
    // Freckles need the finished face beneath them and must come before the front hair, which may
    // fall over them.
    drawFreckles(painter, head, random);
    FigurePainter::drawHairFront(painter, head, rosalind);
    drawTuckedFlowers(painter, head);

    // Two leaves in front, nearer than she is.
    drawLeaf(painter, {-10, h + 10}, 30, 170, 46, QColor(60, 110, 70));
    // Both leaves are rooted 10 px outside the bottom corners and lean inwards, so their pointed
    // bases stay out of sight.
    drawLeaf(painter, {w + 10, h + 10}, -36, 160, 44, QColor(70, 122, 76));
    drawFlower(painter, {30, h - 30}, 20, 6, QColor(255, 246, 240), QColor(236, 168, 60), 10);
}

} // namespace

QImage garden(QSize size)
{
    return paintScene(size, {.vignette = 80, .grainSeed = 4}, drawGardenScene);
}

} // namespace Scenes
