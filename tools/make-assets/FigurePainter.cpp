// SPDX-License-Identifier: GPL-3.0-or-later
#include "FigurePainter.h"

#include "Brushes.h"

#include <QPen>

#include <cmath>
#include <numbers>
#include <vector>

using namespace FigurePainter;

namespace {

// Positions on a head, in face widths across and head heights down from its
// centre.
class HeadFrame final
{
public:
    // Only a reference to the head is kept, so the head must outlive the frame. The functions
    // below meet this by building a frame on the stack for the length of one call.
    explicit HeadFrame(const Head& head)
        : m_head(head)
        , m_width(faceWidth(head))
    {
    }

    // Turns proportions into painter coordinates, with down growing towards the chin. For a head
    // centred on (190, 190) and 136 high, the face is 100.64 wide, so at(0.5, 0) lies about 50.3
    // to the right of the centre and at(0, -0.5) is the top of the face at y 122.
    QPointF at(qreal across, qreal down) const
    {
        return {m_head.centre.x() + across * m_width, m_head.centre.y() + down * m_head.height};
    }

    // Features follow the turn of the face; its outline does not.
    QPointF feature(qreal across, qreal down) const { return at(across + m_head.turn * 0.07, down); }

    qreal width() const { return m_width; }
    qreal height() const { return m_head.height; }

private:
    const Head& m_head;
    // Worked out once from the head's height, so a frame does not notice a later change of that
    // height.
    qreal m_width;
};

// Round caps carry a line half its width beyond each end, which softens the tips of lashes, folds
// and lips.
QPen stroke(const QColor& colour, qreal width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Leaves the painter without a pen and with this brush still set. Code that strokes an open path
// afterwards has to clear the brush first, or the path is filled too.
void fillPath(QPainter& painter, const QPainterPath& path, const QBrush& brush)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawPath(path);
}

// The gradient runs from the top of the head down to the given level, where the hair is darkest.
// Each shape passes a level near its own lower end, so short and long hair both use the full range
// of shade.
QBrush hairBrush(const HeadFrame& f, const Colouring& c, qreal bottom)
{
    return Brushes::linear(f.at(0, -0.6), f.at(0, bottom), {{0.0, c.hair}, {1.0, c.hair.darker(135)}});
}

// The outline goes down the right side and back up the left with the signs of across reversed; a
// change to one half needs the same change in the other. It ends 1.22 head heights below the
// centre, well past the chin at 0.5.
QPainterPath longHair(const HeadFrame& f)
{
    QPainterPath p;
    p.moveTo(f.at(0, -0.6));
    p.cubicTo(f.at(0.8, -0.62), f.at(0.64, 0.15), f.at(0.75, 0.95));
    p.cubicTo(f.at(0.8, 1.15), f.at(0.62, 1.32), f.at(0.45, 1.22));
    p.lineTo(f.at(-0.45, 1.22));
    p.cubicTo(f.at(-0.62, 1.32), f.at(-0.8, 1.15), f.at(-0.75, 0.95));
    p.cubicTo(f.at(-0.64, 0.15), f.at(-0.8, -0.62), f.at(0, -0.6));
    return p;
}

// Built like the long hair, from mirrored halves, but it ends about level with the chin.
QPainterPath bobHair(const HeadFrame& f)
{
    QPainterPath p;
    p.moveTo(f.at(0, -0.62));
    p.cubicTo(f.at(0.82, -0.62), f.at(0.68, 0.2), f.at(0.68, 0.5));
    p.quadTo(f.at(0.52, 0.64), f.at(0.3, 0.56));
    p.lineTo(f.at(-0.3, 0.56));
    p.quadTo(f.at(-0.52, 0.64), f.at(-0.68, 0.5));
    p.cubicTo(f.at(-0.68, 0.2), f.at(-0.82, -0.62), f.at(0, -0.62));
    return p;
}

// Holds painter coordinates and pixels, already converted from the frame's proportions.
struct Curl
{
    QPointF centre;
    qreal radius;
};

// Curls round the crown and down both sides to the jaw.
std::vector<Curl> curlsAround(const HeadFrame& f)
{
    // Dividing by count - 1 below puts the first and last curls exactly on the two ends of the
    // arc.
    constexpr int count = 17;
    std::vector<Curl> curls;
    for (int i = 0; i < count; ++i) {
        // The angle sweeps from -36 to 216 degrees. Curl 0 lands at 0.55 across and 0.33 down, by
        // the right jaw, curl 8 at the top at -0.62, and curl 16 by the left jaw.
        const qreal angle = std::numbers::pi * (-0.2 + 1.4 * i / (count - 1));
        const qreal across = 0.68 * std::cos(angle);
        const qreal down = -0.02 - 0.6 * std::sin(angle);
        // The remainder cycles through 0, 1 and 2, giving radii of 0.19, 0.23 and 0.27 face
        // widths. The variation is not random, so the cloud and the light on it, which ask for the
        // curls separately, get the same ones.
        curls.push_back({f.at(across, down), (0.19 + 0.04 * ((i * 7) % 3)) * f.width()});
    }
    return curls;
}

QPainterPath curlCloud(const HeadFrame& f)
{
    QPainterPath p;
    // The large ellipse fills the middle, which the ring of curls would leave open.
    p.addEllipse(f.at(0, -0.02), 0.66 * f.width(), 0.6 * f.height());
    for (const Curl& curl : curlsAround(f))
        p.addEllipse(curl.centre, curl.radius, curl.radius);
    // A painter path fills by the odd-even rule by default, so overlapping ellipses would show
    // holes. Simplifying merges them into one outline.
    return p.simplified();
}

// Light on the upper side of each curl is what makes a cloud of hair curly.
void drawCurlLight(QPainter& painter, const Curl& curl, const Colouring& c)
{
    // The light is centred up and to the left of the curl, while the ellipse painted with it stays
    // just inside the curl's own radius.
    const QPointF lit = curl.centre + QPointF(-0.25 * curl.radius, -0.3 * curl.radius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(
        Brushes::radial(lit, curl.radius * 0.8,
                        {{0.0, Brushes::withAlpha(c.hairShine, 85)}, {1.0, Brushes::withAlpha(c.hairShine, 0)}}));
    painter.drawEllipse(curl.centre, curl.radius * 0.95, curl.radius * 0.95);
}

// The hood narrows to 0.7 face widths beside the chin, then spreads to 1.5 on each side to lie
// over the shoulders. On a face 100.64 wide that is about 151 pixels each way.
QPainterPath scarfHood(const HeadFrame& f)
{
    QPainterPath p;
    p.moveTo(f.at(0, -0.64));
    p.cubicTo(f.at(0.8, -0.64), f.at(0.76, 0.2), f.at(0.7, 0.55));
    p.cubicTo(f.at(0.9, 0.92), f.at(1.35, 1.0), f.at(1.5, 1.3));
    p.cubicTo(f.at(1.3, 1.55), f.at(0.5, 1.62), f.at(0, 1.62));
    p.cubicTo(f.at(-0.5, 1.62), f.at(-1.3, 1.55), f.at(-1.5, 1.3));
    p.cubicTo(f.at(-1.35, 1.0), f.at(-0.9, 0.92), f.at(-0.7, 0.55));
    p.cubicTo(f.at(-0.76, 0.2), f.at(-0.8, -0.64), f.at(0, -0.64));
    return p;
}

// The hair over the crown, from one temple round to the other and back
// along the hairline, which each style shapes its own way.
QPainterPath crown(const HeadFrame& f, HairStyle style)
{
    QPainterPath p;
    // The temples sit at 0.53, slightly outside the face's edge at 0.5, so no skin shows beside
    // the hair.
    p.moveTo(f.at(-0.53, 0.08));
    p.cubicTo(f.at(-0.66, -0.8), f.at(0.66, -0.8), f.at(0.53, 0.08));
    // Each case starts at the right temple, where the curve above ends, and must finish at the
    // left one, or closing the path would cut a straight line across the forehead.
    switch (style) {
    case HairStyle::Long:
        // A side parting with the fringe swept to the left.
        p.cubicTo(f.at(0.47, -0.18), f.at(0.32, -0.3), f.at(0.13, -0.38));
        p.cubicTo(f.at(-0.02, -0.22), f.at(-0.34, -0.2), f.at(-0.53, 0.08));
        break;
    case HairStyle::Bob:
        // A straight fringe.
        p.cubicTo(f.at(0.5, -0.08), f.at(0.46, -0.17), f.at(0.42, -0.19));
        p.cubicTo(f.at(0.2, -0.15), f.at(-0.2, -0.15), f.at(-0.42, -0.19));
        p.cubicTo(f.at(-0.46, -0.17), f.at(-0.5, -0.08), f.at(-0.53, 0.08));
        break;
    // These two share a hairline; for curls, drawHairFront then covers it with a row of small
    // curls.
    case HairStyle::Bun:
    case HairStyle::Curls:
        // Combed back from a high hairline.
        p.cubicTo(f.at(0.46, -0.14), f.at(0.24, -0.28), f.at(0, -0.28));
        p.cubicTo(f.at(-0.24, -0.28), f.at(-0.46, -0.14), f.at(-0.53, 0.08));
        break;
    case HairStyle::Scarf:
        // The scarf's edge frames the forehead in one smooth arc.
        p.cubicTo(f.at(0.5, -0.12), f.at(0.3, -0.3), f.at(0, -0.3));
        p.cubicTo(f.at(-0.3, -0.3), f.at(-0.5, -0.12), f.at(-0.53, 0.08));
        break;
    }
    p.closeSubpath();
    return p;
}

// The highlight is an open stroke on the upper left of the crown. It is used for the long, bob and
// bun styles, since scarves and curls finish before it in drawHairFront.
void drawShine(QPainter& painter, const HeadFrame& f, const Colouring& c)
{
    QPainterPath shine;
    shine.moveTo(f.at(-0.36, -0.36));
    shine.cubicTo(f.at(-0.22, -0.5), f.at(0.05, -0.55), f.at(0.26, -0.48));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(stroke(Brushes::withAlpha(c.hairShine, 150), 0.035 * f.height()));
    painter.drawPath(shine);
}

void drawEye(QPainter& painter, const HeadFrame& f, const Head& head, const Colouring& c, qreal across)
{
    const QPointF centre = f.feature(across, 0.06);
    const qreal w = f.width();
    const qreal h = f.height();
    // Horizontal offsets multiplied by this sign are mirrored, so the lid's flick and the lashes
    // point away from the nose on both eyes.
    const qreal outward = across < 0 ? -1 : 1;
    const QColor lash = c.eyes.darker(160);

    if (head.eyesOpen) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(c.eyes);
        painter.drawEllipse(centre, 0.05 * w, 0.058 * h);
        painter.setBrush(QColor(255, 255, 255, 230));
        // The highlight's offset is not mirrored, so both eyes catch the light on the same side.
        // Both its radii use the face width, which keeps it round.
        painter.drawEllipse(centre + QPointF(0.018 * w, -0.02 * h), 0.016 * w, 0.016 * w);

        QPainterPath lid;
        lid.moveTo(centre + QPointF(-outward * 0.075 * w, 0.0));
        lid.quadTo(centre + QPointF(0, -0.09 * h), centre + QPointF(outward * 0.08 * w, -0.012 * h));
        lid.lineTo(centre + QPointF(outward * 0.105 * w, -0.04 * h));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(stroke(lash, 0.022 * h));
        painter.drawPath(lid);
    } else {
        QPainterPath lid;
        lid.moveTo(centre + QPointF(-0.07 * w, -0.01 * h));
        // The control point lies below the ends here, so a closed lid sags, while the open one
        // above arches.
        lid.quadTo(centre + QPointF(0, 0.05 * h), centre + QPointF(0.07 * w, -0.01 * h));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(stroke(lash, 0.022 * h));
        painter.drawPath(lid);
        // Two short lashes at the outer corner.
        const QPointF corner = centre + QPointF(outward * 0.062 * w, 0.005 * h);
        painter.setPen(stroke(lash, 0.014 * h));
        painter.drawLine(corner, corner + QPointF(outward * 0.035 * w, 0.03 * h));
        // Subtracting the negative second value moves the start down, so this lash begins inside
        // and just below the corner and ends straight beneath it.
        painter.drawLine(corner - QPointF(outward * 0.025 * w, -0.012 * h), corner + QPointF(0, 0.045 * h));
    }

    QPainterPath brow;
    const QPointF browCentre = f.feature(across, -0.085);
    brow.moveTo(browCentre + QPointF(-0.085 * w, 0.014 * h));
    brow.quadTo(browCentre + QPointF(0, -0.026 * h), browCentre + QPointF(0.09 * w, 0.006 * h));
    // The brow is an open stroke and relies on both branches above having cleared the brush. Its
    // colour comes from the hair, so that matters even for a head whose hair is covered.
    painter.setPen(stroke(c.hair.darker(130), 0.024 * h));
    painter.drawPath(brow);

    if (head.glasses) {
        painter.setPen(stroke(head.glassesFrame, 0.02 * h));
        painter.setBrush(QColor(255, 255, 255, 35));
        // The lens goes over the finished eye with a faint white tint. Its half width of 0.13
        // around an eye at 0.2 leaves its inner edge at 0.07, where drawFace attaches the bridge.
        painter.drawEllipse(centre + QPointF(0, 0.005 * h), 0.13 * w, 0.1 * h);
        painter.setPen(stroke(QColor(255, 255, 255, 140), 0.012 * h));
        painter.setBrush(Qt::NoBrush);
        const QRectF lens(centre.x() - 0.1 * w, centre.y() - 0.075 * h, 0.2 * w, 0.15 * h);
        // Qt measures arcs in sixteenths of a degree, counterclockwise from three o'clock, so this
        // glint covers 100 to 150 degrees, at the upper left of the lens.
        painter.drawArc(lens, 100 * 16, 50 * 16);
    }
}

} // namespace

