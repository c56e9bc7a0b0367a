// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/TextEncoding.h"

#include <QStringDecoder>

#include <array>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Bytes 0x80–0x9F of Windows-1252; every other byte is the Latin-1 character
// of the same value. The five bytes the code page leaves undefined map to the
// C1 control of the same value, as Windows itself does.
// One row for each eight bytes.
// clang-format off
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
// clang-format on

char16_t windows1252(unsigned char byte)
{
    // Byte 0x80 becomes U+20AC from the table, while 0x41 and 0xE9 keep their value.
    return (byte >= 0x80 && byte <= 0x9F) ? kWindows1252High[byte - 0x80] : char16_t(byte);
}

std::optional<unsigned char> windows1252Byte(char16_t c)
{
    // These characters have the same value as their byte. U+0080 to U+009F are left to the table,
    // because there only the five undefined bytes keep their value: U+0081 gives 0x81, but U+0080
    // gives nothing.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<unsigned char>(c);
    for (std::size_t i = 0; i < kWindows1252High.size(); ++i) {
        if (kWindows1252High[i] == c)
            return static_cast<unsigned char>(0x80 + i);
    }
    return std::nullopt;
}

// Each Windows-1252 byte's lower-case byte, from QString::toLower of its
// character.
const std::array<unsigned char, 256>& windows1252Lower()
{
    // Built on the first call and shared afterwards; C++ makes the initialisation of a local
    // static safe between threads.
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> result{};
        for (int byte = 0; byte < 256; ++byte) {
            // Byte 0x8A is U+0160, its lower case U+0161 stands at index 26 of the table, so the
            // entry is 0x9A. A byte whose lower case is not one character of the code page stays
            // as it is.
            const QString lowered = QString(QChar(windows1252(static_cast<unsigned char>(byte)))).toLower();
            const std::optional<unsigned char> back =
                lowered.size() == 1 ? windows1252Byte(lowered.front().unicode()) : std::nullopt;
            result[byte] = back.value_or(static_cast<unsigned char>(byte));
        }
        return result;
    }();
    return table;
}

// The first position from `at` on of the 64-byte block holding a byte that
// is not ASCII, or of the last, shorter block.
qsizetype skipAscii(const unsigned char* data, qsizetype at, qsizetype size)
{
#ifdef __SSE2__
    for (; at + 64 <= size; at += 64) {
        const auto* block = reinterpret_cast<const __m128i*>(data + at);
        // OR keeps a top bit set in any of the four 16-byte parts, so a single test covers all 64
        // bytes. It does not tell where the byte is; the caller narrows that down.
        const __m128i high = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(block), _mm_loadu_si128(block + 1)),
                                          _mm_or_si128(_mm_loadu_si128(block + 2), _mm_loadu_si128(block + 3)));
        if (_mm_movemask_epi8(high) != 0)
            break;
    }
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
    return at;
}

} // namespace

bool Utf8Validator::feed(QByteArrayView bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    // The state lives in members, so the three bytes E2 82 AC may arrive as E2 in one piece and 82
    // AC in the next. A piece that ends inside a sequence still returns true; only finish()
    // notices the open end.
    while (m_valid && i < size) {
        // Skipping ahead is allowed only between sequences: while continuation bytes are wanted,
        // an ASCII byte is an error and must be looked at.
        if (m_pending == 0) {
            // Most of a catalogue is ASCII: sixty-four bytes at a time where
            // the processor can, then eight.
            i = skipAscii(data, i, size);
            while (i + 8 <= size) {
                quint64 word;
                // Copied rather than read through a cast pointer, since the position need not be
                // aligned for a 64-bit read.
                std::memcpy(&word, data + i, 8);
                if (word & 0x8080808080808080ull)
                    break;
                i += 8;
            }
            // The skips may have used up the piece, and reading a lead byte now would run past its
            // end.
            if (i == size)
                break;
            const unsigned char lead = data[i++];
            // The usual bounds, which some leads narrow below for their first continuation byte
            // only. After E0 the next byte must be at least A0, so E0 80 80 is refused; after ED
            // it must be at most 9F, so ED A0 80 is refused.
            m_low = 0x80;
            m_high = 0xBF;
            if (lead < 0x80) {
                continue;
            } else if (lead >= 0xC2 && lead <= 0xDF) {
                m_pending = 1;
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                m_pending = 2;
                if (lead == 0xE0)
                    m_low = 0xA0; // no overlong forms
                else if (lead == 0xED)
                    m_high = 0x9F; // no surrogates
            } else if (lead >= 0xF0 && lead <= 0xF4) {
                m_pending = 3;
                if (lead == 0xF0)
                    m_low = 0x90;
                else if (lead == 0xF4)
                    m_high = 0x8F; // nothing above U+10FFFF
            } else {
                // A stray continuation byte, C0 or C1, which could only start overlong forms, or a
                // lead above F4.
                m_valid = false;
            }
        } else {
            const unsigned char next = data[i++];
            if (next < m_low || next > m_high) {
                m_valid = false;
            } else {
                --m_pending;
                // From the second continuation byte on, the full range applies again.
                m_low = 0x80;
                m_high = 0xBF;
            }
        }
    }
    return m_valid;
}

