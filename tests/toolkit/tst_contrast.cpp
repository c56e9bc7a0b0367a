// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/Contrast.h"

#include <QTest>

namespace {

// Checks two functions of the contrast namespace: ratio(), against known figures, and
// readableLinkColour(), against the colour it should settle on for a given background. Qt Test
// pairs a test with the function of the same name ending in _data and runs it once per row. kNavy
// is the preferred link colour that the second test passes in. That test also measures its results
// with ratio(), so its verdict means little while the first one fails.
const QColor kNavy(0, 0, 128);

} // namespace

// Whether a link stays readable on the window behind it, light or dark.
class ContrastTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ratioMatchesPublishedFigures_data();
    void ratioMatchesPublishedFigures();
    void linkColourIsReadableOnItsBackground_data();
    void linkColourIsReadableOnItsBackground();
};

void ContrastTest::ratioMatchesPublishedFigures_data()
{
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<double>("expected");

    // This row and the next are the two ends of the scale. WCAG's (lighter + 0.05) / (darker +
    // 0.05) gives 1.05 / 0.05 = 21 for white and black, and 1 for equal colours.
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("same colour") << kNavy << kNavy << 1.0;
    QTest::newRow("navy on white") << kNavy << QColor(Qt::white) << 16.01;
    QTest::newRow("navy on Fusion's light window") << kNavy << QColor(0xef, 0xef, 0xef) << 13.92;
    QTest::newRow("navy on a dark window") << kNavy << QColor(0x35, 0x35, 0x35) << 1.31;
    // The order of the two does not matter.
    QTest::newRow("white under navy") << QColor(Qt::white) << kNavy << 16.01;
    QTest::newRow("mid grey on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
}

void ContrastTest::ratioMatchesPublishedFigures()
{
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    QFETCH(double, expected);

    const double ratio = contrast::ratio(text, background);
    // The expected figures are rounded to two decimals, so half a unit of the last one is allowed.
    QVERIFY2(qAbs(ratio - expected) < 0.005, qPrintable(QString::number(ratio, 'f', 4)));
}

void ContrastTest::linkColourIsReadableOnItsBackground_data()
{
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("paletteLink");
    // "navy", "palette" or, for a blue of navy's hue, "lighter" or "darker".
    QTest::addColumn<QString>("chosen");

    QTest::newRow("Fusion light") << QColor(0xef, 0xef, 0xef) << QColor(0, 0, 255) << QStringLiteral("navy");
    QTest::newRow("white") << QColor(Qt::white) << QColor(0, 0, 255) << QStringLiteral("navy");
    QTest::newRow("dark, readable palette link")
        << QColor(0x35, 0x35, 0x35) << QColor(0x8a, 0xb4, 0xf8) << QStringLiteral("palette");
    // Full blue has a luminance of 0.072 and this grey about 0.036, so the pair reaches roughly
    // 0.122 / 0.086 = 1.4 : 1. Navy gives 1.31, so neither candidate can be taken as it is.
    QTest::newRow("dark, Fusion's blue link")
        << QColor(0x35, 0x35, 0x35) << QColor(0, 0, 255) << QStringLiteral("lighter");
    // A default-constructed QColor is invalid, so there is no palette colour to fall back on.
    QTest::newRow("dark, no link colour") << QColor(0x35, 0x35, 0x35) << QColor() << QStringLiteral("lighter");
    // The palette's link is navy itself here, about 1.3 : 1 on black.
    QTest::newRow("black") << QColor(Qt::black) << QColor(0, 0, 128) << QStringLiteral("lighter");
    // Even white reaches only 4.48 : 1 here; a darker blue reads.
    QTest::newRow("mid grey") << QColor(0x77, 0x77, 0x77) << QColor(0, 0, 255) << QStringLiteral("darker");
}

void ContrastTest::linkColourIsReadableOnItsBackground()
{
    QFETCH(QColor, background);
    QFETCH(QColor, paletteLink);
    QFETCH(QString, chosen);

    const QColor colour = contrast::readableLinkColour(kNavy, paletteLink, background);
    const double ratio = contrast::ratio(colour, background);
    QVERIFY2(ratio >= contrast::kReadable,
             qPrintable(QStringLiteral("%1 : 1 for %2 on %3")
                            .arg(QString::number(ratio, 'f', 2), colour.name(), background.name())));
    if (chosen == u"navy") {
        QCOMPARE(colour, kNavy);
    } else if (chosen == u"palette") {
        QCOMPARE(colour, paletteLink);
    } else {
        // Hue and saturation are compared exactly, so a derived colour may differ from navy in
        // lightness alone.
        QCOMPARE(colour.hslHue(), kNavy.hslHue());
        QCOMPARE(colour.hslSaturation(), kNavy.hslSaturation());
        // Navy's HSL lightness is 64 on Qt's scale of 0 to 255.
        const bool lighter = colour.lightness() > kNavy.lightness();
        QCOMPARE(lighter, chosen == u"lighter");
        // The nearest readable lightness: one step closer to navy's would not read.
        const QColor closer =
            QColor::fromHsl(colour.hslHue(), colour.hslSaturation(), colour.lightness() + (lighter ? -1 : 1));
        QVERIFY(contrast::ratio(closer, background) < contrast::kReadable);
    }
}

QTEST_GUILESS_MAIN(ContrastTest)
#include "tst_contrast.moc"
