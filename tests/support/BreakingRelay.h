// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QObject>
#include <QTcpServer>

// Passes connections on 127.0.0.1 through to a server on another local port,
// and breaks the ones it is told to as soon as their first bytes arrive (a
// TLS client's hello): with a reset, or with a plain close. Counts the
// connections it was offered.
class BreakingRelay final : public QObject
{
    Q_DISABLE_COPY_MOVE(BreakingRelay)

public:
    enum class Break { Reset, Close };

    explicit BreakingRelay(quint16 serverPort);

    // number counts from 1, the first connection.
    void breakConnection(int number, Break how) { m_breaks.insert(number, how); }
    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }

private:
    void onNewConnection();

    quint16 m_serverPort;
    QTcpServer m_server;
    QHash<int, Break> m_breaks;
    int m_connections = 0;
};
