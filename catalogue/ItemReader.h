#pragma once

#include <QFile>
#include <QString>
#include <QStringView>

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
// Every failure throws Failure with the file's path, the line and what
// was being read, e.g. "…/Pimbro.dat, line 14: entry 7 of 12: the file ends
// before its description".
class ItemReader final
{
public:
    // Opens the file and decodes it whole; throws when it cannot be opened.
    explicit ItemReader(const QString& path);
    ~ItemReader();
    Q_DISABLE_COPY_MOVE(ItemReader)

    // `what` names the item for messages ("the entry count", "its description").
    QString readText(QStringView what);
    qint16 readInteger(QStringView what);
    QString readLine(QStringView what);

    // A prefix for messages that says which record is being read ("entry 7 of 12").
    void setContext(const QString& context);

    void close();
    // Closes every reader still open in the program.
    static void closeAll();

    bool isOpen() const;
    QString path() const;
    // The line (from 1) the next item starts on.
    int lineNumber() const;

private:
    [[noreturn]] void fail(const QString& problem, int line) const;
    void requireItem(QStringView what);
    void skipSpaces();
    bool atLineEnd() const;
    void consumeLineEnd();
    void consumeItemEnd();
    QString readQuoted(QStringView what);

    QString m_path;
    QFile m_file;
    QString m_text;
    qsizetype m_pos = 0;
    int m_line = 1;
    QString m_context;
    bool m_open = false;

    ItemReader* m_nextOpen = nullptr;
    ItemReader* m_prevOpen = nullptr;
};
