// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/transport/HttpHead.h"

namespace httpHead {

namespace {

// Turns each received head line into a Line that HttpTransfer acts on, or into a refusal with its
// reason. read() keeps no state: the caller passes in the running byte and header counts and
// whether a status has come. The first line goes to statusOf(), later ones are split at the colon.
// The remaining functions interpret values once the head is gathered.
bool isTokenChar(char c)
{
    static const QByteArray extra = "!#$%&'*+-.^_`|~";
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || extra.contains(c);
}

bool isToken(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

// Stricter than toInt() and toLongLong(), which also accept signs and surrounding spaces.
bool allDigits(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Kind is left alone because a new Line starts out as Refused.
Line refused(TransferFailure::Answer answer, qint64 limit = 0)
{
    Line line;
    line.refusal = answer;
    line.limit = limit;
    return line;
}

} // namespace

Line read(const char* data, qsizetype size, qsizetype headBytes, bool statusRead, qsizetype headerCount,
          const Limits& limits)
{
    using A = TransferFailure::Answer;
    if (headBytes > limits.maxHeadBytes)
        return refused(A::HeadTooLong, limits.maxHeadBytes);
    QByteArray text(data, size);
    // At most one LF and then one CR go, so the line limit counts text without its line end.
    if (text.endsWith('\n'))
        text.chop(1);
    if (text.endsWith('\r'))
        text.chop(1);
    if (text.size() > limits.maxLineBytes)
        return refused(A::LineTooLong, limits.maxLineBytes);
    Line line;
    if (!statusRead) {
        line.status = statusOf(text, &line.reason);
        if (line.status == 0)
            return refused(A::NotHttp);
        line.kind = Line::Kind::Status;
        return line;
    }
    // Must precede at(0) below, which needs at least one character.
    if (text.isEmpty()) {
        line.kind = Line::Kind::End;
        return line;
    }
    if (text.at(0) == ' ' || text.at(0) == '\t')
        return refused(A::FoldedHeader);
    const qsizetype colon = text.indexOf(':');
    // A missing colon (-1) and a leading one (0) both give an empty name, which isToken() refuses;
    // so is "Host : x", for its space.
    const QByteArray name = colon > 0 ? text.left(colon) : QByteArray();
    if (!isToken(name))
        return refused(A::MalformedHeader);
    if (headerCount >= limits.maxHeaderCount)
        return refused(A::TooManyHeaders, limits.maxHeaderCount);
    line.kind = Line::Kind::Field;
    line.name = name;
    line.value = text.mid(colon + 1).trimmed();
    return line;
}

int statusOf(const QByteArray& line, QByteArray* reason)
{
    qsizetype space = -1;
    // 12 is the length of "HTTP/1.1 200", the shortest such line; a reason is optional.
    if (line.startsWith("HTTP/1.") && line.size() >= 12 && line.at(8) == ' ')
        space = 8;
    else if ((line.startsWith("HTTP/2") || line.startsWith("HTTP/3")) && line.size() >= 10 && line.at(6) == ' ')
        space = 6;
    if (space < 0)
        return 0;
    const QByteArray digits = line.mid(space + 1, 3);
    // A fourth digit is refused: "HTTP/1.1 2000" has '0' where a space must be.
    if (!allDigits(digits) || (line.size() > space + 4 && line.at(space + 4) != ' '))
        return 0;
    // Three digits are not yet a status: "012" is none, and a line that
    // claims one cannot be read as an answer.
    const int status = digits.toInt();
    if (status < 100 || status > 599)
        return 0;
    *reason = line.mid(space + 5).trimmed();
    return status;
}

qint64 contentLengthOf(const QByteArray& values)
{
    const QList<QByteArray> lengths = values.split(',');
    const QByteArray first = lengths.first().trimmed();
    for (const QByteArray& length : lengths) {
        // Compared as text: "5, 5" gives 5, but "5, 05" gives -1. Eighteen digits always fit a
        // qint64.
        if (!allDigits(length.trimmed()) || length.trimmed() != first || first.size() > 18)
            return -1;
    }
    return first.toLongLong();
}

QString realmOf(const QByteArray& challenges)
{
    const qsizetype at = challenges.toLower().indexOf("realm=");
    if (at < 0)
        return QString();
    QByteArray value = challenges.mid(at + 6).trimmed();
    if (value.startsWith('"')) {
        const qsizetype close = value.indexOf('"', 1);
        // Without a closing quote, the rest of the text is taken.
        value = close > 0 ? value.mid(1, close - 1) : value.mid(1);
    } else {
        const qsizetype end = value.indexOf(',');
        value = end >= 0 ? value.left(end).trimmed() : value;
    }
    return QString::fromUtf8(value.left(200));
}

bool isRedirect(int status)
{
    // 304 stays out, as headComplete() handles it as an answer without a body.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace httpHead
