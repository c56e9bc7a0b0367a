// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/ColourValue.h"

#include <algorithm>
#include <array>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The top bit marks a value as an index into kSystemColours instead of three colour bytes. It is
// also the sign bit of a qint32, which is why isSystemColour only tests for a negative value.
constexpr quint32 kSystemColourFlag = 0x80000000u;

// The classic system colour set, in the order of its indices. Several share a
// palette entry: the palette has fewer roles than the set has colours.
// The palette entry that stands for a system colour.
struct PaletteEntry
{
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// An entry's position is the index held in the low bits of a value, so moving or removing one
// changes the colour that existing data gives: &H8000000F reads entry 15, the Button role. The
// array's size is also the bound that fromValue checks against.
constexpr std::array<PaletteEntry, 25> kSystemColours{{
    {QPalette::Active, QPalette::Midlight},          // 0 scroll bar
    {QPalette::Active, QPalette::Dark},              // 1 desktop
    {QPalette::Active, QPalette::Highlight},         // 2 active caption
    {QPalette::Inactive, QPalette::Highlight},       // 3 inactive caption
    {QPalette::Active, QPalette::Window},            // 4 menu
    {QPalette::Active, QPalette::Base},              // 5 window
    {QPalette::Active, QPalette::Shadow},            // 6 window frame
    {QPalette::Active, QPalette::WindowText},        // 7 menu text
    {QPalette::Active, QPalette::Text},              // 8 window text
    {QPalette::Active, QPalette::HighlightedText},   // 9 caption text
    {QPalette::Active, QPalette::Button},            // 10 active border
    {QPalette::Inactive, QPalette::Button},          // 11 inactive border
    {QPalette::Active, QPalette::Mid},               // 12 application workspace
    {QPalette::Active, QPalette::Highlight},         // 13 highlight
    {QPalette::Active, QPalette::HighlightedText},   // 14 highlight text
    {QPalette::Active, QPalette::Button},            // 15 button face
    {QPalette::Active, QPalette::Dark},              // 16 button shadow
    {QPalette::Disabled, QPalette::Text},            // 17 grey text
    {QPalette::Active, QPalette::ButtonText},        // 18 button text
    {QPalette::Inactive, QPalette::HighlightedText}, // 19 inactive caption text
    {QPalette::Active, QPalette::Light},             // 20 button highlight
    {QPalette::Active, QPalette::Shadow},            // 21 3-D dark shadow
    {QPalette::Active, QPalette::Midlight},          // 22 3-D light
    {QPalette::Active, QPalette::ToolTipText},       // 23 info text
    {QPalette::Active, QPalette::ToolTipBase},       // 24 info background
}};

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The result is a view into the caller's characters and must not outlive them. Text of nothing but
// spaces moves begin up to end, so the second loop does not run and the view is empty.
QStringView trimSpaces(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Letters count on past hexadecimal and other characters give the largest int, so radixNumber
// needs a single comparison with the radix to refuse a bad digit: "G" gives 16 and "8" gives 8,
// too large for hexadecimal and octal respectively.
int digitValue(QChar c)
{
    if (isAsciiDigit(c))
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'z')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'Z')
        return c.unicode() - u'A' + 10;
    return std::numeric_limits<int>::max();
}

// Every refusal leaves its reason in `problem` and gives no value.
std::nullopt_t refuse(QString* problem, const QString& reason)
{
    // The caller may pass null when it does not want the reason. Nothing is written on success, so
    // an old text in `problem` stays there and only the returned optional tells whether a call
    // failed.
    if (problem)
        *problem = reason;
    return std::nullopt;
}

std::nullopt_t refuseNumber(QStringView text, const QString& why, QString* problem)
{
    return refuse(problem, u"\"%1\" is not a number: %2"_s.arg(text, why));
}

std::nullopt_t refuseRange(QStringView text, const QString& why, QString* problem)
{
    return refuse(problem, u"\"%1\" is outside the 32-bit range: %2"_s.arg(text, why));
}

