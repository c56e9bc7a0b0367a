// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/HeldFile.h"
#include "catalogue/TextEncoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>

// Reads one of the program's text data files front to back, one item at a
// time. It knows nothing of any file's layout: the caller asks for the next
// text item, integer item or rest of the line in the order its format
// prescribes.
//
// Item syntax: a comma or a line end ends an item and is consumed with it;
// spaces in front of an item are skipped; a text item that begins with a
// double quote runs to the next double quote; an unquoted one runs up to the
// next comma or line end; an integer item is a whole decimal number.
//
// The file is read piece by piece as the items need it, or held whole at
// once when asked (mapped, see HeldFile), and works on bytes:
// every byte the syntax looks at is ASCII, which UTF-8 and Windows-1252 write
// alike. Which of the two the file is depends on all of its bytes, so the rest
// of the file is checked (and not kept) only when a text that is not ASCII is
// turned into characters, or when encoding() is asked.
//
// Every failure throws Failure with the file's path, the line and what
// was being read, e.g. "…/Pimbro.dat, line 14: entry 7 of 12: the file ends
// before its description".
class ItemReader final
{
public:
    enum class Reading {
        Pieces, // a piece at a time, the pieces passed over dropped
        Whole,  // held whole at once, which heldFile() hands out
    };

    // Opens the file; throws when it cannot be opened.
    explicit ItemReader(const QString& path, Reading reading = Reading::Pieces);
    ~ItemReader();
    Q_DISABLE_COPY_MOVE(ItemReader)

    // `what` names the item for messages ("the entry count", "its description").
    QString readText(QStringView what);
    // The text item's bytes as the file holds them, valid until the next
    // read or close; held whole, they lie in heldFile().
    QByteArrayView readTextBytes(QStringView what);
    qint16 readInteger(QStringView what);
    QString readLine(QStringView what);

    // A prefix for messages that says which record is being read ("entry 7 of
    // 12"); the callable form makes it only when a message needs it.
    void setContext(const QString& context);
    void setContext(std::function<QString()> context);

    // The file's encoding, reading whatever of it has not been read yet.
    TextEncoding encoding();
    QString decode(QByteArrayView bytes);

    void close();

    // The whole file held with Reading::Whole, which stays valid after close
    // and outlives the reader.
    const std::shared_ptr<const HeldFile>& heldFile() const { return m_held; }

    bool isOpen() const;
    QString path() const;
    // The line (from 1) the next item starts on.
    int lineNumber() const;

private:
    [[noreturn]] void fail(const QString& problem, int line) const;
    [[noreturn]] void failRead() const;
    bool fill();
    void holdWhole();
    QByteArray readWhole();
    // Whether byte `at` is there, reading on up to it when it is not yet.
    bool available(qsizetype at) { return at < m_bytes.size() || readUpTo(at); }
    bool readUpTo(qsizetype at);
    char byteAt(qsizetype at) const { return m_bytes[at]; }
    void startItem(QStringView what);
    void skipSpaces();
    bool atLineEnd();
    void consumeLineEnd();
    void consumeItemEnd();
    qsizetype findItemEnd(qsizetype from, bool spaceEnds);
    QByteArrayView readQuoted(QStringView what);
    QByteArrayView view(qsizetype start, qsizetype end) const;

    QString m_path;
    QFile m_file;
    // The bytes read and not yet passed over; m_pos is the next one. Held
    // whole, a view of m_held's bytes.
    QByteArray m_bytes;
    std::shared_ptr<const HeldFile> m_held;
    qsizetype m_pos = 0;
    bool m_atEnd = false;
    bool m_whole = false;
    char m_lastByte = 0;
    // Checks the bytes as they are read until the encoding is known.
    Utf8Validator m_validator;
    std::optional<TextEncoding> m_encoding;
    int m_line = 1;
    std::function<QString()> m_context;
    bool m_open = false;
};
