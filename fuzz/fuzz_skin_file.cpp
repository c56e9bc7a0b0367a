// SPDX-License-Identifier: GPL-3.0-or-later
// Reads arbitrary bytes as a skin.dat the way the site window does (the whole
// first line, a text item, then the background colour as a text item) and
// converts the colour. A plainly written number is checked against an
// independent reading of it; every accepted colour must survive a round trip
// through its hexadecimal form.

#include "catalogue/ItemReader.h"
#include "failure/Failure.h"
#include "toolkit/ColourValue.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

[[noreturn]] void broken(const char* what, const QString& detail = QString())
{
    std::fprintf(stderr, "fuzz_skin_file: %s %s\n", what, qPrintable(detail));
    std::abort();
}

struct Expected
{
    bool accepted = false;
    qint32 value = 0;
};

// An independent reading of a number written the plain way: a decimal number
// with at most 15 digits in all (so a double holds it exactly enough to tell
// which side of a half it lies), or &H/&O digits. Nothing for any other text,
// which only has to be refused or accepted without harm.
std::optional<Expected> plainReading(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 40)
        return std::nullopt;
    for (const QChar c : trimmed) {
        if (c.unicode() > 0x7E || c.unicode() < 0x21)
            return std::nullopt;
    }
    // Spaces and tabs are the only blanks the conversion passes over.
    for (const QChar c : text) {
        if (c.isSpace() && c != u' ' && c != u'\t')
            return std::nullopt;
    }
    const std::string ascii = trimmed.toStdString();

    if (ascii.size() >= 2 && ascii[0] == '&'
        && (ascii[1] == 'H' || ascii[1] == 'h' || ascii[1] == 'O' || ascii[1] == 'o')) {
        const int base = (ascii[1] == 'H' || ascii[1] == 'h') ? 16 : 8;
        const char* first = ascii.data() + 2;
        const char* last = ascii.data() + ascii.size();
        if (first == last)
            return Expected{};
        unsigned long long value = 0;
        const auto [end, error] = std::from_chars(first, last, value, base);
        // from_chars stops at the first character that is no digit of the base.
        if (end != last || error == std::errc::result_out_of_range || value > 0xFFFFFFFFull)
            return Expected{};
        return Expected{true, static_cast<qint32>(static_cast<quint32>(value))};
    }

    std::size_t pos = 0;
    if (ascii[pos] == '+' || ascii[pos] == '-')
        ++pos;
    std::size_t digits = 0;
    bool point = false;
    for (std::size_t i = pos; i < ascii.size(); ++i) {
        if (ascii[i] >= '0' && ascii[i] <= '9')
            ++digits;
        else if (ascii[i] == '.' && !point)
            point = true;
        else
            return std::nullopt;
    }
    if (digits == 0)
        return Expected{};
    if (digits > 15)
        return std::nullopt;
    const double number = std::strtod(ascii.c_str(), nullptr);
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(number);
    if (rounded < -2147483648.0 || rounded > 2147483647.0)
        return Expected{};
    return Expected{true, static_cast<qint32>(rounded)};
}

// The classic system colour set has 25 colours, indices 0 to 24.
bool isAcceptedColour(qint32 value)
{
    const auto bits = static_cast<quint32>(value);
    if (bits & 0x80000000u)
        return (bits & 0x7FFFFFFFu) < 25;
    return bits <= 0x00FFFFFFu;
}

void checkColour(const QString& text)
{
    QString problem;
    const std::optional<qint32> number = ColourValue::numberFromText(text, &problem);
    if (!number && !problem.contains(text))
        broken("a refused number is not quoted in its message:", problem);

    if (const std::optional<Expected> expected = plainReading(text)) {
        if (expected->accepted != number.has_value())
            broken(expected->accepted ? "a plain number was refused:" : "a number that does not fit was accepted:",
                   text);
        if (number && *number != expected->value)
            broken("a plain number converted to another value:", text + QStringLiteral(" -> %1").arg(*number));
    }
    if (!number)
        return;

    // Whatever the text looked like, its value written as &H must read back the same.
    const QString hex = ColourValue::hexText(*number);
    if (ColourValue::numberFromText(hex) != *number)
        broken("a value does not survive its hexadecimal form:", hex);

    const std::optional<ColourValue> colour = ColourValue::fromValue(*number);
    if (colour.has_value() != isAcceptedColour(*number))
        broken(colour ? "a value that is no colour was accepted:" : "a colour was refused:", hex);
    if (!colour)
        return;
    if (colour->value() != *number || colour->isSystemColour() != (*number < 0))
        broken("the colour does not keep its value:", hex);
    if (!colour->isSystemColour()) {
        const QColor shown = colour->toColor(QPalette(Qt::black));
        const auto bits = static_cast<quint32>(*number);
        if (shown.red() != int(bits & 0xFF) || shown.green() != int((bits >> 8) & 0xFF)
            || shown.blue() != int((bits >> 16) & 0xFF))
            broken("the colour is shown with other red, green or blue:", hex);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    if (!folder.isValid())
        broken("no temporary folder");
    const QString path = QDir(folder.path()).filePath(QStringLiteral("skin.dat"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) != static_cast<qint64>(size))
            broken("cannot write", path);
    }

    QString firstLine;
    QString colour;
    try {
        ItemReader reader(path);
        firstLine = reader.readLine(u"the skin's first line");
        reader.readText(u"the item before the background colour");
        colour = reader.readText(u"the background colour");
        reader.close();
        if (reader.isOpen())
            broken("the reader is still open after close");
    } catch (const Failure& error) {
        if (!error.message().contains(path))
            broken("the message does not name the file:", error.message());
        return 0;
    }
    // The line end belongs to no item; only a quoted text may run across one.
    if (firstLine.contains(u'\r') || firstLine.contains(u'\n'))
        broken("a line end was read into the first line:", firstLine);
    checkColour(colour);
    return 0;
}
