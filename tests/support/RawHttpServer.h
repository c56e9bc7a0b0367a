// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// Answers each path with bytes given as they are, so a test can send any head
// at all; the connection closes after them unless keepOpen. Listens on
// 127.0.0.1 only, and keeps the head of every request it was sent.
class RawHttpServer final : public QObject
{
    Q_DISABLE_COPY_MOVE(RawHttpServer)

public:
    RawHttpServer();

    void route(const QByteArray& path, const QByteArray& bytes) { m_routes.insert(path, bytes); }
    // Sends the bytes, then resets the connection instead of closing it.
    void routeThenReset(const QByteArray& path, const QByteArray& bytes);
    QUrl url(const QByteArray& path) const;

    QList<QByteArray> heads;
    bool keepOpen = false;

private:
    void onReadyRead(QTcpSocket* socket);

    QTcpServer m_server;
    QHash<QByteArray, QByteArray> m_routes;
    QHash<QTcpSocket*, QByteArray> m_received;
    QSet<QByteArray> m_resets;
};
