// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/ContentDisposition.h"

#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace {

bool isAlphaNumeric(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// strchr also finds the terminator of its set, so a NUL byte must be kept out.
bool isOneOf(char c, const char* set)
{
    return c != '\0' && std::strchr(set, c) != nullptr;
}

// tchar of RFC 9110.
bool isTokenChar(char c)
{
    return isAlphaNumeric(c) || isOneOf(c, "!#$%&'*+-.^_`|~");
}

// attr-char of RFC 8187: a token character other than the three that the
// ext-value itself uses.
bool isAttrChar(char c)
{
    return isTokenChar(c) && !isOneOf(c, "*'%");
}

// mime-charsetc of RFC 8187.
bool isCharsetChar(char c)
{
    return isAlphaNumeric(c) || isOneOf(c, "!#$%&+-^_`{}~");
}

// The characters a language tag (RFC 5646) is made of; the tag is not used.
bool isLanguageChar(char c)
{
    return isAlphaNumeric(c) || c == '-';
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

bool isObsText(char c)
{
    return static_cast<unsigned char>(c) >= 0x80;
}

// qdtext of RFC 9110: anything printable but the quote and the backslash.
bool isQuotedTextChar(char c)
{
    return isSpace(c) || (c >= 0x21 && c <= 0x7E && c != '"' && c != '\\') || isObsText(c);
}

// What may follow the backslash of a quoted-pair.
bool isEscapableChar(char c)
{
    return isSpace(c) || (c >= 0x21 && c <= 0x7E) || isObsText(c);
}

// Reads the header's grammar one piece at a time; each reader returns nothing,
// and may have moved, when the text there is not what the grammar wants.
class Scanner
{
public:
    explicit Scanner(const QByteArray& text)
        : m_text(text)
    {
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek() const { return atEnd() ? '\0' : m_text.at(m_pos); }
    void skip() { ++m_pos; }
    void skipSpaces()
    {
        while (!atEnd() && isSpace(peek()))
            ++m_pos;
    }

    std::optional<QByteArray> token()
    {
        const qsizetype start = m_pos;
        while (!atEnd() && isTokenChar(peek()))
            ++m_pos;
        if (m_pos == start)
            return std::nullopt;
        return m_text.mid(start, m_pos - start);
    }

    // A quoted-string with its escapes undone; an unterminated one, or one
    // holding a control character, is none.
    std::optional<QByteArray> quotedString()
    {
        if (peek() != '"')
            return std::nullopt;
        skip();
        QByteArray value;
        while (!atEnd()) {
            const char c = peek();
            skip();
            if (c == '"')
                return value;
            if (c == '\\') {
                if (atEnd() || !isEscapableChar(peek()))
                    return std::nullopt;
                value += peek();
                skip();
            } else if (isQuotedTextChar(c)) {
                value += c;
            } else {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // The text up to the next separator, checked afterwards by whoever knows
    // its grammar.
    QByteArray word()
    {
        const qsizetype start = m_pos;
        while (!atEnd() && peek() != ';' && !isSpace(peek()))
            ++m_pos;
        return m_text.mid(start, m_pos - start);
    }

private:
    const QByteArray& m_text;
    qsizetype m_pos = 0;
};

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// value-chars of RFC 8187 decoded to bytes; none when anything but an
// attr-char or a complete percent escape is there.
std::optional<QByteArray> percentDecoded(const QByteArray& text)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '%') {
            const int high = i + 1 < text.size() ? hexValue(text.at(i + 1)) : -1;
            const int low = i + 2 < text.size() ? hexValue(text.at(i + 2)) : -1;
            if (high < 0 || low < 0)
                return std::nullopt;
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (isAttrChar(c)) {
            bytes += c;
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

template<typename Predicate>
bool allOf(const QByteArray& text, Predicate predicate)
{
    return std::all_of(text.cbegin(), text.cend(), predicate);
}

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

struct ExtendedValue
{
    bool wellFormed = false;
    std::optional<QString> text; // none when the charset is not one read here
};

// charset'language'value-chars of RFC 8187.
ExtendedValue readExtendedValue(const QByteArray& value)
{
    const qsizetype charsetEnd = value.indexOf('\'');
    const qsizetype languageEnd = charsetEnd < 0 ? -1 : value.indexOf('\'', charsetEnd + 1);
    if (languageEnd < 0)
        return {};
    const QByteArray charset = value.left(charsetEnd);
    const QByteArray language = value.mid(charsetEnd + 1, languageEnd - charsetEnd - 1);
    const std::optional<QByteArray> bytes = percentDecoded(value.mid(languageEnd + 1));
    if (charset.isEmpty() || !allOf(charset, isCharsetChar) || !allOf(language, isLanguageChar) || !bytes)
        return {};

    const QByteArray name = charset.toLower();
    if (name == "utf-8")
        return {true, strictUtf8(*bytes)};
    if (name == "iso-8859-1")
        return {true, QString::fromLatin1(*bytes)};
    return {true, std::nullopt};
}

} // namespace

ContentDisposition ContentDisposition::parse(const QByteArray& header)
{
    ContentDisposition result;
    ContentDisposition malformed;
    malformed.m_malformed = true;

    Scanner scanner(header);
    scanner.skipSpaces();
    if (scanner.atEnd())
        return result;
    const std::optional<QByteArray> type = scanner.token();
    if (!type)
        return malformed;
    result.m_attachment = type->toLower() != "inline";

    QSet<QByteArray> seen;
    for (;;) {
        scanner.skipSpaces();
        if (scanner.atEnd())
            return result;
        if (scanner.peek() != ';')
            return malformed;
        scanner.skip();
        scanner.skipSpaces();
        // An empty parameter, as in a trailing ';', is allowed (RFC 9110).
        if (scanner.atEnd() || scanner.peek() == ';')
            continue;

        const std::optional<QByteArray> rawName = scanner.token();
        if (!rawName)
            return malformed;
        const QByteArray name = rawName->toLower();
        // RFC 6266 calls a repeated parameter invalid; taking the first or the
        // last would each agree with some reader and not with another.
        if (seen.contains(name))
            return malformed;
        seen.insert(name);
        scanner.skipSpaces();
        if (scanner.peek() != '=')
            return malformed;
        scanner.skip();
        scanner.skipSpaces();

        if (name == "filename*") {
            const ExtendedValue value = readExtendedValue(scanner.word());
            if (!value.wellFormed)
                return malformed;
            result.m_extendedFileName = value.text;
            continue;
        }
        const std::optional<QByteArray> value = scanner.peek() == '"' ? scanner.quotedString() : scanner.token();
        if (!value)
            return malformed;
        if (name == "filename") {
            const std::optional<QString> utf8 = strictUtf8(*value);
            result.m_fileName = utf8 ? *utf8 : QString::fromLatin1(*value);
        }
    }
}
