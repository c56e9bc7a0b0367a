// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/transport/CredentialStore.h"

// Looks up, replaces and drops logins in two hash maps, where setting, finding and forgetting must
// all build the key the same way or an entry is missed.
QString CredentialStore::siteKey(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == u"https" ? 443 : 80);
    return scheme + QStringLiteral("://") + url.host(QUrl::FullyEncoded).toLower() + u':' + QString::number(port);
}

std::optional<Credentials> CredentialStore::forProxy(const QString& hostAndPort) const
{
    // Only case is evened out here: a proxy named without its port is a different key.
    const auto found = m_proxies.constFind(hostAndPort.toLower());
    return found != m_proxies.constEnd() ? std::optional(*found) : std::nullopt;
}

std::optional<Credentials> CredentialStore::forSite(const QUrl& url) const
{
    const auto found = m_sites.constFind(siteKey(url));
    // The caller gets a copy, which a later forgetSite() leaves untouched.
    return found != m_sites.constEnd() ? std::optional(*found) : std::nullopt;
}

void CredentialStore::setForProxy(const QString& hostAndPort, const Credentials& credentials)
{
    m_proxies.insert(hostAndPort.toLower(), credentials);
}

void CredentialStore::setForSite(const QUrl& url, const Credentials& credentials)
{
    // Replaces whatever login the same origin had.
    m_sites.insert(siteKey(url), credentials);
}

void CredentialStore::forgetProxy(const QString& hostAndPort)
{
    m_proxies.remove(hostAndPort.toLower());
}

void CredentialStore::forgetSite(const QUrl& url)
{
    m_sites.remove(siteKey(url));
}
