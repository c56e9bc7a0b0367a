// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/ColourValue.h"

#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Every group and role gets a colour of its own, so a system colour that
// reads the wrong entry shows up as the wrong colour.
QPalette distinctPalette()
{
    // Red tells the group and green the role: Active is group 0 and Button role 1, so that entry
    // is (0, 10, 99). The scheme holds while role numbers stay at 25 or below, as ten times a
    // larger one no longer fits a colour component.
    QPalette palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            palette.setColor(group, QPalette::ColorRole(role), QColor(int(group) * 80, role * 10, 99));
    }
    return palette;
}

// The top bit marks a system colour and the low bits hold its index: 15 becomes 0x8000000F, which
// is negative as a signed number.
constexpr qint32 systemColour(quint32 index)
{
    return static_cast<qint32>(0x80000000u | index);
}

} // namespace

// Follows the conversion in its two steps, text to number and number to colour, each with a table
// of accepted and of refused input. The last test runs both steps together.
class ColourValueTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void convertsNumberText_data();
    void convertsNumberText();
    void refusesNumberText_data();
    void refusesNumberText();
    void mapsPlainColours_data();
    void mapsPlainColours();
    void mapsSystemColours_data();
    void mapsSystemColours();
    void refusesValues_data();
    void refusesValues();
    void convertsTextToColour();
};

void ColourValueTest::convertsNumberText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("expected");

    QTest::newRow("zero") << u"0"_s << 0;
    // 8388608 is 0x800000, the same number that the hexadecimal row further down spells out.
    QTest::newRow("navy") << u"8388608"_s << 0x00800000;
    QTest::newRow("spaces around") << u"  42  "_s << 42;
    QTest::newRow("tabs around") << u"\t42\t"_s << 42;
    QTest::newRow("plus sign") << u"+7"_s << 7;
    QTest::newRow("minus sign") << u"-1"_s << -1;
    QTest::newRow("leading zeros") << u"000255"_s << 255;

    // An exact half goes to the even neighbour, so 2.5 gives 2 while 3.5 gives 4. Rounding halves
    // upwards would fail the first of these rows.
    QTest::newRow("half to even, down") << u"2.5"_s << 2;
    QTest::newRow("half to even, up") << u"3.5"_s << 4;
    QTest::newRow("half of zero") << u"0.5"_s << 0;
    QTest::newRow("negative half, down") << u"-2.5"_s << -2;
    QTest::newRow("negative half, up") << u"-3.5"_s << -4;
    // Zeros after the 5 leave the value an exact half, so a longer fraction alone must not push it
    // up.
    QTest::newRow("half with trailing zeros") << u"2.50000"_s << 2;
    QTest::newRow("just below half") << u"2.4999999"_s << 2;
    QTest::newRow("just above half") << u"2.5000001"_s << 3;
    // A double holds this as exactly 2.5 and would round it down.
    QTest::newRow("above half beyond double precision") << u"2.50000000000000000001"_s << 3;
    // Digits may be missing on one side of the point. Here the whole part counts as 0, and .6
    // rounds up to 1.
    QTest::newRow("fraction only") << u".6"_s << 1;
    QTest::newRow("point without fraction") << u"5."_s << 5;

    QTest::newRow("largest") << u"2147483647"_s << std::numeric_limits<qint32>::max();
    QTest::newRow("smallest") << u"-2147483648"_s << std::numeric_limits<qint32>::min();
    // The range applies to the rounded value, so 2147483647.4 is fine although it is above the
    // largest number.
    QTest::newRow("largest, fraction below half") << u"2147483647.4"_s << std::numeric_limits<qint32>::max();
    // The tie lies between -2147483648 and -2147483649, and the even one is just inside the range.
    // The same rule takes 2147483647.5 to 2147483648, which is refused in the other table.
    QTest::newRow("smallest, half to even") << u"-2147483648.5"_s << std::numeric_limits<qint32>::min();

    QTest::newRow("hexadecimal") << u"&HFF"_s << 255;
    QTest::newRow("hexadecimal, lower case") << u"&hff"_s << 255;
    QTest::newRow("hexadecimal navy") << u"&H800000"_s << 0x00800000;
    QTest::newRow("hexadecimal, spaces around") << u" &H10 "_s << 16;
    // Only the value counts, not how many digits are written, so ten digits are accepted here.
    QTest::newRow("hexadecimal, zeros beyond 8 digits") << u"&H00000000FF"_s << 255;
    // Hexadecimal and octal texts give a 32-bit pattern, so values with the top bit set come out
    // negative. Decimal text has no such reading: 2147483648 is refused.
    QTest::newRow("hexadecimal top bit") << u"&H8000000F"_s << systemColour(15);
    QTest::newRow("hexadecimal all bits") << u"&HFFFFFFFF"_s << -1;
    QTest::newRow("octal") << u"&O17"_s << 15;
    QTest::newRow("octal, lower case") << u"&o777"_s << 511;
    // Eleven octal digits hold 33 bits, but a leading 3 uses just two of its three, which makes
    // exactly 32 ones.
    QTest::newRow("octal all bits") << u"&O37777777777"_s << -1;
}

