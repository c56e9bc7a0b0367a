// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// What the pins file says about one file of the catalogue: the only bytes
// that may be saved under its name, and the OpenPGP primary keys allowed to
// sign them.
struct ReleasePin
{
    QString fileName; // as the catalogue's third item writes it
    qint64 size = 0;
    QByteArray sha256;        // 64 lower-case hexadecimal digits
    QStringList fingerprints; // 40 upper-case hexadecimal digits each
};

// The pins file beside the catalogue (Pimbro.pins) and the keys folder beside
// it. A line pins one file:
//
//     hello/hello-2.10.tar.gz 725946 31e0…516b 8ED396E37E38D471A00530D3A9553245FDE9B739
//
// name, size in bytes, SHA-256, and allowed primary-key fingerprints joined by
// commas, separated by spaces or tabs. Blank lines and lines starting with #
// are skipped. The file is read as hostile: anything else is refused with a
// message naming the file and the line.
class ReleasePins
{
public:
    static constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;
    static constexpr qsizetype kMaxLineLength = 4096;
    static constexpr qsizetype kMaxFingerprints = 32;
    static constexpr QStringView kFileName = u"Pimbro.pins";
    static constexpr QStringView kKeysFolder = u"keys";

    // Pins nothing: every file is unpinned.
    ReleasePins() = default;

    // Reads a pins file; its keys folder is the folder "keys" beside it. On
    // failure returns nothing and sets *error to a message naming the file
    // (and the line, when one is to blame).
    static std::optional<ReleasePins> load(const QString& path, QString* error);
    // The same rules for text already read; `path` names it in messages and
    // places the keys folder.
    static std::optional<ReleasePins> fromText(const QByteArray& text, const QString& path, QString* error);

    std::optional<ReleasePin> find(const QString& fileName) const;
    // The pinned names whose last part is `name`, in sorted order: the pins
    // a file known only by its own name may be.
    QStringList namesEndingIn(const QString& name) const;
    // The armored keys of a pinned file: keys/<package>.asc, where <package>
    // is the first folder of its name, or the whole name when it has none.
    QString keysFile(const QString& fileName) const;
    qsizetype count() const { return m_pins.size(); }

private:
    QHash<QString, ReleasePin> m_pins;
    QString m_keysFolder;
};