bool isAscii(QByteArrayView bytes)
{
    const char* data = bytes.data();
    const qsizetype size = bytes.size();
    // Gathers the top bits of all bytes and tests them once at the end. Leftover bytes go into the
    // lowest byte of the word, which the mask covers as well; empty input counts as ASCII.
    quint64 high = 0;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, 8);
        high |= word;
    }
    for (; i < size; ++i)
        high |= static_cast<unsigned char>(data[i]);
    return (high & 0x8080808080808080ull) == 0;
}

QString decodeText(QByteArrayView bytes, TextEncoding encoding)
{
    if (encoding == TextEncoding::Utf8) {
        QStringDecoder utf8(QStringDecoder::Utf8,
                            QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        return utf8.decode(bytes);
    }
    // One byte gives exactly one QChar, so the loop overwrites the whole uninitialised string.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes)
        *out++ = QChar(windows1252(static_cast<unsigned char>(byte)));
    return text;
}

void appendLowered(std::string& out, QByteArrayView bytes, TextEncoding encoding)
{
    const std::size_t at = out.size();
    const auto size = static_cast<std::size_t>(bytes.size());
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    if (encoding == TextEncoding::Windows1252) {
        const auto& lower = windows1252Lower();
        // The write pointer is taken after the resize, which may move the buffer.
        out.resize(at + size);
        char* to = out.data() + at;
        for (std::size_t i = 0; i < size; ++i)
            to[i] = static_cast<char>(lower[in[i]]);
        return;
    }
    // The word arithmetic below needs every byte under 0x80: the largest sum is then 0x7F + 0x3F =
    // 0xBE, so nothing carries into the neighbouring byte.
    if (isAscii(bytes)) {
        out.resize(at + size);
        char* to = out.data() + at;
        std::size_t i = 0;
        // Eight letters at a time: a byte from 'A' to 'Z' gains 0x20.
        for (; i + 8 <= size; i += 8) {
            quint64 word;
            std::memcpy(&word, in + i, 8);
            const quint64 aboveZ = word + 0x2525252525252525ull; // bit 7 set from 'Z' + 1 on
            const quint64 fromA = word + 0x3F3F3F3F3F3F3F3Full;  // bit 7 set from 'A' on
            // Only letters from 'A' to 'Z' have the bit set in one sum and not in the other;
            // shifted by two, 0x80 becomes 0x20. For 'A', 0x41 + 0x3F = 0x80 and 0x41 + 0x25 =
            // 0x66, so it turns into 0x61; '[' sets both bits and stays.
            word |= ((fromA ^ aboveZ) & 0x8080808080808080ull) >> 2;
            std::memcpy(to + i, &word, 8);
        }
        for (; i < size; ++i)
            to[i] = static_cast<char>(in[i] + (static_cast<unsigned char>(in[i] - 'A') < 26 ? 'a' - 'A' : 0));
        return;
    }
    // The length may change here, as U+023A takes two bytes and its lower case U+2C65 three, so
    // the result is appended instead of written into a space of the old size.
    const QByteArray lowered = decodeText(bytes, encoding).toLower().toUtf8();
    out.append(lowered.constData(), static_cast<std::size_t>(lowered.size()));
}

std::optional<std::string> encodeText(const QString& text, TextEncoding encoding)
{
    if (encoding == TextEncoding::Utf8) {
        const QByteArray bytes = text.toUtf8();
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text) {
        // One character without a byte makes the whole needle unwritable; dropping just that
        // character would find texts that do not hold the needle.
        const std::optional<unsigned char> byte = windows1252Byte(c.unicode());
        if (!byte)
            return std::nullopt;
        bytes.push_back(static_cast<char>(*byte));
    }
    return bytes;
}
