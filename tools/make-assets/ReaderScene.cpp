// SPDX-License-Identifier: GPL-3.0-or-later
#include "SceneCommon.h"

#include <array>

namespace Scenes {

namespace {

// Paints a woman reading in front of bookshelves, working from back to front. reader() passes
// drawReaderScene to paintScene, which supplies the canvas and finishes the picture;
// drawReaderScene then calls the helpers in layer order, each covering part of what came before.
// The figure and the book stand at fixed coordinates around x = 200, while the canvas size sets
// how far the shelves reach and how low the clothes and book run. The books come from a generator
// with a constant seed, so each run paints the same shelves.
void drawBookRow(QPainter& painter, QRandomGenerator& random, qreal shelfTop, qreal width)
{
    static const std::array<QColor, 8> covers = {
        QColor(128, 38, 48),  QColor(196, 140, 52),  QColor(32, 104, 108), QColor(36, 52, 102),
        QColor(104, 112, 52), QColor(222, 206, 170), QColor(170, 78, 44),  QColor(96, 48, 86),
    };
    // Starts 0 to 9 pixels left of the canvas, so the first spine may be cut by the edge. The loop
    // tests only the left side of a book, so the last one may run off the right.
    qreal x = -random.bounded(10);
    while (x < width) {
        // bounded() excludes its limit: widths are 11 to 25 and heights 68 to 107. Every draw
        // advances the shared generator, so adding, removing or reordering one changes all the
        // books after it.
        const qreal bookWidth = 11 + random.bounded(15);
        const qreal bookHeight = 68 + random.bounded(40);
        const QColor cover = covers.at(random.bounded(static_cast<int>(covers.size())));
        const QRectF spine(x, shelfTop - bookHeight, bookWidth, bookHeight);

        painter.setPen(Qt::NoPen);
        painter.setBrush(Brushes::linear(spine.topLeft(), spine.topRight(),
                                         {{0.0, cover.lighter(125)}, {0.35, cover}, {1.0, cover.darker(150)}}));
        painter.drawRect(spine);
        // Gilt bands near both ends of the spine.
        painter.setBrush(QColor(226, 190, 110, 170));
        painter.drawRect(QRectF(x + 1, spine.top() + 8, bookWidth - 2, 2));
        painter.drawRect(QRectF(x + 1, spine.bottom() - 12, bookWidth - 2, 2));
        // Only spines of 17 pixels or more get the stripe. It clears the lower gilt band even on
        // the shortest book: with height 68 it ends 22 + 27.2 = 49.2 below the top, and the band
        // starts at 56.
        if (bookWidth > 16) {
            painter.setBrush(withAlpha(cover.lighter(170), 120));
            painter.drawRect(QRectF(x + bookWidth / 2 - 1.5, spine.top() + 22, 3, bookHeight * 0.4));
        }
        x += bookWidth + 1 + random.bounded(2);
        // About one book in nine is followed by an extra gap of 6 to 15 pixels, where the back
        // wall shows.
        if (random.bounded(9) == 0)
            x += 6 + random.bounded(10);
    }
}

// Three shelves of books behind her, softly out of focus in the lamp light.
void drawShelves(QPainter& painter, const QImage& canvas)
{
    const qreal w = canvas.width();
    const qreal h = canvas.height();

    painter.fillRect(canvas.rect(),
                     Brushes::linear({0, 0}, {0, h}, {{0.0, QColor(52, 42, 34)}, {1.0, QColor(28, 22, 18)}}));

    // One generator serves all three rows, so they differ from each other but come out the same on
    // every run.
    QRandomGenerator random(11);
    for (const qreal shelf : {118.0, 262.0, 406.0}) {
        drawBookRow(painter, random, shelf, w);
        // The board and the shadow under it take 24 pixels. For the shelf at 118 they end at 142,
        // above the tallest possible book of the next row, which reaches up to 262 - 107 = 155.
        painter.fillRect(
            QRectF(0, shelf, w, 14),
            Brushes::linear({0, shelf}, {0, shelf + 14},
                            {{0.0, QColor(150, 100, 60)}, {0.2, QColor(118, 76, 42)}, {1.0, QColor(70, 44, 24)}}));
        painter.fillRect(QRectF(0, shelf + 14, w, 10),
                         Brushes::linear({0, shelf + 14}, {0, shelf + 24},
                                         {{0.0, QColor(0, 0, 0, 120)}, {1.0, QColor(0, 0, 0, 0)}}));
    }

    // The shelves sit behind her, softly out of focus in the lamp light.
    painter.fillRect(canvas.rect(), QColor(30, 22, 16, 90));
    // The glows come after the dark veil, which would otherwise dull them too.
    Brushes::glow(painter, {70, 60}, 300, QColor(255, 196, 120, 110));
    Brushes::glow(painter, {200, 230}, 220, QColor(255, 220, 170, 60));
}

// A teal cardigan open over a mustard jumper.
void drawCardiganAndJumper(QPainter& painter, qreal h)
{
    const QPointF neckBase(200, 298);
    const QPainterPath body = FigurePainter::torso(neckBase, 330, h + 2);
    fill(painter, body, Brushes::linear({0, 290}, {0, h}, {{0.0, QColor(52, 104, 110)}, {1.0, QColor(30, 66, 72)}}));
    QPainterPath jumper;
    jumper.moveTo(neckBase + QPointF(-52, 0));
    jumper.lineTo(neckBase + QPointF(52, 0));
    // The sides end at 298 + h, well below the canvas, so the jumper has no visible lower edge.
    jumper.cubicTo(neckBase + QPointF(60, 60), neckBase + QPointF(45, 140), neckBase + QPointF(50, h));
    jumper.lineTo(neckBase + QPointF(-50, h));
    jumper.cubicTo(neckBase + QPointF(-45, 140), neckBase + QPointF(-60, 60), neckBase + QPointF(-52, 0));
    fill(painter, jumper,
         Brushes::linear({150, 0}, {250, 0}, {{0.0, QColor(232, 176, 70)}, {1.0, QColor(190, 130, 40)}}));
    // fill() leaves the painter without a pen, so lines drawn after it need one set first.
    painter.setPen(stroke(QColor(160, 104, 28, 90), 2));
    for (int i = -3; i <= 3; ++i)
        painter.drawLine(neckBase + QPointF(i * 12, 40), neckBase + QPointF(i * 12.5, 200));
    // Cardigan edges and buttons.
    painter.setPen(stroke(QColor(22, 50, 56), 3));
    painter.drawLine(neckBase + QPointF(-51, 2), neckBase + QPointF(-48, 200));
    painter.drawLine(neckBase + QPointF(51, 2), neckBase + QPointF(48, 200));

    // Rolled collar of the jumper, in ribs.
    const QRectF collar(neckBase.x() - 48, neckBase.y() - 26, 96, 38);
    // Drops the pen of the cardigan edges, which would otherwise outline the collar.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brushes::linear(collar.topLeft(), collar.bottomLeft(),
                                     {{0.0, QColor(244, 190, 88)}, {1.0, QColor(200, 140, 50)}}));
    painter.drawRoundedRect(collar, 16, 16);
    painter.setPen(stroke(QColor(176, 118, 36, 150), 2));
    for (int i = 0; i < 9; ++i) {
        // The nine ribs run from 10 pixels inside the left edge to 10 inside the right: 152 + 10 =
        // 162 up to 162 + 8 * 9.5 = 238, with the collar ending at 248.
        const qreal x = collar.left() + 10 + i * 9.5;
        painter.drawLine(QPointF(x, collar.top() + 5), QPointF(x, collar.bottom() - 5));
    }
}

