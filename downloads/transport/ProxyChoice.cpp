// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/transport/ProxyChoice.h"

#include <QHostAddress>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QRegularExpression>

namespace {

const QStringList kProxyVariables{QStringLiteral("http_proxy"), QStringLiteral("https_proxy"),
                                  QStringLiteral("HTTPS_PROXY"), QStringLiteral("all_proxy"),
                                  QStringLiteral("ALL_PROXY")};

QString firstSet(const QProcessEnvironment& environment, const QStringList& names)
{
    for (const QString& name : names) {
        const QString value = environment.value(name).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

ProxyChoice proxyAt(const QString& scheme, QString host, int port, const QString& user, const QString& password)
{
    if (host.contains(u':'))
        host = u'[' + host + u']';
    ProxyChoice choice;
    choice.name = QStringLiteral("%1:%2").arg(host).arg(port);
    choice.address = QStringLiteral("%1://%2").arg(scheme, choice.name);
    choice.user = user;
    choice.password = password;
    return choice;
}

// A proxy given as the environment gives it: "host:port", "http://host",
// "socks5h://user:secret@host:1080/".
ProxyChoice fromAddress(const QString& value)
{
    const QUrl url(value.contains(QStringLiteral("://")) ? value : QStringLiteral("http://") + value);
    if (!url.isValid() || url.host().isEmpty())
        return ProxyChoice();
    const QString scheme = url.scheme().toLower();
    // libcurl's default port for a proxy named without one.
    return proxyAt(scheme, url.host(QUrl::FullyEncoded), url.port(scheme == u"https" ? 443 : 1080),
                   url.userName(QUrl::FullyDecoded), url.password(QUrl::FullyDecoded));
}

ProxyChoice fromDesktop(const QUrl& url)
{
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    for (const QNetworkProxy& proxy : proxies) {
        if (proxy.type() == QNetworkProxy::NoProxy)
            return ProxyChoice();
        if (proxy.hostName().isEmpty())
            continue;
        if (proxy.type() == QNetworkProxy::HttpProxy)
            return proxyAt(QStringLiteral("http"), proxy.hostName(), proxy.port(), proxy.user(), proxy.password());
        if (proxy.type() == QNetworkProxy::Socks5Proxy)
            return proxyAt(QStringLiteral("socks5h"), proxy.hostName(), proxy.port(), proxy.user(), proxy.password());
    }
    return ProxyChoice();
}

bool inRange(const QHostAddress& address, const QString& entry)
{
    const qsizetype slash = entry.indexOf(u'/');
    if (slash < 0)
        return QHostAddress(entry) == address;
    const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(entry);
    return subnet.second >= 0 && address.isInSubnet(subnet);
}

} // namespace

bool ProxyChoice::bypasses(const QString& rawHost, const QString& noProxy)
{
    QString host = rawHost.toLower();
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    if (host.endsWith(u'.'))
        host.chop(1);
    QHostAddress address;
    const bool numeric = address.setAddress(host);

    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    const QStringList entries = noProxy.split(separators, Qt::SkipEmptyParts);
    if (entries.size() == 1 && entries.first() == u"*")
        return true;
    for (QString entry : entries) {
        entry = entry.toLower();
        if (entry.startsWith(u'[')) {
            const qsizetype close = entry.indexOf(u']');
            entry = entry.mid(1, close - 1) + (close >= 0 ? entry.mid(close + 1) : QString());
        }
        if (numeric) {
            if (inRange(address, entry))
                return true;
            continue;
        }
        if (entry.startsWith(u'.'))
            entry.remove(0, 1);
        if (entry.endsWith(u'.'))
            entry.chop(1);
        if (entry.isEmpty())
            continue;
        if (host == entry || host.endsWith(u'.' + entry))
            return true;
    }
    return false;
}

ProxyChoice ProxyChoice::forUrl(const QUrl& url, const QProcessEnvironment& environment, const DesktopLookup& desktop)
{
    const QString noProxy = firstSet(environment, {QStringLiteral("no_proxy"), QStringLiteral("NO_PROXY")});
    if (bypasses(url.host(QUrl::FullyEncoded), noProxy))
        return ProxyChoice();
    if (firstSet(environment, kProxyVariables).isEmpty())
        return desktop ? desktop(url) : fromDesktop(url);
    // HTTP_PROXY in capitals is not read: a web server's CGI programs get the
    // client's "Proxy:" header under that name.
    const QString scheme = url.scheme().toLower();
    const QStringList names = scheme == u"https"
                                  ? QStringList{QStringLiteral("https_proxy"), QStringLiteral("HTTPS_PROXY")}
                                  : QStringList{QStringLiteral("http_proxy")};
    QString value = firstSet(environment, names);
    if (value.isEmpty())
        value = firstSet(environment, {QStringLiteral("all_proxy"), QStringLiteral("ALL_PROXY")});
    return value.isEmpty() ? ProxyChoice() : fromAddress(value);
}
