// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/verification/LineFile.h"

#include <QList>
#include <QStringDecoder>

namespace lineFile {

QString quoted(const QString& text)
{
    // Counted in UTF-16 units, not bytes: a text of 81 units comes out as its first 80, an
    // ellipsis and the two quotes.
    constexpr qsizetype kShown = 80;
    return u'"' + (text.size() > kShown ? text.left(kShown) + QStringLiteral("…") : text) + u'"';
}

QString forEachEntry(const QByteArray& text, const QString& path, const QString& kind, qsizetype maxFileSize,
                     qsizetype maxLineLength, const std::function<QString(const QString& line)>& entry)
{
    if (text.size() > maxFileSize)
        return QStringLiteral("%1 is larger than %2 bytes, too large for a %3 file.")
            .arg(path)
            .arg(maxFileSize)
            .arg(kind);
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        // Lines count from 1, and blank and comment lines count too, so the number is the one an
        // editor shows.
        const auto refused = [&](const QString& problem) {
            return QStringLiteral("%1, line %2: %3.").arg(path).arg(index + 1).arg(problem);
        };
        QByteArray bytes = lines[index];
        // One carriage return goes before the length is measured, so a CRLF file gets the same
        // limit as an LF one.
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        if (bytes.size() > maxLineLength)
            return refused(QStringLiteral("the line is longer than %1 bytes").arg(maxLineLength));
        // A fresh stateless decoder for each line treats a sequence cut off at the line's end as
        // an error. The bytes are decoded on conversion to QString, so hasError() means something
        // only after that.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = decoder(bytes);
        if (decoder.hasError())
            return refused(QStringLiteral("the line is not valid UTF-8"));
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        const QString problem = entry(trimmed);
        if (!problem.isEmpty())
            return refused(problem);
    }
    return {};
}

} // namespace lineFile
