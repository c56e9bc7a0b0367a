// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/transport/NavigationAddress.h"

#include <QRegularExpression>

namespace {

bool isWebScheme(const QString& scheme)
{
    return scheme == u"http" || scheme == u"https";
}

// Schemes that happen to look like "host:port" ("javascript:1") must never be
// taken for a host.
bool isKnownOtherScheme(const QString& scheme)
{
    static const QStringList schemes = {
        QStringLiteral("about"), QStringLiteral("blob"), QStringLiteral("data"),       QStringLiteral("file"),
        QStringLiteral("ftp"),   QStringLiteral("ftps"), QStringLiteral("javascript"), QStringLiteral("mailto"),
        QStringLiteral("news"),  QStringLiteral("tel"),  QStringLiteral("vbscript"),   QStringLiteral("view-source"),
        QStringLiteral("ws"),    QStringLiteral("wss"),
    };
    return schemes.contains(scheme);
}

} // namespace

std::optional<QUrl> navigationUrl(const QString& address)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return std::nullopt;

    static const QRegularExpression schemePrefix(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):(.*)$"),
                                                 QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression portThenPath(QStringLiteral("^[0-9]+([/?#].*)?$"),
                                                 QRegularExpression::DotMatchesEverythingOption);

    QString candidate;
    const QRegularExpressionMatch match = schemePrefix.match(text);
    const QString scheme = match.hasMatch() ? match.captured(1).toLower() : QString();
    if (match.hasMatch() && isWebScheme(scheme)) {
        candidate = text;
    } else if (match.hasMatch() && !isKnownOtherScheme(scheme) && portThenPath.match(match.captured(2)).hasMatch()) {
        candidate = QStringLiteral("http://") + text;
    } else if (match.hasMatch()) {
        return std::nullopt;
    } else if (text.startsWith(u'/') || text.startsWith(u'\\') || text.startsWith(u'.') || text.startsWith(u'~')) {
        return std::nullopt;
    } else {
        candidate = QStringLiteral("http://") + text;
    }

    const QUrl url(candidate, QUrl::TolerantMode);
    if (!url.isValid() || !isWebScheme(url.scheme()) || url.host().isEmpty())
        return std::nullopt;
    return url;
}
