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
// Each path has a canned response; a response can stop part-way, either
// holding the connection open (until release()) or dropping it.
class TestHttpServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TestHttpServer)

public:
    struct Response
    {
        enum class Ending { Complete, Stall, Drop, NoAnswer };

        int status = 200;
        QByteArray reason = "OK";
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool sendContentLength = true;
        qint64 declaredLength = -1; // the Content-Length to send when it is not the body's own
        bool chunked = false;       // chunked transfer coding, without a Content-Length
        Ending ending = Ending::Complete;
        qint64 cutAt = 0; // body bytes sent before a Stall or Drop

        void addHeader(const QByteArray& name, const QByteArray& value) { headers.append(qMakePair(name, value)); }
    };

    explicit TestHttpServer(QObject* parent = nullptr);
    ~TestHttpServer() override;

    bool listen();
    // Listens for TLS with this certificate; url() then gives https addresses.
    bool listenSecure(const QSslCertificate& certificate, const QSslKey& key);
    QUrl url(const QByteArray& path) const;
    void route(const QByteArray& path, const Response& response);
    int requestCount(const QByteArray& path) const { return m_requests.value(path); }
    // Sends the rest of every stalled response on path and closes it.
    void release(const QByteArray& path);

    static Response file(const QByteArray& body, const QByteArray& contentType = "application/octet-stream");

private:
    struct Connection
    {
        QPointer<QTcpSocket> socket;
        QByteArray received;
        QByteArray path;
        bool answered = false;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(Connection& connection);

    std::unique_ptr<QTcpServer> m_server;
    QHash<QByteArray, Response> m_routes;
    QHash<QByteArray, int> m_requests;
    QList<Connection> m_connections;
};
