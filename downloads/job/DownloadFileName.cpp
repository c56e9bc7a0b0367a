// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/DownloadFileName.h"

#include "downloads/job/ContentDisposition.h"

#include <QList>

#include <optional>

namespace {

// Picks the name a download is saved under and makes it fit for a file system. Candidates from the
// header and the URL are tried in order of preference; each is stripped of unusable characters,
// trimmed and cut to length, and the first that is not empty wins. The cut leaves room for
// kPartSuffix: 255 - 5 = 250 bytes, the sizeof less its terminating zero.
constexpr qsizetype kMaxNameBytes = kMaxFileNameBytes - qsizetype(sizeof(kPartSuffix) - 1);

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Characters that reorder the text around them, which can make "exe.txt" read
// as "txt.exe".
bool isBidiControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isReplaced(char32_t c)
{
    switch (c) {
    case U'/':
    case U'\\':
    case U':':
    case U'*':
    case U'?':
    case U'"':
    case U'<':
    case U'>':
    case U'|':
        return true;
    default:
        return false;
    }
}

bool isTrimmed(QChar c)
{
    return c == u'.' || c.isSpace();
}

QString trimDotsAndSpaces(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text.at(begin)))
        ++begin;
    // Text made only of dots and spaces, such as "..", has begin at end already, so the result is
    // empty.
    while (end > begin && isTrimmed(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

qsizetype utf8Size(const QString& text)
{
    return text.toUtf8().size();
}

// The longest start of text that fits in maxBytes of UTF-8, never splitting a
// character.
QString truncateToBytes(const QString& text, qsizetype maxBytes)
{
    QString kept;
    qsizetype used = 0;
    for (char32_t c : text.toUcs4()) {
        const QString character = QString::fromUcs4(&c, 1);
        const qsizetype size = utf8Size(character);
        // Stops at the first character that does not fit: with 249 of 250 bytes used, a three-byte
        // one ends the name at 249.
        if (used + size > maxBytes)
            break;
        used += size;
        kept += character;
    }
    return kept;
}

QString capLength(const QString& name)
{
    if (utf8Size(name) <= kMaxNameBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const qsizetype extensionBytes = utf8Size(extension);
    // An "extension" that leaves no room for a name is not one worth keeping.
    if (extension.isEmpty() || extensionBytes > kMaxNameBytes / 2)
        return trimDotsAndSpaces(truncateToBytes(name, kMaxNameBytes));
    // With 300 letters and ".txt", the stem gets 250 - 4 = 246 bytes. The cut can leave a dot or
    // space at its end, hence the second trim.
    const QString stem = trimDotsAndSpaces(truncateToBytes(name.left(dot), kMaxNameBytes - extensionBytes));
    return stem + extension;
}

// Cut before decoding: an encoded slash ("%2F") belongs to the name.
QString lastPathSegment(const QUrl& url)
{
    const QString encoded = url.path(QUrl::FullyEncoded);
    return QUrl::fromPercentEncoding(encoded.mid(encoded.lastIndexOf(u'/') + 1).toUtf8());
}

} // namespace

QString sanitizedFileName(const QString& name)
{
    QString cleaned;
    cleaned.reserve(name.size());
    for (char32_t c : name.toUcs4()) {
        if (isControl(c) || isBidiControl(c) || c == 0xFEFF || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            continue;
        // Replaced rather than dropped, so "a/b" becomes "a_b" and its parts stay apart.
        if (isReplaced(c)) {
            cleaned += u'_';
            continue;
        }
        cleaned += QString::fromUcs4(&c, 1);
    }
    // Trimming has to follow the removal above, which can bring a dot or space hidden behind a
    // control character to the edge.
    return capLength(trimDotsAndSpaces(cleaned));
}

QString downloadFileName(const QByteArray& contentDisposition, const QUrl& url)
{
    const ContentDisposition disposition = ContentDisposition::parse(contentDisposition);
    const QList<std::optional<QString>> candidates = {
        disposition.extendedFileName(),
        disposition.fileName(),
        lastPathSegment(url),
        url.host(QUrl::FullyDecoded),
    };
    // An address ending in "/" gives an empty segment, so the host is tried next.
    for (const std::optional<QString>& candidate : candidates) {
        if (!candidate)
            continue;
        const QString name = sanitizedFileName(*candidate);
        if (!name.isEmpty())
            return name;
    }
    return QStringLiteral("download");
}