// The HeadFrame constructor calls this, so it must work from the head alone; building a frame here
// would recurse without end.
qreal FigurePainter::faceWidth(const Head& head)
{
    return 0.74 * head.height;
}

QPainterPath FigurePainter::faceOutline(const Head& head)
{
    const HeadFrame f(head);
    // Only the chin moves with the turn. The cheeks and the top stay put, so the hair shapes fit
    // at any turn. A turn of -0.15 shifts the chin by 0.006 face widths to the left.
    const qreal chinShift = 0.04 * head.turn;
    QPainterPath p;
    p.moveTo(f.at(0, -0.5));
    p.cubicTo(f.at(0.56, -0.5), f.at(0.5, -0.28), f.at(0.5, -0.02));
    p.cubicTo(f.at(0.5, 0.22), f.at(0.27 + chinShift, 0.47), f.at(chinShift, 0.5));
    p.cubicTo(f.at(-0.27 + chinShift, 0.47), f.at(-0.5, 0.22), f.at(-0.5, -0.02));
    p.cubicTo(f.at(-0.5, -0.28), f.at(-0.56, -0.5), f.at(0, -0.5));
    return p;
}

// Call this before the neck and face: its shapes are solid and run across the whole head, and the
// face painted over them leaves only the surrounding hair visible.
void FigurePainter::drawHairBack(QPainter& painter, const Head& head, const Colouring& c)
{
    const HeadFrame f(head);
    painter.save();
    switch (head.hair) {
    case HairStyle::Long:
        fillPath(painter, longHair(f), hairBrush(f, c, 1.3));
        break;
    case HairStyle::Bob:
        fillPath(painter, bobHair(f), hairBrush(f, c, 0.6));
        break;
    case HairStyle::Curls:
        fillPath(painter, curlCloud(f), hairBrush(f, c, 0.7));
        // The light is added curl by curl on top of the merged cloud, which has no inner edges of
        // its own.
        for (const Curl& curl : curlsAround(f))
            drawCurlLight(painter, curl, c);
        break;
    case HairStyle::Bun: {
        QPainterPath bun;
        // The knot spans -0.78 to -0.38 and the hair round the skull starts at -0.58, so the two
        // overlap and merge into one shape. The larger ellipse is 0.55 wide on each side against
        // the face's 0.5, which leaves a thin rim of hair.
        bun.addEllipse(f.at(0.04, -0.58), 0.27 * f.width(), 0.2 * f.height());
        bun.addEllipse(f.at(0, -0.04), 0.55 * f.width(), 0.54 * f.height());
        fillPath(painter, bun.simplified(), hairBrush(f, c, 0.5));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(stroke(Brushes::withAlpha(c.hairShine, 120), 0.025 * f.height()));
        painter.drawArc(QRectF(f.at(-0.16, -0.72), f.at(0.22, -0.46)), 40 * 16, 110 * 16);
        break;
    }
    case HairStyle::Scarf: {
        const QPainterPath hood = scarfHood(f);
        fillPath(painter, hood,
                 Brushes::linear(f.at(-1, 0), f.at(1, 0.5),
                                 {{0.0, head.scarf.lighter(112)}, {1.0, head.scarf.darker(118)}}));
        // Folds where the cloth drops from the head onto the shoulders.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(stroke(Brushes::withAlpha(head.scarf.darker(150), 110), 0.02 * f.height()));
        QPainterPath folds;
        // Moving to a new start between the curves keeps both folds in one path without a line
        // joining them.
        folds.moveTo(f.at(0.66, 0.6));
        folds.cubicTo(f.at(0.8, 0.9), f.at(1.05, 1.1), f.at(1.1, 1.6));
        folds.moveTo(f.at(-0.66, 0.6));
        folds.cubicTo(f.at(-0.8, 0.9), f.at(-1.05, 1.1), f.at(-1.1, 1.6));
        painter.drawPath(folds);
        break;
    }
    }
    painter.restore();
}