// `digits` is what follows the prefix and is all that gets parsed; `text` is the untrimmed input,
// kept for the messages.
std::optional<qint32> radixNumber(QStringView text, QStringView digits, int radix, QStringView prefix, QString* problem)
{
    const QString kind = radix == 16 ? u"hexadecimal"_s : u"octal"_s;
    if (digits.isEmpty())
        return refuseNumber(text, u"no %1 digits follow %2"_s.arg(kind, prefix), problem);
    quint64 value = 0;
    for (const QChar c : digits) {
        const int digit = digitValue(c);
        if (digit >= radix)
            return refuseNumber(
                text, u"\"%1\" is not %2 digit"_s.arg(c, radix == 16 ? u"a hexadecimal"_s : u"an octal"_s), problem);
        value = value * radix + digit;
        // Checked after each digit, so the value is at most 32 bits wide before the next
        // multiplication and cannot wrap in 64 bits. The limit is on the value, not the number of
        // digits: leading zeros are free.
        if (value > std::numeric_limits<quint32>::max())
            return refuseRange(text, u"%1 digits give at most 32 bits (&HFFFFFFFF)"_s.arg(kind), problem);
    }
    // The digits are the value's bits, so &H8000000F is negative like any
    // value with the top bit set.
    return static_cast<qint32>(static_cast<quint32>(value));
}

std::optional<qint32> decimalNumber(QStringView text, QStringView number, QString* problem)
{
    static const QString form =
        u"a number is decimal (an optional sign, digits, an optional fraction), &H hexadecimal or &O octal"_s;
    qsizetype pos = 0;
    bool negative = false;
    if (pos < number.size() && (number[pos] == u'+' || number[pos] == u'-')) {
        negative = number[pos] == u'-';
        ++pos;
    }
    const qsizetype wholeBegin = pos;
    while (pos < number.size() && isAsciiDigit(number[pos]))
        ++pos;
    const QStringView whole = number.sliced(wholeBegin, pos - wholeBegin);
    QStringView fraction;
    if (pos < number.size() && number[pos] == u'.') {
        const qsizetype fractionBegin = ++pos;
        while (pos < number.size() && isAsciiDigit(number[pos]))
            ++pos;
        fraction = number.sliced(fractionBegin, pos - fractionBegin);
    }
    // Anything left over refuses the number, such as the second point in "1.2.3". One side of the
    // point may be empty but not both: "5." and ".5" pass, "." and "-" do not.
    if (pos != number.size() || (whole.isEmpty() && fraction.isEmpty()))
        return refuseNumber(text, form, problem);

    // Counted exactly rather than through a double, so that a half is a true
    // half however many digits follow it.
    constexpr quint64 limit = quint64(1) << 32;
    // Capped at 2^32, which is beyond both bounds tested below, so a very long number stays out of
    // range instead of wrapping round to a valid one.
    quint64 magnitude = 0;
    for (const QChar c : whole)
        magnitude = std::min(limit, magnitude * 10 + digitValue(c));
    if (!fraction.isEmpty()) {
        const int first = digitValue(fraction[0]);
        const bool beyondHalf = std::any_of(fraction.begin() + 1, fraction.end(), [](QChar c) { return c != u'0'; });
        // An exact half goes up only from an odd number: 2.5 stays 2 and 3.5 becomes 4, while
        // 2.501 is beyond the half and becomes 3. The sign plays no part, as only the magnitude is
        // rounded.
        if (first > 5 || (first == 5 && (beyondHalf || magnitude % 2 == 1)))
            ++magnitude;
    }

    // The negative side reaches one further. The test follows the rounding, so 2147483647.5
    // becomes 2147483648 and is refused, while -2147483648.5 rounds to the even -2147483648 and is
    // accepted.
    const quint64 largest = negative ? quint64(1) << 31 : (quint64(1) << 31) - 1;
    if (magnitude > largest)
        return refuseRange(text, u"once rounded it does not lie within -2147483648 to 2147483647"_s, problem);
    // Negated in 64 bits because a magnitude of 2^31 has no positive qint32.
    return negative ? static_cast<qint32>(-static_cast<qint64>(magnitude)) : static_cast<qint32>(magnitude);
}

} // namespace

