#include "downloads/ContentDisposition.h"

#include <QStringDecoder>

#include <cstring>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

// strchr finds the terminator of `stops` too, which would make a NUL byte in
// a header stop every token where it stands and the parse never move on.
bool isStop(char c, const char* stops)
{
    return c != '\0' && std::strchr(stops, c) != nullptr;
}

class Scanner
{
public:
    explicit Scanner(const QByteArray& text) : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek() const { return atEnd() ? '\0' : m_text.at(m_pos); }
    void skip() { ++m_pos; }
    void skipSpaces()
    {
        while (!atEnd() && isSpace(peek()))
            ++m_pos;
    }

    // Up to (not including) any of the stop characters, trimmed.
    QByteArray token(const char* stops)
    {
        const qsizetype start = m_pos;
        while (!atEnd() && !isStop(peek(), stops))
            ++m_pos;
        return m_text.mid(start, m_pos - start).trimmed();
    }

    // A quoted string, the opening quote already seen; a missing closing quote
    // ends the string at the end of the header.
    QByteArray quoted()
    {
        QByteArray value;
        while (!atEnd()) {
            const char c = peek();
            skip();
            if (c == '"')
                break;
            if (c == '\\' && !atEnd()) {
                value += peek();
                skip();
            } else {
                value += c;
            }
        }
        return value;
    }

private:
    const QByteArray& m_text;
    qsizetype m_pos = 0;
};

QString decodeUtf8OrLatin1(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

std::optional<QString> decodeExtended(const QByteArray& value)
{
    const qsizetype firstQuote = value.indexOf('\'');
    const qsizetype secondQuote = firstQuote < 0 ? -1 : value.indexOf('\'', firstQuote + 1);
    if (secondQuote < 0)
        return std::nullopt;
    const QByteArray charset = value.left(firstQuote).trimmed().toLower();
    const QByteArray encoded = value.mid(secondQuote + 1);
    const QByteArray bytes = QByteArray::fromPercentEncoding(encoded);
    if (charset == "utf-8") {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8(bytes);
        if (utf8.hasError())
            return std::nullopt;
        return text;
    }
    if (charset == "iso-8859-1")
        return QString::fromLatin1(bytes);
    return std::nullopt;
}

} // namespace

ContentDisposition ContentDisposition::parse(const QByteArray& header)
{
    ContentDisposition result;
    Scanner scanner(header);
    scanner.skipSpaces();
    result.m_attachment = scanner.token(";").toLower() == "attachment";

    while (!scanner.atEnd()) {
        if (scanner.peek() == ';')
            scanner.skip();
        scanner.skipSpaces();
        const QByteArray name = scanner.token("=;").toLower();
        if (scanner.peek() != '=')
            continue;
        scanner.skip();
        scanner.skipSpaces();
        QByteArray value;
        if (scanner.peek() == '"') {
            scanner.skip();
            value = scanner.quoted();
            scanner.token(";"); // anything stray after the closing quote
        } else {
            value = scanner.token(";");
        }

        // The first occurrence wins; a repeated parameter is a broken or hostile header.
        if (name == "filename*" && !result.m_extendedFileName)
            result.m_extendedFileName = decodeExtended(value);
        else if (name == "filename" && !result.m_fileName)
            result.m_fileName = decodeUtf8OrLatin1(value);
    }
    return result;
}
