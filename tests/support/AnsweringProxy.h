// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

// A proxy on 127.0.0.1 that answers every request itself, as one with a
// cache would, refuses every tunnel (CONNECT) with 403, and keeps the request
// lines it was sent. Either answer can be another; the connection closes
// after it.
class AnsweringProxy final : public QObject
{
    Q_DISABLE_COPY_MOVE(AnsweringProxy)

public:
    AnsweringProxy();

    quint16 port() const { return m_server.serverPort(); }
    QList<QByteArray> requestLines;
    QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nvia proxy";
    QByteArray tunnelAnswer = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";

private:
    QTcpServer m_server;
    QByteArray m_received;
};
