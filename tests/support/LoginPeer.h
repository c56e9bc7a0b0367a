// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

// A proxy or a server on 127.0.0.1 that wants a login: each request without
// the right Basic or Digest answer (user and password below) gets a 407 or
// 401 challenge; one with it gets the next of `answers`. It keeps every request's head,
// and closes the connection after each answer. A proxy answers requests
// itself and refuses tunnels (CONNECT) until it is given a login, then
// answers them too, with `answer`.
class LoginPeer final : public QObject
{
    Q_DISABLE_COPY_MOVE(LoginPeer)

public:
    enum class Role { Proxy, Server };
    enum class Scheme { Basic, Digest };

    LoginPeer(Role role, Scheme scheme);

    quint16 port() const { return m_server.serverPort(); }
    QByteArray user = "alice";
    QByteArray password = "s3cret-Pw";
    QByteArray realm = "corp";
    // The n-th request let through gets the n-th answer; the last repeats.
    QList<QByteArray> answers{
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 7\r\n\r\npayload"};
    // This many requests are let through without a login first.
    int freeRequests = 0;
    // Every request's head, in order.
    QList<QByteArray> heads;
    // How many of them carried the right login.
    int admitted = 0;

private:
    bool admits(const QByteArray& head) const;
    bool digestMatches(const QByteArray& credentials, const QByteArray& method) const;
    QByteArray challenge() const;

    Role m_role;
    Scheme m_scheme;
    QTcpServer m_server;
    int m_letThrough = 0;
};
