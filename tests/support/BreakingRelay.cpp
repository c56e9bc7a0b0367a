// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/BreakingRelay.h"

#include <QTcpSocket>

#include <sys/socket.h>

// Pairs each accepted client with a socket of its own to the server and copies bytes both ways
// from the event loop. A client whose number is marked gets no server socket and is dropped when
// its first bytes arrive. The mark is looked up as the connection is taken up, so it must be set
// before that.
BreakingRelay::BreakingRelay(quint16 serverPort)
    : m_serverPort(serverPort)
{
    connect(&m_server, &QTcpServer::newConnection, this, &BreakingRelay::onNewConnection);
    m_server.listen(QHostAddress::LocalHost, 0);
}

void BreakingRelay::onNewConnection()
{
    while (QTcpSocket* client = m_server.nextPendingConnection()) {
        client->setParent(this);
        // The count goes up before the lookup and for broken connections too: with only 2 marked,
        // connections 1 and 3 are relayed.
        const auto broken = m_breaks.constFind(++m_connections);
        if (broken != m_breaks.constEnd()) {
            const Break how = *broken;
            connect(client, &QTcpSocket::readyRead, client, [client, how] {
                client->readAll();
                if (how == Break::Reset) {
                    // A zero linger time makes the close a reset.
                    const linger now{1, 0};
                    ::setsockopt(int(client->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
                    client->abort();
                } else {
                    client->disconnectFromHost();
                }
            });
            continue;
        }
        // What the client sends before the server is reached waits in the
        // server socket's write buffer.
        auto* server = new QTcpSocket(client);
        connect(client, &QTcpSocket::readyRead, server, [client, server] { server->write(client->readAll()); });
        connect(server, &QTcpSocket::readyRead, client, [client, server] { client->write(server->readAll()); });
        // When one side closes, the other closes too, once the bytes queued for it are written.
        connect(client, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
        connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        server->connectToHost(QHostAddress::LocalHost, m_serverPort);
    }
}
