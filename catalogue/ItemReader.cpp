// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/ItemReader.h"

#include "failure/Failure.h"

#include <QFileInfo>

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// How much is read at a time: large enough that a catalogue takes a few
// reads, small enough that the bytes already passed over cost little.
constexpr qsizetype kChunk = 256 * 1024;

constexpr QByteArrayView kByteOrderMark = "\xEF\xBB\xBF";

bool isLineEnd(char c)
{
    // CR LF, a CR alone and (for files written on Linux) a LF alone all end a line.
    return c == '\r' || c == '\n';
}

// The bytes a search stops at: up to four, a byte named twice counting once.
struct StopBytes
{
    char a, b, c, d;

    bool holds(char byte) const { return byte == a || byte == b || byte == c || byte == d; }
};

// A text item ends at a comma or a line end, a number at a space too; a
// quoted text at its closing quote, and the line ends inside it are counted.
constexpr StopBytes kItemEnd{',', '\r', '\n', ','};
constexpr StopBytes kNumberEnd{',', '\r', '\n', ' '};
constexpr StopBytes kQuotedEnd{'"', '\r', '\n', '"'};
constexpr StopBytes kLineEnd{'\r', '\n', '\r', '\n'};

// The first byte in [at, end) that is one of `stops`, or `end`. Items are tens
// of bytes long: sixteen bytes are looked at at a time where the processor
// can, the rest of a buffer shorter than that one by one.
inline qsizetype findStop(const char* data, qsizetype at, qsizetype end, StopBytes stops)
{
#ifdef __SSE2__
    const __m128i a = _mm_set1_epi8(stops.a);
    const __m128i b = _mm_set1_epi8(stops.b);
    const __m128i c = _mm_set1_epi8(stops.c);
    const __m128i d = _mm_set1_epi8(stops.d);
    for (; at + 16 <= end; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, a), _mm_cmpeq_epi8(block, b)),
                                          _mm_or_si128(_mm_cmpeq_epi8(block, c), _mm_cmpeq_epi8(block, d)));
        if (const int mask = _mm_movemask_epi8(hits))
            return at + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; at < end; ++at) {
        if (stops.holds(data[at]))
            return at;
    }
    return end;
}

enum class Conversion { Number, NotANumber, OutOfRange };

// A whole decimal number with an optional sign. Anything else — including a
// fraction, an exponent or a hexadecimal or octal prefix — is not a number
// and reads as 0, just like a word.
Conversion toInteger(QStringView token, qint16& value)
{
    value = 0;
    qsizetype i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == u'+' || token[i] == u'-')) {
        negative = token[i] == u'-';
        ++i;
    }
    if (i == token.size())
        return Conversion::NotANumber;
    qint64 magnitude = 0;
    for (; i < token.size(); ++i) {
        const QChar c = token[i];
        if (c < u'0' || c > u'9')
            return Conversion::NotANumber;
        if (magnitude <= 32768)
            magnitude = magnitude * 10 + (c.unicode() - u'0');
    }
    const qint64 signedValue = negative ? -magnitude : magnitude;
    if (signedValue < -32768 || signedValue > 32767)
        return Conversion::OutOfRange;
    value = static_cast<qint16>(signedValue);
    return Conversion::Number;
}

} // namespace

ItemReader::ItemReader(const QString& path, Reading reading)
    : m_path(path)
    , m_file(path)
    , m_whole(reading == Reading::Whole)
{
    // Opening a pipe waits for a writer, and a device may never end: only a
    // plain file (or a link to one) is read.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        const QString problem =
            info.isDir() ? QStringLiteral("it is a folder, not a file.") : QStringLiteral("it is not a plain file.");
        throw Failure(QStringLiteral("%1 cannot be opened: %2").arg(m_path, problem));
    }
    if (!m_file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("%1 cannot be opened: %2.").arg(m_path, m_file.errorString()));
    if (m_whole)
        holdWhole();

    // A leading byte-order mark is dropped either way: editors write one and
    // then save pasted bytes that are no UTF-8, and left in front of the first
    // item it would turn the entry count into a word. A decode of a UTF-8
    // file drops a second one too.
    if (available(2) && QByteArrayView(m_bytes).first(3) == kByteOrderMark) {
        m_pos = 3;
        if (available(5) && QByteArrayView(m_bytes).sliced(3, 3) == kByteOrderMark && encoding() == TextEncoding::Utf8)
            m_pos = 6;
    }
    m_open = true;
}

ItemReader::~ItemReader()
{
    close();
}

void ItemReader::close()
{
    if (!m_open)
        return;
    m_open = false;
    m_file.close();
    // A file held whole stays with whoever holds its texts.
    if (!m_whole)
        m_bytes = QByteArray();
}

bool ItemReader::isOpen() const
{
    return m_open;
}