// The length is in pixels and counts from the level of the chin, unlike the proportions used
// elsewhere: 34 on a head 136 high ends the neck at 0.75. Call it before drawFace, which covers
// the top of the neck and the shadow's upper part.
void FigurePainter::drawNeck(QPainter& painter, const Head& head, const Colouring& c, qreal length)
{
    const HeadFrame f(head);
    painter.save();
    QPainterPath neck;
    neck.moveTo(f.at(-0.17, 0.2));
    neck.lineTo(f.at(0.17, 0.2));
    neck.cubicTo(f.at(0.17, 0.5), f.at(0.19, 0.5), f.at(0.21, 0.5 + length / f.height()));
    neck.lineTo(f.at(-0.21, 0.5 + length / f.height()));
    neck.cubicTo(f.at(-0.19, 0.5), f.at(-0.17, 0.5), f.at(-0.17, 0.2));
    fillPath(painter, neck, c.skin);

    // The jaw's shadow on the neck.
    painter.setClipPath(neck);
    // The face's own outline, moved down by 7 percent of the head height and clipped to the neck,
    // leaves a band of shade under the jaw once the face is painted. On a head 136 high it is
    // about 9.5 pixels deep.
    fillPath(painter, faceOutline(head).translated(0, 0.07 * head.height), Brushes::withAlpha(c.skinShade, 200));
    painter.restore();
}

