// SPDX-License-Identifier: GPL-3.0-or-later
#include "SkinPainter.h"

#include <QFont>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cmath>
#include <stdexcept>

namespace {

// The button box is 1185 x 525 twips, 15 twips to the pixel.
constexpr int buttonWidth = 79;
constexpr int buttonHeight = 35;

// The top and bottom colours are the ends of the body's gradient. The rim also colours the glow of
// the released look, and the text colour paints both the arrow and the word.
struct LookColours
{
    QColor top;
    QColor bottom;
    QColor rim;
    QColor text;
};

LookColours coloursOf(SkinPainter::Look look)
{
    // Pressed runs from dark at the top to lighter at the bottom, the reverse of the other two
    // looks, which makes the button seem hollow.
    switch (look) {
    case SkinPainter::Look::Normal:
        return {QColor(70, 106, 204), QColor(26, 44, 122), QColor(14, 24, 72), QColor(255, 255, 255)};
    case SkinPainter::Look::Pressed:
        return {QColor(14, 24, 74), QColor(36, 58, 140), QColor(8, 14, 44), QColor(214, 222, 245)};
    case SkinPainter::Look::Released:
        return {QColor(120, 160, 250), QColor(44, 76, 178), QColor(232, 160, 24), QColor(255, 255, 255)};
    }
    // Reached only by a value outside the enumeration, since each look returns above; the colours
    // are then invalid QColor objects.
    return {};
}

QFont buttonFont()
{
    // Loaded by file so every run draws the same glyphs, whatever fonts the
    // developer's desktop prefers.
    static const int id =
        QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
    // The id is static, so the file is registered once, and a failed attempt is remembered: later
    // calls throw as well.
    if (id < 0)
        throw std::runtime_error("DejaVu Sans Bold is missing (Debian package fonts-dejavu-core)");
    QFont font(QFontDatabase::applicationFontFamilies(id).constFirst());
    font.setBold(true);
    // A size in pixels, not points, keeps the text independent of the screen's resolution.
    font.setPixelSize(14);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

} // namespace

QColor SkinPainter::background()
{
    // Used both for the button's corners and for the skin file, so the two match.
    return QColor(232, 238, 248);
}

quint32 SkinPainter::colourValue(const QColor& colour)
{
    // Alpha is dropped. The background (232, 238, 248) becomes 232 + 238 * 256 + 248 * 65536 =
    // 16314088.
    return static_cast<quint32>(colour.red()) | static_cast<quint32>(colour.green()) << 8
           | static_cast<quint32>(colour.blue()) << 16;
}

QImage SkinPainter::backButton(Look look)
{
    const LookColours colours = coloursOf(look);
    const bool pressed = look == Look::Pressed;

    QImage image(buttonWidth, buttonHeight, QImage::Format_RGB32);
    // The corners outside the rounded button show the window's own colour.
    image.fill(background());

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // The inset leaves a 76 x 32 body with room around it for the rim and the glow.
    const QRectF body(1.5, 1.5, buttonWidth - 3, buttonHeight - 3);
    const qreal radius = 7;

    if (look == Look::Released) {
        // A soft glow round the rim marks the button just let go of.
        for (int ring = 3; ring >= 1; --ring) {
            // The widest ring is drawn first and faintest: widths 3, 2 and 1 get alpha 50, 100 and
            // 150, so the glow strengthens towards the rim.
            QColor glow = colours.rim;
            glow.setAlpha(50 * (4 - ring));
            painter.setPen(QPen(glow, ring * 1.0));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(body.adjusted(-0.5, -0.5, 0.5, 0.5), radius, radius);
        }
    }

    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0, colours.top);
    fill.setColorAt(1, colours.bottom);
    painter.setPen(QPen(colours.rim, look == Look::Released ? 1.6 : 1.0));
    painter.setBrush(fill);
    painter.drawRoundedRect(body, radius, radius);

    // Without this the rim's pen would also outline the shading below.
    painter.setPen(Qt::NoPen);
    if (pressed) {
        // Shadow along the top and left edge: the button sits below the window.
        QLinearGradient shadow(body.topLeft(), body.topLeft() + QPointF(0, 8));
        shadow.setColorAt(0, QColor(0, 0, 0, 120));
        // The shadow is gone 8 pixels down; beyond its last stop the gradient stays transparent,
        // so the rest of the body is unchanged.
        shadow.setColorAt(1, QColor(0, 0, 0, 0));
        painter.setBrush(shadow);
        painter.drawRoundedRect(body.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    } else {
        // Gloss over the upper half: the button stands out of the window.
        QLinearGradient gloss(body.topLeft(), QPointF(body.left(), body.center().y()));
        gloss.setColorAt(0, QColor(255, 255, 255, look == Look::Released ? 140 : 110));
        gloss.setColorAt(1, QColor(255, 255, 255, 10));
        painter.setBrush(gloss);
        QRectF upper = body.adjusted(1.5, 1.5, -1.5, 0);
        // Half of 32 less 1 gives a height of 15, so the gloss ends at y = 18, close to the body's
        // middle at 17.5.
        upper.setHeight(body.height() / 2 - 1);
        painter.drawRoundedRect(upper, radius - 2, radius - 2);
    }

    // Contents: a left-pointing arrow and the word, nudged down and right
    // while pressed so the button seems to move under the mouse.
    const QPointF shift = pressed ? QPointF(1, 1) : QPointF(0, 0);
    const QFont font = buttonFont();
    const QFontMetricsF metrics(font);
    const QString word = QStringLiteral("Back");
    const qreal arrowWidth = 9;
    const qreal spacing = 5;
    const qreal contentWidth = arrowWidth + spacing + metrics.horizontalAdvance(word);
    // Rounds before adding the shift, so the contents start on a whole pixel and the pressed look
    // moves by exactly one. Contents 51 wide would start at 14, or at 15 when pressed.
    const qreal left = std::round((buttonWidth - contentWidth) / 2) + shift.x();
    const qreal middle = buttonHeight / 2.0 + shift.y();

    QPainterPath arrow;
    arrow.moveTo(left, middle);
    arrow.lineTo(left + arrowWidth, middle - 5.5);
    arrow.lineTo(left + arrowWidth, middle + 5.5);
    arrow.closeSubpath();

    // Centres the text box on the middle line. With an ascent of 13 and a descent of 3, the
    // baseline is 17.5 + 5 = 22.5, rounded to 23.
    const qreal baseline = std::round(middle + (metrics.ascent() - metrics.descent()) / 2);
    const QPointF textAt(left + arrowWidth + spacing, baseline);

    painter.setFont(font);
    // A dark copy one pixel lower must come first, so that the arrow and word cover all but its
    // lower edge. The pressed look goes without it.
    if (!pressed) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 40, 150));
        painter.drawPath(arrow.translated(0, 1));
        painter.setPen(QColor(0, 0, 40, 150));
        painter.drawText(textAt + QPointF(0, 1), word);
    }
    // The arrow is filled by the brush alone, while drawText takes its colour from the pen, so the
    // pen is cleared here and set again before the word.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.text);
    painter.drawPath(arrow);
    painter.setPen(colours.text);
    painter.drawText(textAt, word);
    painter.end();
    return image;
}

QByteArray SkinPainter::skinFile()
{
    // The colour is written as a decimal number, so the third line reads 16314088.
    const QString text = QStringLiteral("Default skin, by the Orvek team\r\n"
                                        "Version 1.0\r\n"
                                        "%1\r\n")
                             .arg(colourValue(background()));
    return text.toLatin1();
}
