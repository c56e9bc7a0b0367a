// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

// A proxy on 127.0.0.1 that answers every request itself, as one with a
// cache would, refuses every tunnel (CONNECT) with 403, and keeps the request
// lines it was sent.
class AnsweringProxy final : public QObject
{
    Q_DISABLE_COPY_MOVE(AnsweringProxy)

public:
    AnsweringProxy();

    quint16 port() const { return m_server.serverPort(); }
    QList<QByteArray> requestLines;

private:
    QTcpServer m_server;
    QByteArray m_received;
};