// Works outwards from the skin: ears, face, shade and blush, then the features on top. It expects
// the back hair to be there already and drawHairFront to follow, which covers the bare top of the
// forehead.
void FigurePainter::drawFace(QPainter& painter, const Head& head, const Colouring& c)
{
    const HeadFrame f(head);
    const qreal w = f.width();
    const qreal h = f.height();
    painter.save();

    // Ears are drawn for the bun alone. They come before the face, which hides their inner halves.
    if (head.hair == HairStyle::Bun) {
        for (const qreal side : {-1.0, 1.0}) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(c.skin.darker(104));
            painter.drawEllipse(f.at(side * 0.49, 0.07), 0.075 * w, 0.11 * h);
            // A small gold stud.
            painter.setBrush(QColor(236, 190, 80));
            painter.drawEllipse(f.at(side * 0.5, 0.17), 0.025 * w, 0.025 * w);
        }
    }

    const QPainterPath face = faceOutline(head);
    fillPath(painter, face, c.skin);

    // Light from the upper left: the far cheek turns into shade.
    painter.save();
    painter.setClipPath(face);
    // The shade starts fully transparent just left of the middle and reaches an alpha of 150 at
    // the right edge, so the left cheek keeps its plain skin colour.
    fillPath(painter, face,
             Brushes::linear(f.at(-0.1, 0), f.at(0.55, 0.1),
                             {{0.0, Brushes::withAlpha(c.skinShade, 0)}, {1.0, Brushes::withAlpha(c.skinShade, 150)}}));
    painter.restore();

    for (const qreal side : {-1.0, 1.0}) {
        const QPointF cheek = f.feature(side * 0.27, 0.21);
        painter.setPen(Qt::NoPen);
        // Fading to the same colour at zero alpha, rather than to another colour, keeps the rim of
        // the blush from showing.
        painter.setBrush(Brushes::radial(cheek, 0.1 * w, {{0.0, c.blush}, {1.0, Brushes::withAlpha(c.blush, 0)}}));
        painter.drawEllipse(cheek, 0.1 * w, 0.1 * w);
    }

    drawEye(painter, f, head, c, -0.2);
    drawEye(painter, f, head, c, 0.2);
    // The bridge belongs to neither eye, so it is drawn once here, between the lenses' inner edges
    // at 0.07 on either side.
    if (head.glasses) {
        painter.setPen(stroke(head.glassesFrame, 0.02 * h));
        painter.setBrush(Qt::NoBrush);
        QPainterPath bridge;
        bridge.moveTo(f.feature(-0.07, 0.05));
        bridge.quadTo(f.feature(0, 0.02), f.feature(0.07, 0.05));
        painter.drawPath(bridge);
    }

    QPainterPath nose;
    nose.moveTo(f.feature(0.015, 0.1));
    nose.quadTo(f.feature(-0.05, 0.22), f.feature(0.025, 0.225));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(stroke(c.skinShade.darker(115), 0.018 * h));
    painter.drawPath(nose);

    // The level of the corners of the mouth. The lips and the line between them are all placed
    // relative to it, so changing it moves the mouth as a whole.
    const qreal mouth = 0.335;
    QPainterPath lips;
    lips.moveTo(f.feature(-0.11, mouth));
    lips.cubicTo(f.feature(-0.05, mouth - 0.035), f.feature(-0.02, mouth - 0.022), f.feature(0, mouth - 0.01));
    lips.cubicTo(f.feature(0.02, mouth - 0.022), f.feature(0.05, mouth - 0.035), f.feature(0.11, mouth));
    lips.cubicTo(f.feature(0.06, mouth + 0.075), f.feature(-0.06, mouth + 0.075), f.feature(-0.11, mouth));
    fillPath(painter, lips, c.lips);
    QPainterPath parting;
    parting.moveTo(f.feature(-0.105, mouth));
    parting.quadTo(f.feature(0, mouth + 0.03), f.feature(0.105, mouth));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(stroke(c.lips.darker(140), 0.011 * h));
    painter.drawPath(parting);

    painter.restore();
}