QString ItemReader::path() const
{
    return m_path;
}

int ItemReader::lineNumber() const
{
    return m_line;
}

void ItemReader::setContext(const QString& context)
{
    m_context = [context] { return context; };
}

void ItemReader::setContext(std::function<QString()> context)
{
    m_context = std::move(context);
}

void ItemReader::fail(const QString& problem, int line) const
{
    const QString context = m_context ? m_context() : QString();
    const QString where = context.isEmpty() ? QString() : context + QStringLiteral(": ");
    throw Failure(QStringLiteral("%1, line %2: %3%4").arg(m_path, QString::number(line), where, problem));
}

void ItemReader::failRead() const
{
    throw Failure(QStringLiteral("%1 cannot be read: %2.").arg(m_path, m_file.errorString()));
}

bool ItemReader::fill()
{
    if (m_atEnd)
        return false;
    const qsizetype before = m_bytes.size();
    m_bytes.resize(before + kChunk);
    const qint64 got = m_file.read(m_bytes.data() + before, kChunk);
    if (got < 0)
        failRead();
    m_bytes.resize(before + got);
    if (got == 0) {
        m_atEnd = true;
        if (!m_encoding)
            m_encoding = m_validator.finish() ? TextEncoding::Utf8 : TextEncoding::Windows1252;
        return false;
    }
    m_lastByte = m_bytes.back();
    if (!m_encoding && !m_validator.feed(QByteArrayView(m_bytes).sliced(before)))
        m_encoding = TextEncoding::Windows1252;
    return true;
}

void ItemReader::holdWhole()
{
    // Mapped as the file stands once it is leased; read into one buffer
    // where it cannot be mapped safely.
    m_held = HeldFile::map(m_file.handle());
    if (!m_held)
        m_held = std::make_shared<const HeldFile>(readWhole());
    const QByteArrayView held = m_held->bytes();
    m_bytes = QByteArray::fromRawData(held.data(), held.size());
    m_atEnd = true;
    m_lastByte = held.isEmpty() ? char(0) : held.back();
    m_encoding = m_validator.feed(held) && m_validator.finish() ? TextEncoding::Utf8 : TextEncoding::Windows1252;
}

QByteArray ItemReader::readWhole()
{
    // Sized by the file's size as it is opened, with a byte to spare so that
    // the end is seen without growing the buffer. A file that shrinks
    // meanwhile is read as far as it goes, one that grows to its new end.
    qsizetype capacity = m_file.size() + 1;
    qsizetype filled = 0;
    QByteArray bytes(capacity, Qt::Uninitialized);
    for (;;) {
        const qint64 got = m_file.read(bytes.data() + filled, capacity - filled);
        if (got < 0)
            failRead();
        if (got == 0)
            break;
        filled += got;
        if (filled == capacity) {
            capacity += qMax(kChunk, capacity / 2);
            bytes.resize(capacity);
        }
    }
    bytes.truncate(filled);
    return bytes;
}

bool ItemReader::readUpTo(qsizetype at)
{
    while (at >= m_bytes.size()) {
        if (!fill())
            return false;
    }
    return true;
}

TextEncoding ItemReader::encoding()
{
    if (m_encoding)
        return *m_encoding;
    // Only the verdict is wanted of the rest: it is checked piece by piece and
    // read again from where the items stand when they get there.
    const qint64 resume = m_file.pos();
    QByteArray piece(kChunk, Qt::Uninitialized);
    Utf8Validator validator = m_validator;
    for (;;) {
        const qint64 got = m_file.read(piece.data(), kChunk);
        if (got < 0)
            failRead();
        if (got == 0) {
            m_encoding = validator.finish() ? TextEncoding::Utf8 : TextEncoding::Windows1252;
            break;
        }
        if (!validator.feed(QByteArrayView(piece).first(got))) {
            m_encoding = TextEncoding::Windows1252;
            break;
        }
    }
    if (!m_file.seek(resume))
        failRead();
    return *m_encoding;
}

QString ItemReader::decode(QByteArrayView bytes)
{
    // ASCII reads the same either way, and most items are ASCII.
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    return decodeText(bytes, encoding());
}

QByteArrayView ItemReader::view(qsizetype start, qsizetype end) const
{
    return QByteArrayView(m_bytes).sliced(start, end - start);
}

