// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/verification/CatalogueMirrors.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

// Quoted for a message, shortened so a hostile line cannot flood it.
QString quoted(const QString& text)
{
    constexpr qsizetype kShown = 80;
    return u'"' + (text.size() > kShown ? text.left(kShown) + QStringLiteral("…") : text) + u'"';
}

// Why a line is not a mirror's prefix, or an empty text when it is one.
QString readPrefix(const QString& line, QUrl* prefix)
{
    for (const QChar c : line)
        if (c.category() == QChar::Other_Control || c.isSpace() || c == u'\\')
            return QStringLiteral("the address %1 holds a space, a control character or a backslash").arg(quoted(line));
    const QUrl url(line, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") || url.host().isEmpty())
        return QStringLiteral("%1 is not an http or https address").arg(quoted(line));
    // A name and password would be sent to whatever the mirror redirects to;
    // a query or fragment would not survive a file name added after it.
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return QStringLiteral("the address %1 holds a user name, a query or a fragment").arg(quoted(line));
    if (!url.path().endsWith(u'/'))
        return QStringLiteral("the address %1 does not end with a slash").arg(quoted(line));
    *prefix = url;
    return {};
}

} // namespace

CatalogueMirrors::CatalogueMirrors(QString path)
    : m_path(std::move(path))
{
}

std::optional<QList<QUrl>> CatalogueMirrors::fromText(const QByteArray& text, const QString& path, QString* error)
{
    if (text.size() > kMaxFileSize) {
        *error =
            QStringLiteral("%1 is larger than %2 bytes, too large for a mirrors file.").arg(path).arg(kMaxFileSize);
        return std::nullopt;
    }
    QList<QUrl> prefixes;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const auto fail = [&](const QString& problem) {
            *error = QStringLiteral("%1, line %2: %3.").arg(path).arg(index + 1).arg(problem);
            return std::nullopt;
        };
        QByteArray bytes = lines[index];
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        if (bytes.size() > kMaxLineLength)
            return fail(QStringLiteral("the line is longer than %1 bytes").arg(kMaxLineLength));
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = decoder(bytes);
        if (decoder.hasError())
            return fail(QStringLiteral("the line is not valid UTF-8"));
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        QUrl prefix;
        const QString problem = readPrefix(trimmed, &prefix);
        if (!problem.isEmpty())
            return fail(problem);
        if (prefixes.contains(prefix))
            return fail(QStringLiteral("%1 is listed twice").arg(quoted(trimmed)));
        if (prefixes.size() == kMaxMirrors)
            return fail(QStringLiteral("more than %1 mirrors").arg(kMaxMirrors));
        prefixes.append(prefix);
    }
    return prefixes;
}

void CatalogueMirrors::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    const QFileInfo info(m_path);
    // Only a name that is not there at all means "no mirrors"; a dangling
    // link or a folder in its place is a file that cannot be read.
    if (!info.isSymLink() && !info.exists())
        return;
    // A pipe or a device would never end.
    if (info.exists() && !info.isFile()) {
        m_problem = QStringLiteral("%1 is not a plain file.").arg(m_path);
        return;
    }
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_problem = QStringLiteral("%1 cannot be opened: %2.").arg(m_path, file.errorString());
        return;
    }
    const QByteArray text = file.read(kMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError) {
        m_problem = QStringLiteral("%1 cannot be read: %2.").arg(m_path, file.errorString());
        return;
    }
    if (const std::optional<QList<QUrl>> prefixes = fromText(text, m_path, &m_problem))
        m_prefixes = *prefixes;
}

QList<QUrl> CatalogueMirrors::addressesOf(const QString& fileName) const
{
    QList<QUrl> addresses;
    for (const QUrl& prefix : m_prefixes) {
        // The name is added as the catalogue's prefix has it added: as
        // written, each part of its path kept apart.
        const QUrl address(prefix.toString(QUrl::FullyEncoded) + fileName, QUrl::TolerantMode);
        // A name that would end the path (a "?" or "#" in it) is not asked for.
        if (address.isValid() && address.host() == prefix.host() && !address.hasQuery() && !address.hasFragment())
            addresses.append(address);
    }
    return addresses;
}
