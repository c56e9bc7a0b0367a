// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The mirrors file beside the catalogue (Pimbro.mirrors): address prefixes
// that stand in for the catalogue's own, one a line, tried in order when the
// catalogue's host fails a pinned file. A mirror is trusted with nothing: the
// pins fix every byte it may send. Blank lines and lines starting with # are
// skipped; the file is read as hostile, with the pins file's limits, and
// anything else is refused with a message naming the file and the line.
//
// Like the pins, it is read at the first download of a catalogue file, then
// kept for the program's run. A missing file lists no mirror.
class CatalogueMirrors
{
public:
    static constexpr qint64 kMaxFileSize = 64 * 1024;
    static constexpr qsizetype kMaxLineLength = 4096;
    static constexpr qsizetype kMaxMirrors = 32;
    static constexpr QStringView kFileName = u"Pimbro.mirrors";

    explicit CatalogueMirrors(QString path);

    // The rules for text already read; `path` names it in messages. On
    // failure returns nothing and sets *error.
    static std::optional<QList<QUrl>> fromText(const QByteArray& text, const QString& path, QString* error);

    // Reads the file the first time; afterwards the same answer.
    void load();
    // The prefixes in order; none when the file is missing or was refused.
    const QList<QUrl>& prefixes() const { return m_prefixes; }
    // Why the file was refused, naming it (and the line, when one is to
    // blame); empty when it was not.
    const QString& problem() const { return m_problem; }
    const QString& path() const { return m_path; }

    // Where the catalogue file `fileName` lies on each mirror, in order.
    QList<QUrl> addressesOf(const QString& fileName) const;

private:
    QString m_path;
    bool m_loaded = false;
    QList<QUrl> m_prefixes;
    QString m_problem;
};
