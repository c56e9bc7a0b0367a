// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/verification/CatalogueMirrors.h"

#include "downloads/verification/LineFile.h"

#include <QFile>
#include <QFileInfo>

namespace {


// Why a line is not a mirror's prefix, or an empty text when it is one.
QString readPrefix(const QString& line, QUrl* prefix)
{
    for (const QChar c : line)
        if (c.category() == QChar::Other_Control || c.isSpace() || c == u'\\')
            return QStringLiteral("the address %1 holds a space, a control character or a backslash")
                .arg(lineFile::quoted(line));
    const QUrl url(line, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") || url.host().isEmpty())
        return QStringLiteral("%1 is not an http or https address").arg(lineFile::quoted(line));
    // A name and password would be sent to whatever the mirror redirects to;
    // a query or fragment would not survive a file name added after it.
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return QStringLiteral("the address %1 holds a user name, a query or a fragment").arg(lineFile::quoted(line));
    if (!url.path().endsWith(u'/'))
        return QStringLiteral("the address %1 does not end with a slash").arg(lineFile::quoted(line));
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
    QList<QUrl> prefixes;
    const QString problem = lineFile::forEachEntry(
        text, path, QStringLiteral("mirrors"), kMaxFileSize, kMaxLineLength, [&prefixes](const QString& line) {
            QUrl prefix;
            const QString problem = readPrefix(line, &prefix);
            if (!problem.isEmpty())
                return problem;
            if (prefixes.contains(prefix))
                return QStringLiteral("%1 is listed twice").arg(lineFile::quoted(line));
            if (prefixes.size() == kMaxMirrors)
                return QStringLiteral("more than %1 mirrors").arg(kMaxMirrors);
            prefixes.append(prefix);
            return QString();
        });
    if (!problem.isEmpty()) {
        *error = problem;
        return std::nullopt;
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
