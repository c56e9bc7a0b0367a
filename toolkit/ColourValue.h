// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <QStringView>

#include <optional>

// A colour as the data files write it: a 32-bit value laid out 0x00BBGGRR
// (red in the lowest byte), or 0x80000000 plus the index of one of the
// classic system colours, which follows the palette in use.
//
// A refused text or value gives no colour, and the reason, which quotes the
// value and says what is wrong with it, in `problem` when one is given: only
// the caller knows which file the value came from.
class ColourValue final
{
public:
    // The number the data files mean by `text`: a decimal number with optional
    // sign and fraction, rounded to the nearest whole number with halves going
    // to the even neighbour, or &H hexadecimal / &O octal digits giving the
    // value's 32 bits; spaces around it are allowed. Refused when the text is
    // none of these or the number lies outside the 32-bit signed range.
    static std::optional<qint32> numberFromText(QStringView text, QString* problem = nullptr);

    // Refused when `value` is neither an 0x00BBGGRR colour nor a known system
    // colour.
    static std::optional<ColourValue> fromValue(qint32 value, QString* problem = nullptr);
    static std::optional<ColourValue> fromText(QStringView text, QString* problem = nullptr);

    qint32 value() const { return m_value; }
    bool isSystemColour() const { return m_value < 0; }

    // A system colour is taken from `palette`; any other colour ignores it.
    QColor toColor(const QPalette& palette) const;

    // The value as the data files would write it in hexadecimal ("&H8000000F").
    static QString hexText(qint32 value);

private:
    explicit ColourValue(qint32 value)
        : m_value(value)
    {
    }

    qint32 m_value;
};
