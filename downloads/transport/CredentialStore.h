// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>
#include <QUrl>

#include <optional>

// A user name and password the user gave for one proxy or one site.
struct Credentials
{
    QString user;
    QString password;
    // The user was told that this site would get the password in the clear
    // (Basic over plain http) and signed in all the same.
    bool clearTextAgreed = false;
};

// What the user gave this run, in memory only: a proxy's by its host:port, a
// site's by its origin (scheme, host and port), so that nothing given for one
// ever goes to another. Nothing here is written, logged or put in words.
class CredentialStore final
{
public:
    static QString siteKey(const QUrl& url);

    std::optional<Credentials> forProxy(const QString& hostAndPort) const;
    std::optional<Credentials> forSite(const QUrl& url) const;
    void setForProxy(const QString& hostAndPort, const Credentials& credentials);
    void setForSite(const QUrl& url, const Credentials& credentials);
    // Refused credentials are not offered again.
    void forgetProxy(const QString& hostAndPort);
    void forgetSite(const QUrl& url);

private:
    QHash<QString, Credentials> m_proxies;
    QHash<QString, Credentials> m_sites;
};
