// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The proxy a request goes through, as the user has set it up: the
// environment's http_proxy, https_proxy, all_proxy and no_proxy, read by the
// rules libcurl's own programs follow, or, when none of them is set, the
// desktop's proxy settings as libproxy reports them (nothing when it is not
// installed).
struct ProxyChoice
{
    QString address; // for libcurl: scheme://host:port, credentials apart; empty: go direct
    QString user;    // empty: none
    QString password;
    QString name; // host:port, for messages; never the credentials

    // The desktop's choice for an address; by default libproxy's.
    using DesktopLookup = std::function<ProxyChoice(const QUrl&)>;
    // Blocks while the desktop is asked (see ProxyLookup for the event loop).
    static ProxyChoice forUrl(const QUrl& url, const QProcessEnvironment& environment,
                              const DesktopLookup& desktop = {});
    // The environment's choice; none when it leaves the choice to the desktop.
    static std::optional<ProxyChoice> fromEnvironment(const QUrl& url, const QProcessEnvironment& environment);
    // libproxy's answer for url; it may take as long as a PAC script and a
    // lookup on the network take, so never on the event loop's thread.
    static ProxyChoice fromDesktop(const QUrl& url);
    // The first proxy of libproxy's answer ("direct://", "http://host:port",
    // "socks5://user:secret@host:port", ...) that libcurl can use, best first;
    // a direct:// before any of them means none.
    static ProxyChoice fromDesktopAnswer(const QStringList& proxies);
    // Whether a no_proxy list (comma- or space-separated names, domains,
    // addresses and address/bits ranges, or "*") leaves `host` direct.
    static bool bypasses(const QString& host, const QString& noProxy);
};
