// SPDX-License-Identifier: GPL-3.0-or-later
#include "assets/CursorHotspots.h"

#include <QImage>
#include <QTest>

// The pictures are drawn by tools/make-assets and committed; the hotspots are
// compiled into the program. A hotspot changed without redrawing, or a
// redrawn picture whose tip moved, leaves the pointer clicking beside its
// tip: the hotspot must sit on a drawn, fully opaque pixel.
class tst_CursorHotspots final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hotspotIsOnTheDrawing_data();
    void hotspotIsOnTheDrawing();
};

void tst_CursorHotspots::hotspotIsOnTheDrawing_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QPoint>("hotspot");
    QTest::newRow("handshake") << QStringLiteral(":/cursors/handshake.png") << CursorHotspots::handshake();
    QTest::newRow("document hand") << QStringLiteral(":/cursors/document-hand.png") << CursorHotspots::documentHand();
}

void tst_CursorHotspots::hotspotIsOnTheDrawing()
{
    QFETCH(QString, picture);
    QFETCH(QPoint, hotspot);

    const QImage image(picture);
    QVERIFY2(!image.isNull(), qPrintable(picture));
    QCOMPARE(image.size(), QSize(32, 32));
    QVERIFY2(image.rect().contains(hotspot), qPrintable(QStringLiteral("%1,%2").arg(hotspot.x()).arg(hotspot.y())));
    QCOMPARE(qAlpha(image.pixel(hotspot)), 255);
}

QTEST_MAIN(tst_CursorHotspots)
#include "tst_CursorHotspots.moc"
