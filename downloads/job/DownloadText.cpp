// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/DownloadText.h"

#include "downloads/job/TextParts.h"

#include <QMimeDatabase>
#include <QMimeType>

#include <array>
#include <cmath>

namespace downloadText {

namespace parts {

// Only exactly 1 takes the singular, so 0 gives "0 seconds". The number is put in as plain digits,
// without the locale's grouping.
QString plural(qint64 n, const QString& one, const QString& many)
{
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? one : many);
}

// An address without a host, such as a file: one, is shown whole; toDisplayString() leaves out any
// password in it.
QString hostOf(const QUrl& url)
{
    return url.host().isEmpty() ? url.toDisplayString() : url.host();
}

QString seconds(std::chrono::milliseconds duration)
{
    // Whole seconds go through plural(), so 1000 ms reads "1 second"; anything else keeps its
    // fraction and the plural, as 1500 ms gives "1.5 seconds".
    if (duration.count() % 1000 == 0)
        return plural(duration.count() / 1000, QStringLiteral("second"), QStringLiteral("seconds"));
    return QStringLiteral("%1 seconds").arg(double(duration.count()) / 1000.0);
}

} // namespace parts

using parts::plural;

namespace {

QString exactBytes(qint64 bytes, const QLocale& locale)
{
    return QStringLiteral("%1 %2").arg(locale.toString(bytes), bytes == 1 ? u"byte" : u"bytes");
}

} // namespace

QString byteSize(qint64 bytes, const QLocale& locale)
{
    // The figures of QLocale::DataSizeSIFormat, with the units named as the
    // rest of the program's words are, and 999,999 bytes as "1.0 MB", not
    // "1000.0 kB".
    static constexpr std::array kUnits{u"kB", u"MB", u"GB", u"TB", u"PB", u"EB"};
    if (bytes > -1000 && bytes < 1000)
        return exactBytes(bytes, locale);
    double value = double(bytes) / 1000.0;
    std::size_t unit = 0;
    // From 999.95 on, one decimal would round up to 1000.0, so the value moves to the next unit:
    // 999,999 bytes are 999.999 kB and become "1.0 MB", while 999,949 stay "999.9 kB". The test on
    // unit keeps the index inside kUnits.
    while (std::abs(value) >= 999.95 && unit + 1 < kUnits.size()) {
        value /= 1000.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(locale.toString(value, 'f', 1), kUnits[unit]);
}

QString byteSizeExact(qint64 bytes, const QLocale& locale)
{
    const QString figure = byteSize(bytes, locale);
    // Below 1000 byteSize() already gives the exact count, and brackets would only repeat it.
    if (bytes > -1000 && bytes < 1000)
        return figure;
    return QStringLiteral("%1 (%2)").arg(figure, exactBytes(bytes, locale));
}

QString size(qint64 bytes)
{
    return bytes < 0 ? QStringLiteral("Unknown size") : byteSize(bytes);
}

QString progress(qint64 done, qint64 total)
{
    if (total < 0)
        return QStringLiteral("%1 of unknown size").arg(byteSize(done));
    return QStringLiteral("%1 of %2").arg(byteSize(done), byteSize(total));
}

QString rate(std::optional<double> bytesPerSecond)
{
    if (!bytesPerSecond)
        return QStringLiteral("Unknown rate");
    // The cast drops the fraction of a byte: 999.9 shows as "999 bytes/s".
    return QStringLiteral("%1/s").arg(byteSize(static_cast<qint64>(*bytesPerSecond)));
}

QString timeLeft(std::optional<qint64> seconds)
{
    if (!seconds || *seconds < 0)
        return QStringLiteral("Unknown time left");
    const qint64 s = *seconds;
    if (s < 60)
        return plural(s, QStringLiteral("second"), QStringLiteral("seconds")) + QStringLiteral(" left");
    if (s < 3600) {
        const QString minutes = plural(s / 60, QStringLiteral("minute"), QStringLiteral("minutes"));
        if (s % 60 == 0)
            return minutes + QStringLiteral(" left");
        return minutes + u' ' + plural(s % 60, QStringLiteral("second"), QStringLiteral("seconds"))
               + QStringLiteral(" left");
    }
    // From an hour on the seconds are dropped, not rounded: 3725 gives "1 hour 2 minutes left" and
    // 3659 "1 hour left". Hours are not gathered into days, so 90000 gives "25 hours left".
    const QString hours = plural(s / 3600, QStringLiteral("hour"), QStringLiteral("hours"));
    const qint64 minutes = (s % 3600) / 60;
    if (minutes == 0)
        return hours + QStringLiteral(" left");
    return hours + u' ' + plural(minutes, QStringLiteral("minute"), QStringLiteral("minutes"))
           + QStringLiteral(" left");
}

QString type(const QString& contentType, const QString& fileName)
{
    static const QMimeDatabase database;
    const bool generic = contentType.isEmpty() || contentType == u"application/octet-stream";
    if (!generic) {
        const QMimeType mime = database.mimeTypeForName(contentType);
        // A type the database does not know is shown as the server sent it, without trying the
        // file name.
        if (mime.isValid() && !mime.comment().isEmpty())
            return QStringLiteral("%1 (%2)").arg(mime.comment(), contentType);
        return contentType;
    }
    // MatchExtension goes by the name alone, so the file need not exist yet. An extension nobody
    // knows yields the default type, which isDefault() turns away.
    const QMimeType guessed = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (guessed.isValid() && !guessed.isDefault() && !guessed.comment().isEmpty())
        return guessed.comment();
    return contentType.isEmpty() ? QStringLiteral("Unknown type") : QStringLiteral("Binary file");
}

} // namespace downloadText
