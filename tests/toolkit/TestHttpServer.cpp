#include "TestHttpServer.h"

#include <QHostAddress>
#include <QTcpSocket>

TestHttpServer::TestHttpServer(QObject* parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TestHttpServer::onNewConnection);
}

TestHttpServer::~TestHttpServer()
{
    for (Connection& connection : m_connections) {
        if (connection.socket)
            connection.socket->abort();
    }
}

bool TestHttpServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl TestHttpServer::url(const QByteArray& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QString::fromLatin1(path)));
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
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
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
    const Response& response = m_routes.contains(connection.path) ? m_routes[connection.path] : notFound;
    if (response.ending == Response::Ending::NoAnswer)
        return;

    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    if (response.sendContentLength)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";

    QTcpSocket* socket = connection.socket;
    socket->write(head);
    switch (response.ending) {
    case Response::Ending::Complete:
        socket->write(response.body);
        socket->disconnectFromHost();
        break;
    case Response::Ending::Stall:
        socket->write(response.body.left(response.cutAt));
        break;
    case Response::Ending::Drop:
        socket->write(response.body.left(response.cutAt));
        socket->disconnectFromHost();
        break;
    case Response::Ending::NoAnswer:
        break;
    }
}

void TestHttpServer::release(const QByteArray& path)
{
    const Response& response = m_routes[path];
    for (Connection& connection : m_connections) {
        if (connection.path != path || !connection.socket || connection.socket->state() != QAbstractSocket::ConnectedState)
            continue;
        connection.socket->write(response.body.mid(response.cutAt));
        connection.socket->disconnectFromHost();
    }
}
