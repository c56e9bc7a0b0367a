// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <string>

// The program's data files are UTF-8 when every byte of them is, and
// Windows-1252 otherwise. Their texts are kept as the file's bytes and turned
// into QString only where they are shown or compared as characters.
enum class TextEncoding { Utf8, Windows1252 };

// Checks UTF-8 piece by piece, so that a file is judged without being held
// whole: a sequence may be split between two pieces.
class Utf8Validator final
{
public:
    // Returns false once the bytes so far are no UTF-8; it stays false.
    bool feed(QByteArrayView bytes);
    // Whether everything fed is UTF-8 and no sequence is left open.
    bool finish() const { return m_valid && m_pending == 0; }

private:
    bool m_valid = true;
    int m_pending = 0;          // continuation bytes still wanted
    unsigned char m_low = 0x80; // the bounds of the next continuation byte
    unsigned char m_high = 0xBF;
};

bool isAscii(QByteArrayView bytes);

// The texts exactly as a decode of the whole file shows them: a U+FEFF at the
// start of a text is a character, not a byte-order mark.
QString decodeText(QByteArrayView bytes, TextEncoding encoding);

// Appends the lower-cased text in the same encoding (QString::toLower, then
// back to bytes). Lower-casing Windows-1252 text never leaves it.
void appendLowered(std::string& out, QByteArrayView bytes, TextEncoding encoding);

// A lower-cased needle as bytes of the encoding; nothing when it holds a
// character that the encoding cannot write, which then occurs in no text. A
// needle holding a lone surrogate has no UTF-8 form and must be compared as
// characters instead.
std::optional<std::string> encodeText(const QString& text, TextEncoding encoding);