// Must come after drawFace, as the crown's lower edge forms the hairline on the forehead. Every
// early return has to restore the painter itself to match the save at the top.
void FigurePainter::drawHairFront(QPainter& painter, const Head& head, const Colouring& c)
{
    const HeadFrame f(head);
    painter.save();

    if (head.hair == HairStyle::Scarf) {
        const QBrush cloth =
            Brushes::linear(f.at(-0.6, -0.6), f.at(0.6, 0.3), {{0.0, head.scarf.lighter(118)}, {1.0, head.scarf}});
        fillPath(painter, crown(f, HairStyle::Scarf), cloth);
        // The cloth wraps under the chin and falls over the chest.
        QPainterPath wrap;
        // The wrap starts slightly above the crown's end, 0.06 against 0.08, so the two cloths
        // overlap at the temples. Its inner edge dips to 0.62, below the chin at 0.5, and leaves
        // the face open.
        wrap.moveTo(f.at(-0.53, 0.06));
        wrap.cubicTo(f.at(-0.5, 0.45), f.at(-0.3, 0.62), f.at(0.0, 0.62));
        wrap.cubicTo(f.at(0.3, 0.62), f.at(0.5, 0.45), f.at(0.53, 0.06));
        wrap.cubicTo(f.at(0.75, 0.4), f.at(0.8, 0.9), f.at(0.55, 1.25));
        wrap.cubicTo(f.at(0.2, 1.5), f.at(-0.3, 1.45), f.at(-0.62, 1.2));
        wrap.cubicTo(f.at(-0.85, 0.9), f.at(-0.75, 0.4), f.at(-0.53, 0.06));
        // The cloth is darkest just under the chin and lightens as it falls, which reads as the
        // head's shadow.
        fillPath(painter, wrap,
                 Brushes::linear(f.at(0, 0.5), f.at(0, 1.4),
                                 {{0.0, head.scarf.darker(108)}, {1.0, head.scarf.lighter(106)}}));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(stroke(Brushes::withAlpha(head.scarf.darker(150), 120), 0.018 * f.height()));
        QPainterPath folds;
        folds.moveTo(f.at(-0.45, 0.7));
        folds.cubicTo(f.at(-0.2, 0.85), f.at(0.25, 0.85), f.at(0.5, 0.72));
        folds.moveTo(f.at(-0.5, 0.95));
        folds.cubicTo(f.at(-0.2, 1.12), f.at(0.2, 1.12), f.at(0.55, 0.98));
        painter.drawPath(folds);
        painter.restore();
        return;
    }

    fillPath(painter, crown(f, head.hair), hairBrush(f, c, 0.2));

    if (head.hair == HairStyle::Long) {
        // Two locks fall in front of the shoulders.
        for (const qreal side : {-1.0, 1.0}) {
            QPainterPath lock;
            // The side factor mirrors one set of points for both locks. Their inner edge starts at
            // 0.5, on the edge of the face, so they overlap the cheek line only slightly and hide
            // where the crown meets the hair behind.
            lock.moveTo(f.at(side * 0.5, -0.05));
            lock.cubicTo(f.at(side * 0.56, 0.4), f.at(side * 0.52, 0.85), f.at(side * 0.64, 1.18));
            lock.cubicTo(f.at(side * 0.72, 1.12), f.at(side * 0.78, 1.0), f.at(side * 0.76, 0.9));
            lock.cubicTo(f.at(side * 0.68, 0.5), f.at(side * 0.7, 0.1), f.at(side * 0.58, -0.3));
            lock.closeSubpath();
            fillPath(painter, lock, hairBrush(f, c, 1.2));
        }
    }
    if (head.hair == HairStyle::Curls) {
        for (int i = 0; i < 6; ++i) {
            // Six curls run evenly from -0.42 to 0.42 across. The outer ones sit lower, at about
            // -0.30 against -0.35 near the middle, to follow the forehead.
            const qreal across = -0.42 + 0.168 * i;
            const Curl curl{f.at(across, -0.36 + 0.15 * std::abs(across)), 0.12 * f.width()};
            QPainterPath round;
            round.addEllipse(curl.centre, curl.radius, curl.radius * 0.85);
            fillPath(painter, round, hairBrush(f, c, 0.0));
            drawCurlLight(painter, curl, c);
        }
        painter.restore();
        return;
    }
    drawShine(painter, f, c);
    painter.restore();
}

// Only builds the outline; the caller fills it. Widths scale with the shoulders, but bottom is an
// absolute y and should lie below the shoulder line. For a neck at (190, 290) and a width of 310,
// the shoulders span x 35 to 345 at y 358.2, and the sides widen to 19.5 and 360.5 at the bottom.
QPainterPath FigurePainter::torso(QPointF neckBase, qreal shoulderWidth, qreal bottom)
{
    const qreal x = neckBase.x();
    const qreal y = neckBase.y();
    const qreal s = shoulderWidth;
    QPainterPath p;
    p.moveTo(x - 0.16 * s, y);
    p.cubicTo(x - 0.3 * s, y + 0.02 * s, x - 0.47 * s, y + 0.05 * s, x - 0.5 * s, y + 0.22 * s);
    p.lineTo(x - 0.55 * s, bottom);
    p.lineTo(x + 0.55 * s, bottom);
    p.lineTo(x + 0.5 * s, y + 0.22 * s);
    p.cubicTo(x + 0.47 * s, y + 0.05 * s, x + 0.3 * s, y + 0.02 * s, x + 0.16 * s, y);
    p.closeSubpath();
    return p;
}
