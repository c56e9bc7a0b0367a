// SPDX-License-Identifier: GPL-3.0-or-later
#include "SceneKit.h"

#include "Brushes.h"

#include <cmath>
#include <vector>

namespace {

// A ridge line by midpoint displacement: each halving of the step adds a
// smaller random bend, which is how eroded crests look from far away.
std::vector<qreal> ridgeHeights(QRandomGenerator& random, int levels, qreal amplitude, qreal roughness)
{
    // A power of two plus one keeps every midpoint on a whole index down to a step of 2. Seven
    // levels give 129 points.
    const int count = (1 << levels) + 1;
    std::vector<qreal> heights(count, 0.0);
    heights.front() = random.bounded(100) / 100.0 * amplitude;
    heights.back() = random.bounded(100) / 100.0 * amplitude;
    qreal spread = amplitude;
    for (int step = count - 1; step > 1; step /= 2) {
        // Each pass fills the points halfway between those already set: with 129 points the first
        // pass sets 64, the next 32 and 96. Both neighbours are therefore known before they are
        // averaged.
        for (int i = step / 2; i < count; i += step) {
            const qreal middle = (heights.at(i - step / 2) + heights.at(i + step / 2)) / 2;
            // The bend lies between -1.00 and +0.99 times the spread, so a height can turn
            // negative.
            heights.at(i) = middle + (random.bounded(200) - 100) / 100.0 * spread;
        }
        // A roughness below 1 shrinks the bends from pass to pass; at 0.5 each pass bends half as
        // much as the one before.
        spread *= roughness;
    }
    return heights;
}

QImage canvas(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so it must be filled before anything blends with it.
    image.fill(Qt::black);
    return image;
}

} // namespace

QImage SceneKit::paintScene(QSize size, Finish finish, void (*draw)(QPainter& painter, const QImage& canvas))
{
    QImage image = canvas(size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The scene gets the very image its painter is drawing on, which is how it can read back what
    // is already there.
    draw(painter, image);
    Brushes::vignette(painter, size, finish.vignette);
    painter.end();
    // The grain works on the pixels, so it comes after the painter is done.
    Brushes::grain(image, 3, finish.grainSeed);
    return image;
}

QPen SceneKit::stroke(const QColor& colour, qreal width)
{
    // The round cap extends a line by half its width beyond each end point.
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void SceneKit::fill(QPainter& painter, const QPainterPath& path, const QBrush& brush)
{
    // The painter keeps this state afterwards: no pen, and the given brush. Callers that draw
    // lines next must set a pen.
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawPath(path);
}

void SceneKit::drawSoftStreak(QPainter& painter, const QRectF& streak, const QColor& colour)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brushes::linear(
        streak.topLeft(), streak.topRight(),
        {{0.0, Brushes::withAlpha(colour, 0)}, {0.3, colour}, {0.7, colour}, {1.0, Brushes::withAlpha(colour, 0)}}));
    painter.drawRoundedRect(streak, streak.height() / 2, streak.height() / 2);
}

QPainterPath SceneKit::ridge(QRandomGenerator& random, qreal width, qreal base, qreal amplitude, qreal roughness,
                             qreal bottom)
{
    const std::vector<qreal> heights = ridgeHeights(random, 7, amplitude, roughness);
    QPainterPath path;
    path.moveTo(0, bottom);
    const qreal step = width / static_cast<qreal>(heights.size() - 1);
    // Taking the absolute value folds negative heights upward, so the crest never falls below the
    // base line. Since y grows downward, a height of 30 over a base of 400 lands at 370.
    for (size_t i = 0; i < heights.size(); ++i)
        path.lineTo(i * step, base - std::abs(heights.at(i)));
    path.lineTo(width, bottom);
    path.closeSubpath();
    return path;
}

void SceneKit::drawPine(QPainter& painter, QPointF foot, qreal height, const QColor& colour)
{
    QPainterPath tree;
    const qreal width = height * 0.38;
    for (int tier = 0; tier < 3; ++tier) {
        // For a height of 100 the tiers span 100 to 52, 78 to 32 and 56 to 12 above the foot, with
        // half widths of 9.5, 14.25 and 19.
        const qreal top = foot.y() - height + tier * height * 0.22;
        const qreal bottom = foot.y() - height * 0.12 - (2 - tier) * height * 0.2;
        const qreal half = width * (0.5 + tier * 0.25) / 2;
        tree.moveTo(foot.x(), top);
        tree.lineTo(foot.x() + half, bottom);
        tree.lineTo(foot.x() - half, bottom);
        tree.closeSubpath();
    }
    tree.addRect(QRectF(foot.x() - height * 0.03, foot.y() - height * 0.14, height * 0.06, height * 0.14));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(tree.simplified());
}

// Pines along the crest of a ridge path, at its height wherever they stand.
void SceneKit::drawForestOn(QPainter& painter, QRandomGenerator& random, const QPainterPath& crest, qreal width,
                            int trees, qreal minHeight, qreal maxHeight, const QColor& colour)
{
    for (int i = 0; i < trees; ++i) {
        const qreal x = random.bounded(static_cast<int>(width));
        // The ridge's top edge at x: the first point inside it from above.
        qreal y = crest.boundingRect().top();
        // Walks down in steps of one pixel, and gives up at the bottom of the bounds if the column
        // holds no part of the ridge.
        while (y < crest.boundingRect().bottom() && !crest.contains(QPointF(x, y)))
            y += 1;
        // The + 1 makes the upper limit reachable: 20 to 30 draws from 11 values.
        const qreal height = minHeight + random.bounded(static_cast<int>(maxHeight - minHeight + 1));
        // Sinks the foot a quarter of the height below the crest, so three quarters of the tree
        // stand above it.
        drawPine(painter, {x, y + height * 0.25}, height, colour);
    }
}

void SceneKit::drawMist(QPainter& painter, qreal width, qreal top, qreal bottom, const QColor& colour)
{
    const qreal middle = (top + bottom) / 2;
    // The middle stop divides by the band's height, so top and bottom must differ. From 100 to 300
    // it is 100 / 200 = 0.5.
    painter.fillRect(QRectF(0, top, width, bottom - top), Brushes::linear({0, top}, {0, bottom},
                                                                          {{0.0, Brushes::withAlpha(colour, 0)},
                                                                           {(middle - top) / (bottom - top), colour},
                                                                           {1.0, Brushes::withAlpha(colour, 0)}}));
}
