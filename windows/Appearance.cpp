// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/Appearance.h"

#include "assets/CursorHotspots.h"

#include <QImageReader>
#include <QPixmap>
#include <QStringList>

QFont programFont()
{
    static const bool substituted = [] {
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
        return true;
    }();
    Q_UNUSED(substituted)
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    return font;
}

QFont linkFont()
{
    QFont font = programFont();
    font.setBold(true);
    return font;
}

QIcon programIcon()
{
    // Read as what they are: a picture of no stated format is offered to
    // every image format plugin, each loaded to look at it. Larger views of
    // the program take the installed theme icons, named by the desktop file.
    QIcon icon;
    for (const int size : {16, 32, 48}) {
        QImageReader reader(QStringLiteral(":/icons/orvek-file-searcher-%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}

QIcon blankIcon()
{
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

QCursor handshakePointer()
{
    const QPoint hotspot = CursorHotspots::handshake();
    return QCursor(QPixmap(QStringLiteral(":/cursors/handshake.png")), hotspot.x(), hotspot.y());
}

QCursor documentHandPointer()
{
    const QPoint hotspot = CursorHotspots::documentHand();
    return QCursor(QPixmap(QStringLiteral(":/cursors/document-hand.png")), hotspot.x(), hotspot.y());
}
