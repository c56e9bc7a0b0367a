// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/RawHttpServer.h"

#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

// Collects what arrives on each connection until a blank line ends the request head, records that
// head, and answers with the bytes routed for its path, or with an empty 404. The connection is
// then closed, reset or left open. The constructor starts listening on a port the system picks,
// which url() puts into its addresses, so routes can be added at any time before the request that
// needs them.
RawHttpServer::RawHttpServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        }
    });
    m_server.listen(QHostAddress::LocalHost, 0);
}

void RawHttpServer::routeThenReset(const QByteArray& path, const QByteArray& bytes)
{
    route(path, bytes);
    m_resets.insert(path);
}

QUrl RawHttpServer::url(const QByteArray& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QString::fromLatin1(path)));
}

void RawHttpServer::onReadyRead(QTcpSocket* socket)
{
    QByteArray& received = m_received[socket];
    received += socket->readAll();
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    heads.append(received.left(end));
    const QByteArray path = received.split(' ').value(1);
    // Emptied so that the next request on a connection kept open starts with a fresh head. Bytes
    // that came after the blank line in the same read go too.
    received.clear();
    socket->write(m_routes.value(path, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
    if (m_resets.contains(path)) {
        // abort() below discards whatever Qt still holds unsent, so the answer is pushed to the
        // system first, for a second at most.
        socket->waitForBytesWritten(1000);
        // Once the client has read what was sent: a zero linger time makes
        // the close a reset.
        QTimer::singleShot(100, socket, [socket] {
            const linger now{1, 0};
            ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
            socket->abort();
        });
        return;
    }
    if (!keepOpen)
        socket->disconnectFromHost();
}
