// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The parts of a Content-Disposition header a download needs, read strictly by
// its grammar (RFC 6266, filename* values as RFC 8187 has them). A header that
// breaks the grammar anywhere counts as no header at all: every parser recovers
// from an error its own way, so a broken header can name one file here and
// another to a browser or a filter that checked it.
class ContentDisposition final
{
public:
    static ContentDisposition parse(const QByteArray& header);

    // A header was given but does not follow the grammar, or repeats a
    // parameter; all the other answers are then those of a missing header.
    bool isMalformed() const { return m_malformed; }
    // Any type but "inline" is a download: RFC 6266 asks that a type the
    // recipient does not know be taken as "attachment".
    bool isAttachment() const { return m_attachment; }
    // The name from filename*, decoded from its charset (UTF-8 or ISO-8859-1);
    // none when the charset is another or the bytes are not valid in it.
    std::optional<QString> extendedFileName() const { return m_extendedFileName; }
    // The name from filename, as UTF-8 when it is valid UTF-8, else ISO-8859-1.
    std::optional<QString> fileName() const { return m_fileName; }

private:
    bool m_malformed = false;
    bool m_attachment = false;
    std::optional<QString> m_extendedFileName;
    std::optional<QString> m_fileName;
};
