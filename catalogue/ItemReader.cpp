#include "catalogue/ItemReader.h"

#include "failure/Failure.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <array>

namespace {

ItemReader* g_firstOpen = nullptr;

// Bytes 0x80–0x9F of Windows-1252; every other byte is the Latin-1 character
// of the same value. The five bytes the code page leaves undefined map to the
// C1 control of the same value, as Windows itself does.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString decodeWindows1252(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        *out++ = (value >= 0x80 && value <= 0x9F) ? QChar(kWindows1252High[value - 0x80]) : QChar(char16_t(value));
    }
    return text;
}

// Catalogues written on Windows are in its Western code page; newer ones are
// UTF-8. A file whose bytes are all valid UTF-8 is read as UTF-8; any other
// file is read as Windows-1252, which accepts every byte. A leading UTF-8
// byte-order mark is dropped either way: editors write one and then save
// pasted bytes that are no UTF-8, and left in front of the first item it would
// turn the entry count into a word.
QString decodeDataFile(const QByteArray& bytes)
{
    const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    return decodeWindows1252(body);
}

bool isLineEnd(QChar c)
{
    // CR LF, a CR alone and (for files written on Linux) a LF alone all end a line.
    return c == u'\r' || c == u'\n';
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

ItemReader::ItemReader(const QString& path)
    : m_path(path)
    , m_file(path)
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
    const QByteArray bytes = m_file.readAll();
    if (m_file.error() != QFileDevice::NoError)
        throw Failure(QStringLiteral("%1 cannot be read: %2.").arg(m_path, m_file.errorString()));
    m_text = decodeDataFile(bytes);
    m_open = true;

    m_nextOpen = g_firstOpen;
    if (g_firstOpen)
        g_firstOpen->m_prevOpen = this;
    g_firstOpen = this;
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
    m_text.clear();
    if (m_prevOpen)
        m_prevOpen->m_nextOpen = m_nextOpen;
    else
        g_firstOpen = m_nextOpen;
    if (m_nextOpen)
        m_nextOpen->m_prevOpen = m_prevOpen;
    m_nextOpen = m_prevOpen = nullptr;
}

void ItemReader::closeAll()
{
    while (g_firstOpen)
        g_firstOpen->close();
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
    m_context = context;
}

void ItemReader::fail(const QString& problem, int line) const
{
    const QString where = m_context.isEmpty() ? QString() : m_context + QStringLiteral(": ");
    throw Failure(QStringLiteral("%1, line %2: %3%4").arg(m_path, QString::number(line), where, problem));
}

void ItemReader::requireItem(QStringView what)
{
    if (!m_open)
        throw Failure(QStringLiteral("%1 was read after it was closed.").arg(m_path));
    if (m_pos < m_text.size())
        return;
    // A file that ends with a line end ends on the line before the position
    // the next item would start on.
    const bool endsWithLineEnd = !m_text.isEmpty() && isLineEnd(m_text.back());
    fail(QStringLiteral("the file ends before %1").arg(what), qMax(1, m_line - (endsWithLineEnd ? 1 : 0)));
}

void ItemReader::skipSpaces()
{
    while (m_pos < m_text.size() && m_text[m_pos] == u' ')
        ++m_pos;
}

bool ItemReader::atLineEnd() const
{
    return m_pos < m_text.size() && isLineEnd(m_text[m_pos]);
}

void ItemReader::consumeLineEnd()
{
    if (m_text[m_pos] == u'\r' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == u'\n')
        ++m_pos;
    ++m_pos;
    ++m_line;
}

void ItemReader::consumeItemEnd()
{
    if (m_pos >= m_text.size())
        return;
    if (m_text[m_pos] == u',')
        ++m_pos;
    else if (atLineEnd())
        consumeLineEnd();
}

QString ItemReader::readQuoted(QStringView what)
{
    const int startLine = m_line;
    const qsizetype start = m_pos + 1;
    const qsizetype close = m_text.indexOf(u'"', start);
    if (close < 0)
        fail(QStringLiteral("the file ends inside the quoted text of %1, which begins on this line").arg(what), startLine);

    QString value = m_text.mid(start, close - start);
    for (m_pos = start; m_pos < close;) {
        if (atLineEnd())
            consumeLineEnd();
        else
            ++m_pos;
    }
    m_pos = close + 1;
    // Whatever stands between the closing quote and the comma or line end
    // that ends the item is not part of the item and is passed over.
    while (m_pos < m_text.size() && m_text[m_pos] != u',' && !atLineEnd())
        ++m_pos;
    consumeItemEnd();
    return value;
}

QString ItemReader::readText(QStringView what)
{
    requireItem(what);
    skipSpaces();
    if (m_pos < m_text.size() && m_text[m_pos] == u'"')
        return readQuoted(what);

    // An unquoted item runs to the comma or line end; double quotes inside it
    // are ordinary characters, and spaces at its end are dropped, as they are
    // in front of it.
    const qsizetype start = m_pos;
    while (m_pos < m_text.size() && m_text[m_pos] != u',' && !atLineEnd())
        ++m_pos;
    qsizetype end = m_pos;
    while (end > start && m_text[end - 1] == u' ')
        --end;
    QString value = m_text.mid(start, end - start);
    consumeItemEnd();
    return value;
}

qint16 ItemReader::readInteger(QStringView what)
{
    requireItem(what);
    skipSpaces();
    const int line = m_line;
    QString token;
    if (m_pos < m_text.size() && m_text[m_pos] == u'"') {
        token = readQuoted(what).trimmed();
    } else {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] != u',' && m_text[m_pos] != u' ' && !atLineEnd())
            ++m_pos;
        token = m_text.mid(start, m_pos - start);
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
    requireItem(what);
    const qsizetype start = m_pos;
    while (m_pos < m_text.size() && !atLineEnd())
        ++m_pos;
    QString value = m_text.mid(start, m_pos - start);
    if (atLineEnd())
        consumeLineEnd();
    return value;
}
