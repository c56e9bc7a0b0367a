// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/AnsweringProxy.h"

#include <QTcpSocket>

// Listens on a loopback port that the system picks and, from the event loop, gathers bytes until a
// blank line ends the request head, records its first line and writes the answer that its method
// selects.
AnsweringProxy::AnsweringProxy()
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                m_received += socket->readAll();
                const qsizetype end = m_received.indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray line = m_received.left(m_received.indexOf("\r\n"));
                requestLines.append(line);
                m_received.clear();
                socket->write(line.startsWith("CONNECT ") ? tunnelAnswer : answer);
                // The close waits until the answer just queued has been written.
                socket->disconnectFromHost();
            });
        }
    });
    m_server.listen(QHostAddress::LocalHost, 0);
}