void ColourValueTest::convertsNumberText()
{
    QFETCH(QString, text);
    QFETCH(qint32, expected);

    QString problem;
    const std::optional<qint32> value = ColourValue::numberFromText(text, &problem);
    // The value is checked before it is read below, and on failure the converter's own reason is
    // printed.
    QVERIFY2(value, qPrintable(problem));
    QCOMPARE(*value, expected);
}

void ColourValueTest::refusesNumberText_data()
{
    QTest::addColumn<QString>("text");
    // Only a telling part of the message, so its other wording can change without breaking a row.
    QTest::addColumn<QString>("reason");

    QTest::newRow("empty") << u""_s << u"empty"_s;
    // Blanks around the text are dropped before it is judged, so blanks alone count as empty.
    // Blanks between digits are not, as the "space inside" row shows.
    QTest::newRow("only spaces") << u"   "_s << u"empty"_s;
    QTest::newRow("word") << u"red"_s << u"not a number"_s;
    QTest::newRow("digits then letters") << u"12ab"_s << u"not a number"_s;
    QTest::newRow("space inside") << u"1 2"_s << u"not a number"_s;
    QTest::newRow("two points") << u"1.2.3"_s << u"not a number"_s;
    QTest::newRow("sign alone") << u"-"_s << u"not a number"_s;
    QTest::newRow("point alone") << u"."_s << u"not a number"_s;
    QTest::newRow("exponent") << u"1E3"_s << u"not a number"_s;
    // The message once ended at the NUL, before saying what was wrong.
    QTest::newRow("NUL inside") << u"25\0x"_s << u"not a number"_s;
    // A sign belongs to decimal text only; a negative pattern is written with its top bit set.
    QTest::newRow("signed hexadecimal") << u"-&H10"_s << u"not a number"_s;
    QTest::newRow("unknown prefix") << u"&B101"_s << u"only &H"_s;
    QTest::newRow("ampersand alone") << u"&"_s << u"only &H"_s;
    QTest::newRow("hexadecimal without digits") << u"&H"_s << u"no hexadecimal digits"_s;
    // The blank after the prefix is dropped like other outer blanks, which leaves no digits.
    QTest::newRow("octal without digits") << u"&O "_s << u"no octal digits"_s;
    QTest::newRow("bad hexadecimal digit") << u"&HFG"_s << u"\"G\" is not a hexadecimal digit"_s;
    QTest::newRow("bad octal digit") << u"&O18"_s << u"\"8\" is not an octal digit"_s;

    QTest::newRow("above largest") << u"2147483648"_s << u"outside the 32-bit range"_s;
    QTest::newRow("below smallest") << u"-2147483649"_s << u"outside the 32-bit range"_s;
    QTest::newRow("largest, half to even") << u"2147483647.5"_s << u"outside the 32-bit range"_s;
    // Twenty nines do not fit even an unsigned 64-bit integer, so the converter must notice the
    // overflow itself and still name the range as the reason.
    QTest::newRow("far above") << u"99999999999999999999"_s << u"outside the 32-bit range"_s;
    // This is 2 to the power of 32, the first value that needs a 33rd bit. The octal row below is
    // the same number.
    QTest::newRow("hexadecimal over 32 bits") << u"&H100000000"_s << u"outside the 32-bit range"_s;
    QTest::newRow("octal over 32 bits") << u"&O40000000000"_s << u"outside the 32-bit range"_s;
}

