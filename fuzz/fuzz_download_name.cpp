// SPDX-License-Identifier: GPL-3.0-or-later
// Derives a download's file name from arbitrary bytes: the first line is the
// Content-Disposition header, the rest the address. Whatever comes in, the
// name must be safe to save under, and a header read as malformed must leave
// the address's name; anything else aborts.

#include "downloads/job/ContentDisposition.h"
#include "downloads/job/DownloadFileName.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void broken(const char* what, const QString& name, const QByteArray& header, const QString& url)
{
    std::fprintf(stderr, "fuzz_download_name: %s\n  name:   \"%s\" (UTF-16: %s)\n  header: %s\n  url:    %s\n", what,
                 qPrintable(name),
                 QByteArray(reinterpret_cast<const char*>(name.utf16()), name.size() * 2).toHex(' ').constData(),
                 header.toHex(' ').constData(), qPrintable(url));
    std::abort();
}

bool isBidiControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// What is wrong with `name` as a name to save under, or nullptr.
const char* problemWith(const QString& name)
{
    if (name.isEmpty())
        return "the name is empty";
    if (name == u"." || name == u"..")
        return "the name is a folder's own name";
    // The download is written under the name with ".part" added first.
    if (name.toUtf8().size() + qsizetype(std::strlen(kPartSuffix)) > kMaxFileNameBytes)
        return "the name with its .part suffix is longer than a file name may be";
    if (name.front() == u'.' || name.front().isSpace() || name.back() == u'.' || name.back().isSpace())
        return "the name begins or ends with a dot or a space";
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return "the name holds half a surrogate pair";
        const char16_t u = c.unicode();
        if (u == u'/' || u == u'\\')
            return "the name holds a path separator";
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            return "the name holds a control character";
        if (isBidiControl(u) || u == 0xFEFF)
            return "the name holds a character that reorders or hides text";
        if (u == u':' || u == u'*' || u == u'?' || u == u'"' || u == u'<' || u == u'>' || u == u'|')
            return "the name holds a character other systems refuse";
    }
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype lineEnd = input.indexOf('\n');
    const QByteArray header = lineEnd < 0 ? input : input.left(lineEnd);
    const QByteArray address = lineEnd < 0 ? QByteArray() : input.mid(lineEnd + 1);

    // An address reaches the control both as typed text and as the encoded
    // form a server's redirect carries.
    const QUrl urls[] = {QUrl(QString::fromUtf8(address)), QUrl::fromEncoded(address)};
    const ContentDisposition disposition = ContentDisposition::parse(header);
    for (const QUrl& url : urls) {
        const QString name = downloadFileName(header, url);
        if (const char* problem = problemWith(name))
            broken(problem, name, header, url.toString());
        // Nothing of a malformed header may reach the name.
        if (disposition.isMalformed() && name != downloadFileName(QByteArray(), url))
            broken("a malformed header changed the name", name, header, url.toString());
        // A name already safe is left as it is.
        if (sanitizedFileName(name) != name)
            broken("sanitising the name again changes it", name, header, url.toString());
    }

    // Names also come from elsewhere than a header: the bytes as UTF-8, and as
    // UTF-16, which can hold half a surrogate pair.
    QString utf16(input.size() / 2, Qt::Uninitialized);
    std::memcpy(utf16.data(), input.constData(), static_cast<std::size_t>(utf16.size()) * 2);
    for (const QString& raw : {QString::fromUtf8(input), utf16}) {
        const QString cleaned = sanitizedFileName(raw);
        if (cleaned.isEmpty())
            continue;
        if (const char* problem = problemWith(cleaned))
            broken(problem, cleaned, input, QString());
        if (sanitizedFileName(cleaned) != cleaned)
            broken("sanitising the name again changes it", cleaned, input, QString());
    }
    return 0;
}
