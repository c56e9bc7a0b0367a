// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/TextEncoding.h"

#include <QRandomGenerator>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <string>

namespace {

bool decoderAccepts(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString ignored = utf8.decode(bytes);
    return !utf8.hasError();
}

// Fed whole, and in pieces cut at random places so that sequences are split
// between pieces; both must agree.
bool validatorAccepts(const QByteArray& bytes, QRandomGenerator& random)
{
    Utf8Validator whole;
    whole.feed(bytes);
    Utf8Validator pieces;
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype piece = qMin<qsizetype>(bytes.size() - at, random.bounded(1, 6));
        pieces.feed(QByteArrayView(bytes).sliced(at, piece));
        at += piece;
    }
    EXPECT_EQ(whole.finish(), pieces.finish()) << bytes.toHex().toStdString();
    return whole.finish();
}

// Which files are UTF-8 must be exactly what Qt's decoder takes for UTF-8,
// since the texts are later decoded by it: overlong forms, surrogates, code
// points past U+10FFFF and cut-off sequences are not; noncharacters are.
TEST(Utf8Validator, AgreesWithQtsDecoder)
{
    const std::vector<QByteArray> edges = {
        "",
        "plain",
        "caf\xc3\xa9",
        "\xef\xbf\xbf",
        "\xef\xb7\x90",
        "\xf4\x8f\xbf\xbf",
        "\xf0\x90\x80\x80",
        "\xed\x9f\xbf",
        "\xed\xa0\x80",
        "\xf4\x90\x80\x80",
        "\xc0\x80",
        "\xc1\xbf",
        "\xe0\x9f\xbf",
        "\xf0\x8f\xbf\xbf",
        "\xc2",
        "\xe2\x82",
        "\xf5\x80\x80\x80",
        "\xff",
        "\x80",
        "a\xc3\xa9\xc3",
        "12345678\xc3\xa9"
        "12345678",
    };
    QRandomGenerator random(3);
    for (const QByteArray& bytes : edges)
        EXPECT_EQ(validatorAccepts(bytes, random), decoderAccepts(bytes)) << bytes.toHex().toStdString();

    // Random strings of lead, continuation and ASCII bytes hit every state.
    const char pool[] = {'a',    ' ',    '\x80', '\x8f', '\x90', '\x9f', '\xa0', '\xbf', '\xc2',
                         '\xdf', '\xe0', '\xed', '\xef', '\xf0', '\xf4', '\xf5', '\xc0', '\xff'};
    for (int round = 0; round < 20000; ++round) {
        // Runs of ASCII in front take the eight-bytes-at-a-time path.
        QByteArray bytes(random.bounded(0, 20), 'a');
        for (int i = random.bounded(1, 24); i > 0; --i)
            bytes += pool[random.bounded(static_cast<int>(sizeof pool))];
        ASSERT_EQ(validatorAccepts(bytes, random), decoderAccepts(bytes)) << bytes.toHex().toStdString();
    }
}

std::string lowered(const QByteArray& bytes, TextEncoding encoding)
{
    std::string out;
    appendLowered(out, bytes, encoding);
    return out;
}

// Lower-casing bytes must give what lower-casing the characters gives.
TEST(TextEncoding, LowerCasingAgreesWithQString)
{
    for (int byte = 1; byte < 256; ++byte) {
        const QByteArray one(1, static_cast<char>(byte));
        const std::string down = lowered(one, TextEncoding::Windows1252);
        const QString shown =
            decodeText(QByteArrayView(down.data(), static_cast<qsizetype>(down.size())), TextEncoding::Windows1252);
        EXPECT_EQ(shown, decodeText(one, TextEncoding::Windows1252).toLower()) << "byte " << byte;
        EXPECT_EQ(encodeText(decodeText(one, TextEncoding::Windows1252), TextEncoding::Windows1252), one.toStdString())
            << "byte " << byte;
    }
    QByteArray everyAscii;
    for (int byte = 1; byte < 128; ++byte)
        everyAscii += static_cast<char>(byte);
    for (const QByteArray& text : {everyAscii, QByteArray("\xc3\x84pfel \xc4\xb0stanbul \xc3\x9f"),
                                   QByteArray("\xef\xbb\xbf"
                                              "BOM")}) {
        const QString characters = decodeText(text, TextEncoding::Utf8);
        EXPECT_EQ(lowered(text, TextEncoding::Utf8), characters.toLower().toStdString()) << text.toStdString();
    }
}

TEST(TextEncoding, TextsKeepALeadingZeroWidthNoBreakSpace)
{
    EXPECT_EQ(decodeText("\xef\xbb\xbfx", TextEncoding::Utf8), QStringLiteral("\uFEFFx"));
    EXPECT_EQ(decodeText("\xef\xbb\xbfx", TextEncoding::Windows1252), QString::fromUtf8("ï»¿x"));
}

TEST(TextEncoding, NeedlesOutsideWindows1252HaveNoBytes)
{
    EXPECT_EQ(encodeText(QString::fromUtf8("€uro"), TextEncoding::Windows1252), std::string("\x80uro"));
    EXPECT_FALSE(encodeText(QString::fromUtf8("ā"), TextEncoding::Windows1252));
    // U+0080 is no Windows-1252 character: byte 0x80 is the euro sign.
    EXPECT_FALSE(encodeText(QStringLiteral("\u0080"), TextEncoding::Windows1252));
    EXPECT_EQ(encodeText(QString::fromUtf8("ā"), TextEncoding::Utf8), std::string("\xc4\x81"));
}

} // namespace