void ColourValueTest::refusesNumberText()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);

    QString message;
    const std::optional<qint32> value = ColourValue::numberFromText(text, &message);
    // value_or() lets the description be built even when there is no value, which is the expected
    // case.
    QVERIFY2(!value, qPrintable(u"accepted as %1"_s.arg(value.value_or(0))));
    // The message has to quote the text exactly as it was given, outer blanks and any NUL
    // included.
    QVERIFY2(message.contains(u'"' + text + u'"'), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
}

void ColourValueTest::mapsPlainColours_data()
{
    QTest::addColumn<qint32>("value");
    QTest::addColumn<QColor>("expected");

    // Red is in the lowest byte, then green, then blue, the reverse of the usual RRGGBB order.
    // 0x00123456 therefore has red 0x56, green 0x34 and blue 0x12.
    QTest::newRow("black") << 0 << QColor(0, 0, 0);
    QTest::newRow("red is the lowest byte") << 0x000000FF << QColor(255, 0, 0);
    QTest::newRow("green") << 0x0000FF00 << QColor(0, 255, 0);
    QTest::newRow("blue is the third byte") << 0x00FF0000 << QColor(0, 0, 255);
    QTest::newRow("navy") << 0x00800000 << QColor(0, 0, 128);
    QTest::newRow("mixed") << 0x00123456 << QColor(0x56, 0x34, 0x12);
    QTest::newRow("white") << 0x00FFFFFF << QColor(255, 255, 255);
}

void ColourValueTest::mapsPlainColours()
{
    QFETCH(qint32, value);
    QFETCH(QColor, expected);

    const std::optional<ColourValue> colour = ColourValue::fromValue(value);
    QVERIFY(colour);
    QVERIFY(!colour->isSystemColour());
    // The palette must have no say in a plain colour. Its entries have blue 99, which no expected
    // colour here has, so reading one by mistake would show.
    QCOMPARE(colour->toColor(distinctPalette()), expected);
}

void ColourValueTest::mapsSystemColours_data()
{
    // Covers the indexes 0 to 24 without a gap. Some share a role and differ in the group, such as
    // 2 and 3, the active and the inactive caption.
    QTest::addColumn<quint32>("index");
    QTest::addColumn<QPalette::ColorGroup>("group");
    QTest::addColumn<QPalette::ColorRole>("role");

    using P = QPalette;
    QTest::newRow("0 scroll bar") << 0u << P::Active << P::Midlight;
    QTest::newRow("1 desktop") << 1u << P::Active << P::Dark;
    QTest::newRow("2 active caption") << 2u << P::Active << P::Highlight;
    QTest::newRow("3 inactive caption") << 3u << P::Inactive << P::Highlight;
    QTest::newRow("4 menu") << 4u << P::Active << P::Window;
    QTest::newRow("5 window") << 5u << P::Active << P::Base;
    QTest::newRow("6 window frame") << 6u << P::Active << P::Shadow;
    QTest::newRow("7 menu text") << 7u << P::Active << P::WindowText;
    QTest::newRow("8 window text") << 8u << P::Active << P::Text;
    QTest::newRow("9 caption text") << 9u << P::Active << P::HighlightedText;
    QTest::newRow("10 active border") << 10u << P::Active << P::Button;
    QTest::newRow("11 inactive border") << 11u << P::Inactive << P::Button;
    QTest::newRow("12 application workspace") << 12u << P::Active << P::Mid;
    QTest::newRow("13 highlight") << 13u << P::Active << P::Highlight;
    QTest::newRow("14 highlight text") << 14u << P::Active << P::HighlightedText;
    QTest::newRow("15 button face") << 15u << P::Active << P::Button;
    QTest::newRow("16 button shadow") << 16u << P::Active << P::Dark;
    // The one row that takes its colour from the disabled group.
    QTest::newRow("17 grey text") << 17u << P::Disabled << P::Text;
    QTest::newRow("18 button text") << 18u << P::Active << P::ButtonText;
    QTest::newRow("19 inactive caption text") << 19u << P::Inactive << P::HighlightedText;
    QTest::newRow("20 button highlight") << 20u << P::Active << P::Light;
    QTest::newRow("21 3-D dark shadow") << 21u << P::Active << P::Shadow;
    QTest::newRow("22 3-D light") << 22u << P::Active << P::Midlight;
    QTest::newRow("23 info text") << 23u << P::Active << P::ToolTipText;
    QTest::newRow("24 info background") << 24u << P::Active << P::ToolTipBase;
}

