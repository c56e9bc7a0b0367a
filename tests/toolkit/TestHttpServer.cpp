/*
 * Serves canned HTTP responses on a loopback port, one response per connection. A new connection
 * is recorded, its bytes are gathered until the blank line that ends a request head, and the path
 * then picks the response to write. A response can stop part-way, and release() later writes the
 * remainder to connections on that path that are still open. Socket signals drive the work, so the
 * server's thread must keep its event loop turning while a test waits. A route has to be set
 * before its request arrives, or the client gets a 404.
 */
#include "TestHttpServer.h"

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>

namespace {

// Chunks small enough that a cut part-way falls inside the coding, not only
// between whole bodies.
constexpr qsizetype kChunkBytes = 4096;

// 10000 bytes become chunks of 4096, 4096 and 1808, headed "1000", "1000" and "710" in
// hexadecimal. Empty data gives no chunk at all, since one of size zero would end the body early.
QByteArray chunksOf(const QByteArray& data)
{
    QByteArray coded;
    for (qsizetype at = 0; at < data.size(); at += kChunkBytes) {
        const QByteArray chunk = data.mid(at, kChunkBytes);
        coded += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    return coded;
}

// Kept apart from chunksOf() so that a body cut short stays visibly unfinished to the client.
const QByteArray lastChunk = "0\r\n\r\n";

} // namespace

TestHttpServer::TestHttpServer(QObject* parent)
    : QObject(parent)
{
}

TestHttpServer::~TestHttpServer()
{
    // The sockets are children of this object and would outlive the list, so they are closed here.
    // The pointer is null for a socket already deleted.
    for (Connection& connection : m_connections) {
        if (connection.socket)
            connection.socket->abort();
    }
}

bool TestHttpServer::listen()
{
    m_server = std::make_unique<QTcpServer>();
    connect(m_server.get(), &QTcpServer::newConnection, this, &TestHttpServer::onNewConnection);
    // Port 0 lets the system pick a free port, which url() then reports.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

bool TestHttpServer::listenSecure(const QSslCertificate& certificate, const QSslKey& key)
{
    auto server = std::make_unique<QSslServer>();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    // This concerns the server's end only: it asks the client for no certificate, and the client's
    // own check is unaffected.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(configuration);
    // A connection is handed out only once its handshake is done.
    connect(server.get(), &QSslServer::pendingConnectionAvailable, this, &TestHttpServer::onNewConnection);
    m_server = std::move(server);
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl TestHttpServer::url(const QByteArray& path) const
{
    // The listener's type decides the scheme, so no separate flag can disagree with it.
    const bool secure = qobject_cast<const QSslServer*>(m_server.get()) != nullptr;
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(secure ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(m_server ? m_server->serverPort() : 0)
                    .arg(QString::fromLatin1(path)));
}

void TestHttpServer::route(const QByteArray& path, const Response& response)
{
    m_routes.insert(path, response);
}

TestHttpServer::Response TestHttpServer::file(const QByteArray& body, const QByteArray& contentType)
{
    Response response;
    response.body = body;
    response.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    return response;
}

void TestHttpServer::onNewConnection()
{
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // A pending socket belongs to the listener at first and would be deleted along with it.
        socket->setParent(this);
        m_connections.append(Connection{socket, {}, {}, false});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    }
}

void TestHttpServer::onReadyRead(QTcpSocket* socket)
{
    for (Connection& connection : m_connections) {
        if (connection.socket != socket || connection.answered)
            continue;
        // A request head may arrive in pieces, so the bytes add up over several calls.
        connection.received += socket->readAll();
        if (!connection.received.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = connection.received.left(connection.received.indexOf("\r\n")).split(' ');
        connection.path = requestLine.size() >= 2 ? requestLine.at(1) : QByteArray("/");
        connection.answered = true;
        m_requests[connection.path] += 1;
        answer(connection);
        return;
    }
}

void TestHttpServer::answer(Connection& connection)
{
    static const Response notFound = [] {
        Response r;
        r.status = 404;
        r.reason = "Not Found";
        r.body = "no such path";
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/plain")));
        return r;
    }();
    // Asking contains() first matters: operator[] alone would add an empty 200 response for an
    // unknown path.
    const Response& response = m_routes.contains(connection.path) ? m_routes[connection.path] : notFound;
    if (response.ending == Response::Ending::NoAnswer)
        return;

    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    if (response.chunked) {
        head += "Transfer-Encoding: chunked\r\n";
    } else if (response.sendContentLength) {
        // A stalled or dropped response still declares its full length, which is how the client
        // knows that bytes are missing.
        const qint64 length = response.declaredLength >= 0 ? response.declaredLength : response.body.size();
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";

    const auto coded = [&response](const QByteArray& part) { return response.chunked ? chunksOf(part) : part; };
    QTcpSocket* socket = connection.socket;
    socket->write(head);
    switch (response.ending) {
    case Response::Ending::Complete:
        socket->write(coded(response.body));
        if (response.chunked)
            socket->write(lastChunk);
        socket->disconnectFromHost();
        break;
    case Response::Ending::Stall:
        // With cutAt 5000 and chunked coding this sends chunks of 4096 and 904 bytes, without the
        // last chunk, and leaves the connection open.
        socket->write(coded(response.body.left(response.cutAt)));
        break;
    case Response::Ending::Drop:
        socket->write(coded(response.body.left(response.cutAt)));
        socket->disconnectFromHost();
        break;
    case Response::Ending::NoAnswer:
        break;
    }
}

void TestHttpServer::release(const QByteArray& path)
{
    // The remainder comes from the route as it is now, so it must not change between the stall and
    // this call.
    const Response& response = m_routes[path];
    for (Connection& connection : m_connections) {
        if (connection.path != path || !connection.socket || connection.socket->state() != QAbstractSocket::ConnectedState)
            continue;
        if (response.chunked)
            connection.socket->write(chunksOf(response.body.mid(response.cutAt)) + lastChunk);
        else
            connection.socket->write(response.body.mid(response.cutAt));
        connection.socket->disconnectFromHost();
    }
}