// The open book held against her chest.
void drawOpenBook(QPainter& painter, qreal h)
{
    const qreal bookTop = 418;
    QPainterPath cover;
    cover.moveTo(92, bookTop + 10);
    cover.quadTo(200, bookTop - 6, 308, bookTop + 10);
    // The lower corners lie 4 pixels below the canvas, so the book seems to continue out of the
    // picture.
    cover.lineTo(312, h + 4);
    cover.lineTo(88, h + 4);
    cover.closeSubpath();
    fill(painter, cover, QColor(120, 32, 40));
    // The side factor mirrors one page about the spine at x = 200. The pages stop at 98 and 302
    // along the top, which leaves 6 pixels of cover showing at each side.
    for (const qreal side : {-1.0, 1.0}) {
        QPainterPath page;
        page.moveTo(200, bookTop + 8);
        page.quadTo(200 + side * 50, bookTop - 8, 200 + side * 102, bookTop + 6);
        page.lineTo(200 + side * 104, h + 4);
        page.lineTo(200, h + 4);
        page.closeSubpath();
        // The gradient starts at the spine on both sides, so the darker tone falls in the fold.
        fill(painter, page,
             Brushes::linear(
                 {200, 0}, {200 + side * 104, 0},
                 {{0.0, QColor(214, 200, 170)}, {0.2, QColor(246, 238, 220)}, {1.0, QColor(236, 226, 204)}}));
        painter.setPen(stroke(QColor(150, 140, 120, 160), 1.5));
        for (int line = 0; line < 6; ++line) {
            const qreal y = bookTop + 22 + line * 11;
            // The remainder varies the line ends in a cycle of three: on the right page they stop
            // at 286, 278 and 270, then start again.
            painter.drawLine(QPointF(200 + side * 14, y), QPointF(200 + side * (86 - (line % 3) * 8), y));
        }
    }
}