void ColourValueTest::mapsSystemColours()
{
    QFETCH(quint32, index);
    QFETCH(QPalette::ColorGroup, group);
    QFETCH(QPalette::ColorRole, role);

    const QPalette palette = distinctPalette();
    const std::optional<ColourValue> colour = ColourValue::fromValue(systemColour(index));
    QVERIFY(colour);
    QVERIFY(colour->isSystemColour());
    // The expected colour is read from the same palette, so the test checks which entry is chosen
    // and not a fixed colour.
    QCOMPARE(colour->toColor(palette), palette.color(group, role));
}

void ColourValueTest::refusesValues_data()
{
    QTest::addColumn<qint32>("value");
    QTest::addColumn<QString>("reason");

    // The highest byte must be 0 for a plain colour; with the top bit clear, a 1 there fits
    // neither kind.
    QTest::newRow("high byte set, top bit clear") << 0x01000000 << u"is not a colour"_s;
    QTest::newRow("largest positive") << 0x7FFFFFFF << u"is not a colour"_s;
    // 24 is the last index that has a colour, so 25 tests the edge.
    QTest::newRow("first index past the set") << systemColour(25) << u"names no system colour"_s;
    QTest::newRow("index in the low byte's top") << systemColour(0xFF) << u"names no system colour"_s;
    // Cut to its low byte, this index would be 0 and pass for the scroll bar, so the bits above
    // that byte must be looked at too.
    QTest::newRow("bits above the low byte") << systemColour(0x100) << u"names no system colour"_s;
    // As a pattern -1 is 0xFFFFFFFF, which has the top bit set, so it is refused as an unknown
    // system colour and not as a plain one.
    QTest::newRow("minus one") << -1 << u"names no system colour"_s;
}

void ColourValueTest::refusesValues()
{
    QFETCH(qint32, value);
    QFETCH(QString, reason);

    QString message;
    const std::optional<ColourValue> colour = ColourValue::fromValue(value, &message);
    QVERIFY2(!colour,
             qPrintable(u"accepted as %1"_s.arg(colour ? colour->toColor(distinctPalette()).name() : QString())));
    // The message must show the refused number in the form that hexText() gives it.
    QVERIFY2(message.contains(ColourValue::hexText(value)), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
}

void ColourValueTest::convertsTextToColour()
{
    const QPalette palette = distinctPalette();
    // The text passes both steps: the blank is dropped, &H8000000F becomes system colour 15, and
    // that reads the active button entry.
    QCOMPARE(ColourValue::fromText(u" &H8000000F"_s).value().toColor(palette),
             palette.color(QPalette::Active, QPalette::Button));
    QCOMPARE(ColourValue::fromText(u"8388608"_s).value().toColor(palette), QColor(0, 0, 128));

    // A text refused as a number, and a number refused as a colour, each say why.
    QString problem;
    QVERIFY(!ColourValue::fromText(u"blue"_s, &problem));
    QVERIFY2(problem.contains(u"\"blue\" is not a number"_s), qPrintable(problem));
    // "-1" is a valid number and fails only in the second step, whereas "blue" above already fails
    // in the first.
    QVERIFY(!ColourValue::fromText(u"-1"_s, &problem));
    QVERIFY2(problem.contains(u"names no system colour"_s), qPrintable(problem));
}

QTEST_MAIN(ColourValueTest)
#include "tst_colourvalue.moc"
