// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

#include <memory>

class QSslCertificate;
class QSslKey;
class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 for download tests, plain or over TLS.
// Each path has a canned response, or a sequence of them, one per request in
// turn (the last repeats); a response can stop part-way, either holding the
// connection open (until release()) or dropping it, can answer a Range as a
// server that resumes would, can send a body a byte at a time, and can
// misbehave without end. A body is sent from the route's own bytes, whole
// or in part, never from a copy: a large one costs a benchmark the same
// whichever part of it is asked for.
class TestHttpServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TestHttpServer)

public:
    struct Response
    {
        enum class Ending {
            Complete,
            Stall,
            Drop,
            NoAnswer,
            EndlessHeaderLine, // a header line that never ends, sent in small pieces
            EndlessBody,       // a body without length that never ends
            Drip,              // the body dripBytes at a time, dripIntervalMs apart
        };

        int status = 200;
        QByteArray reason = "OK";
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool sendContentLength = true;
        qint64 declaredLength = -1; // the Content-Length to send when it is not the body's own
        bool chunked = false;       // chunked transfer coding, without a Content-Length
        Ending ending = Ending::Complete;
        qint64 cutAt = 0; // body bytes sent before a Stall or Drop
        int dripIntervalMs = 100;
        qint64 dripBytes = 1;
        // A request with "Range: bytes=N-" (and an If-Range that matches this
        // response's ETag or Last-Modified, when it has one) gets 206 and the
        // rest from N; cutAt then counts from N.
        bool honourRange = false;
        QByteArray contentRange; // sent as it is, when not empty
        // Once this response is on its way, the server takes no more
        // connections: to a client, its host has gone down, and a retry is
        // refused. The connection that carries it goes on to its ending.
        bool thenStopListening = false;

        void addHeader(const QByteArray& name, const QByteArray& value) { headers.append(qMakePair(name, value)); }
    };

    explicit TestHttpServer(QObject* parent = nullptr);
    ~TestHttpServer() override;

    bool listen();
    // Listens for TLS with this certificate; url() then gives https addresses.
    bool listenSecure(const QSslCertificate& certificate, const QSslKey& key);
    QUrl url(const QByteArray& path) const;
    void route(const QByteArray& path, const Response& response);
    // The n-th request of path gets the n-th response; the last one repeats.
    void routeSequence(const QByteArray& path, const QList<Response>& responses);
    int requestCount(const QByteArray& path) const { return m_requests.value(path); }
    // The heads of the requests of path, in order.
    QList<QByteArray> requestHeads(const QByteArray& path) const { return m_heads.value(path); }
    // The body bytes written for path, over all its requests.
    qint64 bodyBytesSent(const QByteArray& path) const { return m_bodyBytes.value(path); }
    // Connections of path the client has not closed.
    int openConnections(const QByteArray& path) const;
    // Sends the rest of every stalled response on path and closes it.
    void release(const QByteArray& path);

    static Response file(const QByteArray& body, const QByteArray& contentType = "application/octet-stream");

private:
    struct Connection
    {
        QPointer<QTcpSocket> socket;
        QByteArray received;
        QByteArray path;
        Response response; // as answered, for release()
        // The route's body, whose bytes the response's body may only point
        // into: nothing of it is copied to answer, however large it is.
        QByteArray heldBody;
        bool answered = false;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(Connection& connection);
    void sendEndlessly(QTcpSocket* socket, const QByteArray& path, const QByteArray& piece, int intervalMs);
    void drip(QTcpSocket* socket, const QByteArray& path, const QByteArray& bytes, int intervalMs, qint64 pieceBytes);

    std::unique_ptr<QTcpServer> m_server;
    QHash<QByteArray, QList<Response>> m_routes;
    QHash<QByteArray, int> m_requests;
    QHash<QByteArray, QList<QByteArray>> m_heads;
    QHash<QByteArray, qint64> m_bodyBytes;
    QList<Connection> m_connections;
};

// Answers and readings the download tests share.
namespace testHttp {

// The whole body as a file that honours a Range, with etag as its validator
// (none when empty).
TestHttpServer::Response resumable(const QByteArray& body, const QByteArray& etag = "\"v1\"");
// r, with its connection dropped after `at` bytes of its body.
TestHttpServer::Response droppedAt(TestHttpServer::Response r, qint64 at);
// A short text page with that status and reason.
TestHttpServer::Response statusPage(int code, const QByteArray& reason);
// The value of a request head's field, trimmed; empty when it has none.
QByteArray fieldOf(const QByteArray& head, const QByteArray& name);
inline QByteArray rangeOf(const QByteArray& head)
{
    return fieldOf(head, "Range");
}

} // namespace testHttp