// Her hands at the book's edges, in the cardigan's sleeves.
void drawHandsOnBook(QPainter& painter, const QColor& skin)
{
    for (const qreal side : {-1.0, 1.0}) {
        QPainterPath hand;
        const QPointF palm(200 + side * 104, 468);
        hand.addRoundedRect(QRectF(palm.x() - 16, palm.y() - 24, 32, 50), 15, 15);
        fill(painter, hand, skin);
        QPainterPath thumb;
        // Multiplying x by -side points both thumbs inward over the pages: the left one reaches 96
        // + 30 = 126, the right one 304 - 30 = 274.
        thumb.moveTo(palm + QPointF(-side * 4, -18));
        thumb.quadTo(palm + QPointF(-side * 26, -22), palm + QPointF(-side * 30, -8));
        thumb.quadTo(palm + QPointF(-side * 22, 2), palm + QPointF(-side * 4, 0));
        thumb.closeSubpath();
        fill(painter, thumb, skin.darker(104));
        // The sleeve runs out of the picture towards her elbow.
        QPainterPath sleeve;
        // Starts at y = 484, above the hand's lower end at 494, so the sleeve must be painted
        // after the hand to cover the wrist.
        sleeve.moveTo(palm + QPointF(-19, 16));
        sleeve.lineTo(palm + QPointF(19, 16));
        sleeve.lineTo(palm + QPointF(30 + side * 16, 40));
        sleeve.lineTo(palm + QPointF(-30 + side * 16, 40));
        sleeve.closeSubpath();
        fill(painter, sleeve, QColor(40, 84, 90));
        painter.setPen(stroke(QColor(26, 60, 66), 2));
        painter.drawLine(palm + QPointF(-19, 21), palm + QPointF(19 + side * 2, 21));
    }
}

void drawReaderScene(QPainter& painter, const QImage& canvas)
{
    const qreal h = canvas.height();

    drawShelves(painter, canvas);

    const Colouring clara{
        .skin = QColor(241, 199, 165),
        .skinShade = QColor(214, 152, 120),
        .hair = QColor(70, 40, 26),
        .hairShine = QColor(150, 96, 60),
        .lips = QColor(190, 84, 84),
    };
    const Head head{
        .centre = {200, 196},
        .height = 150,
        .turn = -0.25,
        .hair = HairStyle::Bun,
        .eyesOpen = false,
        .glasses = true,
    };

    // The order is the layering: the clothes cover the lower neck, the face goes over the collar,
    // the front hair over the face, and the hands come last to lie on the book.
    FigurePainter::drawHairBack(painter, head, clara);
    FigurePainter::drawNeck(painter, head, clara, 50);
    drawCardiganAndJumper(painter, h);
    FigurePainter::drawFace(painter, head, clara);
    FigurePainter::drawHairFront(painter, head, clara);
    drawOpenBook(painter, h);
    drawHandsOnBook(painter, clara.skin);
}

} // namespace

QImage reader(QSize size)
{
    // The fixed coordinates suit the 400 x 497 pixels this picture is listed with; another size
    // moves the canvas edges but does not scale the figure.
    return paintScene(size, {.vignette = 120, .grainSeed = 1}, drawReaderScene);
}

} // namespace Scenes