void ItemReader::startItem(QStringView what)
{
    if (!m_open)
        throw Failure(QStringLiteral("%1 was read after it was closed.").arg(m_path));
    // The bytes passed over are dropped a piece at a time, so a file is never
    // held whole. The rest moves to the front of the same buffer: removing from
    // the front only moves the array's start, and the next piece read would
    // then take a fresh allocation, new pages for every piece of the file.
    if (!m_whole && m_pos >= kChunk) {
        const qsizetype rest = m_bytes.size() - m_pos;
        std::memmove(m_bytes.data(), m_bytes.constData() + m_pos, static_cast<std::size_t>(rest));
        m_bytes.truncate(rest);
        m_pos = 0;
    }
    if (available(m_pos))
        return;
    // A file that ends with a line end ends on the line before the position
    // the next item would start on.
    const bool endsWithLineEnd = isLineEnd(m_lastByte);
    fail(QStringLiteral("the file ends before %1").arg(what), qMax(1, m_line - (endsWithLineEnd ? 1 : 0)));
}

void ItemReader::skipSpaces()
{
    while (available(m_pos) && byteAt(m_pos) == ' ')
        ++m_pos;
}

bool ItemReader::atLineEnd()
{
    return available(m_pos) && isLineEnd(byteAt(m_pos));
}

void ItemReader::consumeLineEnd()
{
    if (byteAt(m_pos) == '\r' && available(m_pos + 1) && byteAt(m_pos + 1) == '\n')
        ++m_pos;
    ++m_pos;
    ++m_line;
}

void ItemReader::consumeItemEnd()
{
    if (!available(m_pos))
        return;
    if (byteAt(m_pos) == ',')
        ++m_pos;
    else if (atLineEnd())
        consumeLineEnd();
}

qsizetype ItemReader::findItemEnd(qsizetype from, bool spaceEnds)
{
    const StopBytes stops = spaceEnds ? kNumberEnd : kItemEnd;
    qsizetype at = from;
    while (available(at)) {
        at = findStop(m_bytes.constData(), at, m_bytes.size(), stops);
        if (at < m_bytes.size())
            return at;
    }
    return at;
}

QByteArrayView ItemReader::readQuoted(QStringView what)
{
    const int startLine = m_line;
    const qsizetype start = m_pos + 1;
    // One pass to the closing quote, counting the line ends on the way: a CR,
    // and a LF that does not end a CR LF. The opening quote stands before the
    // first byte looked at.
    int lineEnds = 0;
    qsizetype close = start;
    for (;;) {
        if (!available(close))
            fail(QStringLiteral("the file ends inside the quoted text of %1, which begins on this line").arg(what),
                 startLine);
        const char* data = m_bytes.constData();
        close = findStop(data, close, m_bytes.size(), kQuotedEnd);
        if (close == m_bytes.size())
            continue;
        const char stop = data[close];
        if (stop == '"')
            break;
        if (stop == '\r' || data[close - 1] != '\r')
            ++lineEnds;
        ++close;
    }
    m_line += lineEnds;
    // Whatever stands between the closing quote and the comma or line end
    // that ends the item is not part of the item and is passed over.
    // Mostly nothing does.
    const qsizetype after = close + 1;
    m_pos = available(after) && kItemEnd.holds(byteAt(after)) ? after : findItemEnd(after, false);
    consumeItemEnd();
    return view(start, close);
}

QByteArrayView ItemReader::readTextBytes(QStringView what)
{
    startItem(what);
    skipSpaces();
    if (available(m_pos) && byteAt(m_pos) == '"')
        return readQuoted(what);

    // An unquoted item runs to the comma or line end; double quotes inside it
    // are ordinary characters, and spaces at its end are dropped, as they are
    // in front of it.
    const qsizetype start = m_pos;
    m_pos = findItemEnd(start, false);
    qsizetype end = m_pos;
    while (end > start && byteAt(end - 1) == ' ')
        --end;
    consumeItemEnd();
    return view(start, end);
}

QString ItemReader::readText(QStringView what)
{
    return decode(readTextBytes(what));
}

qint16 ItemReader::readInteger(QStringView what)
{
    startItem(what);
    skipSpaces();
    const int line = m_line;
    QString token;
    if (available(m_pos) && byteAt(m_pos) == '"') {
        token = decode(readQuoted(what)).trimmed();
    } else {
        const qsizetype start = m_pos;
        m_pos = findItemEnd(start, true);
        token = decode(view(start, m_pos));
        // A number may be ended by spaces; the comma or line end after them
        // still belongs to this item.
        skipSpaces();
        consumeItemEnd();
    }

    qint16 value = 0;
    if (toInteger(token, value) == Conversion::OutOfRange)
        fail(QStringLiteral("%1 is %2, which does not fit between -32768 and 32767").arg(what, token), line);
    return value;
}

QString ItemReader::readLine(QStringView what)
{
    startItem(what);
    const qsizetype start = m_pos;
    while (available(m_pos)) {
        m_pos = findStop(m_bytes.constData(), m_pos, m_bytes.size(), kLineEnd);
        if (m_pos < m_bytes.size())
            break;
    }
    QString value = decode(view(start, m_pos));
    if (atLineEnd())
        consumeLineEnd();
    return value;
}
