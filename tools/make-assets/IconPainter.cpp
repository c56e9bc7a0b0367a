// SPDX-License-Identifier: GPL-3.0-or-later
#include "IconPainter.h"

#include <QColor>
#include <QPainter>
#include <QPolygonF>
#include <QRectF>

#include <cmath>

namespace {

const QColor navy(0, 0, 128);
const QColor white(255, 255, 255);

struct IconGeometry
{
    qreal centre = 0;
    qreal radius = 0;
    QRect dot;
    bool roundDot = true;
    QRect stem;
    QRect flag; // serif at the top left of the stem; empty on small icons
    QRect foot; // slab under the stem; empty on small icons
};

// Rounds to the nearest even number, so that a stroke centred on an icon of
// even size starts and ends on pixel edges.
int even(qreal value)
{
    return 2 * static_cast<int>(std::lround(value / 2));
}

int whole(qreal value)
{
    return static_cast<int>(std::lround(value));
}

IconGeometry geometryFor(int size)
{
    const qreal s = size;
    IconGeometry g;
    g.centre = s / 2;
    // Small discs fill their square; large ones keep a hair of margin so the
    // antialiased rim is not cut by the square's edge.
    g.radius = size <= 32 ? s / 2 : s / 2 - s / 128;

    const int stemWidth = std::max(2, even(s * 0.15));
    const int dotSize = std::max(2, even(stemWidth * 1.25));
    const int dotTop = whole(s * 0.19);
    const int gap = std::max(1, whole(s * 0.07));
    const int stemTop = dotTop + dotSize + gap;
    const int stemBottom = whole(s * 0.80);

    g.dot = QRect((size - dotSize) / 2, dotTop, dotSize, dotSize);
    g.roundDot = size > 16;
    g.stem = QRect((size - stemWidth) / 2, stemTop, stemWidth, stemBottom - stemTop);

    if (size >= 32) {
        const int thickness = std::max(1, whole(stemWidth * 0.45));
        const int flagReach = std::max(1, whole(stemWidth * 0.55));
        const int footReach = std::max(2, whole(stemWidth * 0.6));
        g.flag = QRect(g.stem.left() - flagReach, stemTop, flagReach, thickness);
        g.foot = QRect(g.stem.left() - footReach, stemBottom - thickness, stemWidth + 2 * footReach, thickness);
    }
    return g;
}

// The stroke of the letter with its serifs, as one outline.
QPolygonF letterOutline(const IconGeometry& g)
{
    const QRectF stem(g.stem);
    if (g.flag.isEmpty() || g.foot.isEmpty())
        return QPolygonF(stem);
    const QRectF flag(g.flag);
    const QRectF foot(g.foot);
    return QPolygonF({
        {flag.left(), stem.top()},
        {stem.right(), stem.top()},
        {stem.right(), foot.top()},
        {foot.right(), foot.top()},
        {foot.right(), foot.bottom()},
        {foot.left(), foot.bottom()},
        {foot.left(), foot.top()},
        {stem.left(), foot.top()},
        {stem.left(), flag.bottom()},
        {flag.left(), flag.bottom()},
    });
}

} // namespace

QImage IconPainter::paint(int size)
{
    const IconGeometry g = geometryFor(size);

    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(navy);
    painter.drawEllipse(QPointF(g.centre, g.centre), g.radius, g.radius);

    painter.setBrush(white);
    painter.drawPolygon(letterOutline(g));
    if (g.roundDot)
        painter.drawEllipse(QRectF(g.dot));
    else
        painter.drawRect(g.dot);
    painter.end();
    return image;
}

QByteArray IconPainter::svg()
{
    const int size = 256;
    const IconGeometry g = geometryFor(size);

    // The stroke and its serifs as one outline: overlapping shapes would
    // show their seams in renderers that antialias each shape on its own.
    QString outline;
    const QPolygonF letter = letterOutline(g);
    for (qsizetype i = 0; i < letter.size(); ++i) {
        outline += QStringLiteral("%1%2 %3 ")
                       .arg(i == 0 ? QStringLiteral("M") : QStringLiteral("L"))
                       .arg(letter.at(i).x())
                       .arg(letter.at(i).y());
    }
    outline += QStringLiteral("Z");

    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" "
                                  "viewBox=\"0 0 %1 %1\">\n"
                                  "  <title>Orvek File Searcher</title>\n"
                                  "  <circle cx=\"%2\" cy=\"%2\" r=\"%3\" fill=\"#000080\" stroke=\"none\"/>\n")
                       .arg(size)
                       .arg(g.centre)
                       .arg(g.radius);
    text += QStringLiteral("  <circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"#ffffff\" stroke=\"none\"/>\n")
                .arg(g.dot.x() + g.dot.width() / 2.0)
                .arg(g.dot.y() + g.dot.height() / 2.0)
                .arg(g.dot.width() / 2.0);
    text += QStringLiteral("  <path d=\"%1\" fill=\"#ffffff\" stroke=\"none\"/>\n").arg(outline);
    text += QStringLiteral("</svg>\n");
    return text.toUtf8();
}
