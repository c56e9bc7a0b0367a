// SPDX-License-Identifier: GPL-3.0-or-later
// Reads arbitrary bytes as an answer's head, a line at a time as libcurl
// hands them over, with the head's rules alone: no transfer, no socket.
// Whatever comes in, what is taken must keep the rules: a status from 100 to
// 599, headers with a token for a name and a trimmed value, never more of
// them, nor a longer line or head, than the limits allow; a refusal names
// the limit it passed, and only then; and a length read from the headers is
// made of their digits alone. Anything else aborts.

#include "downloads/transport/HttpHead.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void broken(const char* what, const QByteArray& line)
{
    std::fprintf(stderr, "fuzz_http_head: %s\n  line: %s\n", what, line.toHex(' ').constData());
    std::abort();
}

// Small, so that every limit is within the reach of a short input.
const httpHead::Limits kLimits{512, 96, 6};

bool isTokenText(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (c <= ' ' || c >= 127 || QByteArray("\"(),/:;<=>?@[\\]{}").contains(c))
            return false;
    }
    return true;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

qint64 limitOf(TransferFailure::Answer answer)
{
    using A = TransferFailure::Answer;
    switch (answer) {
    case A::HeadTooLong:
        return kLimits.maxHeadBytes;
    case A::LineTooLong:
        return kLimits.maxLineBytes;
    case A::TooManyHeaders:
        return kLimits.maxHeaderCount;
    default:
        return 0;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    qsizetype headBytes = 0;
    bool statusRead = false;
    QList<QByteArray> names;
    QByteArray lengths;
    QByteArray challenges;
    qsizetype from = 0;
    while (from < input.size()) {
        const qsizetype end = input.indexOf('\n', from);
        const QByteArray raw = input.mid(from, end < 0 ? -1 : end + 1 - from);
        from += raw.size();
        headBytes += raw.size();
        const httpHead::Line line =
            httpHead::read(raw.constData(), raw.size(), headBytes, statusRead, names.size(), kLimits);
        if (line.kind == httpHead::Line::Kind::Refused) {
            if (line.refusal == TransferFailure::Answer::None)
                broken("a refusal names no rule", raw);
            if (line.limit != limitOf(line.refusal))
                broken("a refusal names another limit than the one it passed", raw);
            break;
        }
        if (line.refusal != TransferFailure::Answer::None || line.limit != 0)
            broken("a line taken carries a refusal", raw);
        if (headBytes > kLimits.maxHeadBytes)
            broken("a line past the head's limit was taken", raw);
        if (raw.size() > kLimits.maxLineBytes + 2)
            broken("a line past the line limit was taken", raw);
        if (line.kind == httpHead::Line::Kind::Status) {
            if (statusRead)
                broken("a second status line within one head", raw);
            if (line.status < 100 || line.status > 599 || !raw.startsWith("HTTP/"))
                broken("a status line that is none was taken", raw);
            statusRead = true;
            continue;
        }
        if (!statusRead)
            broken("a head was read before its status line", raw);
        if (line.kind == httpHead::Line::Kind::End)
            break;
        if (!isTokenText(line.name))
            broken("a header name that is not a token was taken", raw);
        if (!line.value.isEmpty() && (isBlank(line.value.front()) || isBlank(line.value.back())))
            broken("a header value kept blanks at its ends", raw);
        names.append(line.name);
        if (names.size() > kLimits.maxHeaderCount)
            broken("more headers were taken than the limit allows", raw);
        if (line.name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            lengths += (lengths.isEmpty() ? QByteArray() : QByteArray(", ")) + line.value;
        if (line.name.compare("WWW-Authenticate", Qt::CaseInsensitive) == 0)
            challenges += line.value + ", ";
    }

    if (!lengths.isEmpty()) {
        const qint64 length = httpHead::contentLengthOf(lengths);
        if (length >= 0) {
            for (const QByteArray& part : lengths.split(',')) {
                const QByteArray digits = part.trimmed();
                if (digits.isEmpty() || digits.size() > 18 || digits.toLongLong() != length)
                    broken("a length was read from what is not one number", lengths);
                for (const char c : digits) {
                    if (c < '0' || c > '9')
                        broken("a length was read from what is not digits", lengths);
                }
            }
        }
    }
    if (httpHead::realmOf(challenges).size() > 200)
        broken("a realm longer than the one kept", challenges);
    return 0;
}
