// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/transport/ProxyChoice.h"

#include "downloads/transport/IpAddress.h"
#include "downloads/transport/OpenedLibrary.h"

#include <QRegularExpression>

#include <cstdlib>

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

// libproxy, which reads the desktop's proxy settings (and runs its PAC
// script), opened at the first lookup: it is not needed to start, and a
// system without it has only the environment's settings.
class LibProxy final
{
public:
    static LibProxy& instance()
    {
        static LibProxy library;
        return library;
    }

    // The proxies to try for url, best first, as libproxy writes them:
    // "direct://", "http://host:port", "socks5://user:secret@host:port"...
    QStringList proxiesFor(const QUrl& url)
    {
        if (!m_factory)
            return {};
        char** proxies = m_getProxies(m_factory, url.toEncoded().constData());
        QStringList found;
        for (char** proxy = proxies; proxy && *proxy; ++proxy)
            found.append(QString::fromUtf8(*proxy));
        if (m_freeProxies) {
            m_freeProxies(proxies);
        } else if (proxies) {
            // libproxy before 0.4.16 left the freeing to the caller.
            for (char** proxy = proxies; *proxy; ++proxy)
                std::free(*proxy);
            std::free(proxies);
        }
        return found;
    }

private:
    using Factory = void*;
    LibProxy()
    {
        // Kept open for the rest of the run, with the factory it made; without
        // it, the environment's rules alone apply.
        OpenedLibrary library("proxy", 1, "libproxy1v5");
        Factory (*make)() = nullptr;
        library.resolve("px_proxy_factory_new", make);
        library.resolve("px_proxy_factory_get_proxies", m_getProxies);
        library.resolve("px_proxy_factory_free_proxies", m_freeProxies);
        if (make && m_getProxies)
            m_factory = make();
    }

    Factory m_factory = nullptr;
    char** (*m_getProxies)(Factory, const char*) = nullptr;
    void (*m_freeProxies)(char**) = nullptr;
};

} // namespace

ProxyChoice ProxyChoice::fromDesktopAnswer(const QStringList& proxies)
{
    for (const QString& proxy : proxies) {
        QUrl address(proxy);
        const QString scheme = address.scheme().toLower();
        if (scheme == u"direct")
            return ProxyChoice();
        if (address.host().isEmpty())
            continue;
        if (scheme == u"http")
            return fromAddress(proxy);
        // The proxy resolves the name, as it does for the desktop's own programs.
        if (scheme == u"socks5" || scheme == u"socks") {
            address.setScheme(QStringLiteral("socks5h"));
            return fromAddress(address.toString(QUrl::FullyEncoded));
        }
    }
    return ProxyChoice();
}

ProxyChoice ProxyChoice::fromDesktop(const QUrl& url)
{
    return fromDesktopAnswer(LibProxy::instance().proxiesFor(url));
}

namespace {

bool inRange(const IpAddress& address, const QString& entry)
{
    const qsizetype slash = entry.indexOf(u'/');
    const std::optional<IpAddress> network = IpAddress::parse(QStringView(entry).left(slash));
    if (!network)
        return false;
    if (slash < 0)
        return *network == address;
    bool isNumber = false;
    const int bits = QStringView(entry).mid(slash + 1).toInt(&isNumber);
    return isNumber && address.isInSubnet(*network, bits);
}

} // namespace

bool ProxyChoice::bypasses(const QString& rawHost, const QString& noProxy)
{
    QString host = rawHost.toLower();
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    if (host.endsWith(u'.'))
        host.chop(1);
    const std::optional<IpAddress> address = IpAddress::parse(host);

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
        if (address) {
            if (inRange(*address, entry))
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
    if (std::optional<ProxyChoice> chosen = fromEnvironment(url, environment))
        return *std::move(chosen);
    return desktop ? desktop(url) : fromDesktop(url);
}

std::optional<ProxyChoice> ProxyChoice::fromEnvironment(const QUrl& url, const QProcessEnvironment& environment)
{
    const QString noProxy = firstSet(environment, {QStringLiteral("no_proxy"), QStringLiteral("NO_PROXY")});
    if (bypasses(url.host(QUrl::FullyEncoded), noProxy))
        return ProxyChoice();
    if (firstSet(environment, kProxyVariables).isEmpty())
        return std::nullopt;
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
