// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The rules the small list files beside the catalogue (its pins, its
// mirrors) are read by, as hostile text: a size limit, a length limit a
// line, UTF-8, and every problem named with its line.
namespace lineFile {

// Quoted for a message, shortened so a hostile line cannot flood it.
QString quoted(const QString& text);

// Hands `entry` each line that is neither blank nor a `#` comment, trimmed;
// `entry` returns why the line is refused, or an empty text. The first
// problem comes back as "PATH, line N: problem."; an empty text when none.
// `kind` names the file in the size refusal ("pins", "mirrors").
QString forEachEntry(const QByteArray& text, const QString& path, const QString& kind, qsizetype maxFileSize,
                     qsizetype maxLineLength, const std::function<QString(const QString& line)>& entry);

} // namespace lineFile