std::optional<qint32> ColourValue::numberFromText(QStringView text, QString* problem)
{
    const QStringView number = trimSpaces(text);
    if (number.isEmpty())
        return refuseNumber(text, u"it is empty"_s, problem);
    if (number.startsWith(u'&')) {
        // A lone "&" has one character, and taking two from it would break the precondition of
        // first(). It then matches neither prefix and is refused below.
        const QStringView prefix = number.first(std::min<qsizetype>(2, number.size()));
        if (prefix.compare(u"&H", Qt::CaseInsensitive) == 0)
            return radixNumber(text, number.sliced(2), 16, prefix, problem);
        if (prefix.compare(u"&O", Qt::CaseInsensitive) == 0)
            return radixNumber(text, number.sliced(2), 8, prefix, problem);
        return refuseNumber(text, u"only &H (hexadecimal) and &O (octal) may follow \"&\""_s, problem);
    }
    return decimalNumber(text, number, problem);
}

std::optional<ColourValue> ColourValue::fromValue(qint32 value, QString* problem)
{
    const auto bits = static_cast<quint32>(value);
    const QString written = u"%1 (%2)"_s.arg(hexText(value)).arg(value);
    if (bits & kSystemColourFlag) {
        // With the flag cleared, 25 and above have no entry, so &H80000019 is refused. So is -1,
        // whose bits are &HFFFFFFFF.
        const quint32 index = bits & ~kSystemColourFlag;
        if (index >= kSystemColours.size()) {
            return refuse(problem, u"%1 names no system colour: the system colours run from %2 to %3"_s.arg(
                                       written, hexText(static_cast<qint32>(kSystemColourFlag)),
                                       hexText(static_cast<qint32>(kSystemColourFlag + kSystemColours.size() - 1))));
        }
        return ColourValue(value);
    }
    // Here the top bit is clear, so this refuses values with other bits set above the blue byte,
    // from &H01000000 on.
    if (bits > 0x00FFFFFFu) {
        return refuse(
            problem,
            u"%1 is not a colour: a colour is &H00BBGGRR, or a system colour from &H80000000 on"_s.arg(written));
    }
    return ColourValue(value);
}

std::optional<ColourValue> ColourValue::fromText(QStringView text, QString* problem)
{
    // Both steps share `problem`, but the second runs only if the first succeeded, so the reason
    // is from the step that refused.
    const std::optional<qint32> number = numberFromText(text, problem);
    return number ? fromValue(*number, problem) : std::nullopt;
}

QColor ColourValue::toColor(const QPalette& palette) const
{
    const auto bits = static_cast<quint32>(m_value);
    if (isSystemColour()) {
        // Needs no bounds check: the constructor is private and fromValue calls it only after
        // checking the index.
        const PaletteEntry entry = kSystemColours[bits & ~kSystemColourFlag];
        return palette.color(entry.group, entry.role);
    }
    // Red is the lowest byte, the reverse of the usual RRGGBB order: &H00FF8000 gives red 0, green
    // 128 and blue 255.
    return QColor(int(bits & 0xFF), int((bits >> 8) & 0xFF), int((bits >> 16) & 0xFF));
}

QString ColourValue::hexText(qint32 value)
{
    // The cast makes a negative value print as its bits, so -2147483633 gives &H8000000F. Zeros
    // pad it to eight digits: 255 gives &H000000FF.
    return u"&H%1"_s.arg(static_cast<quint32>(value), 8, 16, QChar(u'0')).toUpper();
}
