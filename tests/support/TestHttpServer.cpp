// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/TestHttpServer.h"

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

// Chunks small enough that a cut part-way falls inside the coding, not only
// between whole bodies.
constexpr qsizetype kChunkBytes = 4096;

// Codes data as HTTP chunks, each a size in hex, the bytes and a line end: 5000 bytes become a
// chunk of "1000" (4096) and one of "388" (904). Empty data gives nothing. The closing chunk is
// left to the caller, so a body can also stop unfinished.
QByteArray chunksOf(const QByteArray& data)
{
    QByteArray coded;
    for (qsizetype at = 0; at < data.size(); at += kChunkBytes) {
        const QByteArray chunk = data.mid(at, kChunkBytes);
        coded += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    return coded;
}

// The chunk of size zero tells the client that the body is complete; without it the body counts as
// cut short.
const QByteArray lastChunk = "0\r\n\r\n";

} // namespace

TestHttpServer::TestHttpServer(QObject* parent)
    : QObject(parent)
{
}

TestHttpServer::~TestHttpServer()
{
    for (Connection& connection : m_connections) {
        // Drops the connection at once, with any bytes still waiting to be written.
        if (connection.socket)
            connection.socket->abort();
    }
}

bool TestHttpServer::listen()
{
    // Port 0 lets the system pick a free port, so url() is useful only after this.
    m_server = std::make_unique<QTcpServer>();
    connect(m_server.get(), &QTcpServer::newConnection, this, &TestHttpServer::onNewConnection);
    return m_server->listen(QHostAddress::LocalHost, 0);
}

bool TestHttpServer::listenSecure(const QSslCertificate& certificate, const QSslKey& key)
{
    auto server = std::make_unique<QSslServer>();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    // The server asks the client for no certificate.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(configuration);
    // A connection is handed out only once its handshake is done.
    connect(server.get(), &QSslServer::pendingConnectionAvailable, this, &TestHttpServer::onNewConnection);
    m_server = std::move(server);
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl TestHttpServer::url(const QByteArray& path) const
{
    // The scheme follows from the type of the server. Before listening there is none, which gives
    // http and port 0; a closed server also reports port 0, so take the URL while it listens.
    const bool secure = qobject_cast<const QSslServer*>(m_server.get()) != nullptr;
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(secure ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(m_server ? m_server->serverPort() : 0)
                    .arg(QString::fromLatin1(path)));
}

void TestHttpServer::route(const QByteArray& path, const Response& response)
{
    m_routes.insert(path, {response});
}

void TestHttpServer::routeSequence(const QByteArray& path, const QList<Response>& responses)
{
    // The list needs at least one response, since answer() repeats the last when the turns run
    // out. Routing a path again does not reset its request count: after two requests, a new
    // sequence starts at its third response.
    m_routes.insert(path, responses);
}

int TestHttpServer::openConnections(const QByteArray& path) const
{
    int open = 0;
    for (const Connection& connection : m_connections) {
        // The path is known only once a request's head is complete, so a connection still sending
        // its head is not counted under its path.
        if (connection.path == path && connection.socket
            && connection.socket->state() == QAbstractSocket::ConnectedState)
            ++open;
    }
    return open;
}

void TestHttpServer::sendEndlessly(QTcpSocket* socket, const QByteArray& path, const QByteArray& piece, int intervalMs)
{
    // A child of the socket, so the timer goes when the socket does.
    auto* timer = new QTimer(socket);
    connect(timer, &QTimer::timeout, socket, [this, socket, path, piece] {
        // Only while the other end still reads; a closed connection ends it.
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
        // Skips a tick while 1 MiB waits unsent, so a client that stops reading cannot make the
        // buffer grow without end.
        if (socket->bytesToWrite() < 1024 * 1024) {
            socket->write(piece);
            m_bodyBytes[path] += piece.size();
        }
    });
    timer->start(intervalMs);
}

void TestHttpServer::drip(QTcpSocket* socket, const QByteArray& path, const QByteArray& bytes, int intervalMs,
                          qint64 pieceBytes)
{
    auto* timer = new QTimer(socket);
    // Shared, because the position must last from one tick to the next and the lambda cannot
    // change a plain copy.
    auto sent = std::make_shared<qsizetype>(0);
    connect(timer, &QTimer::timeout, socket, [this, socket, path, bytes, sent, timer, pieceBytes] {
        if (socket->state() != QAbstractSocket::ConnectedState)
            return timer->stop();
        // Tested before sending, so the close comes one interval after the last piece: 10 bytes in
        // pieces of 4 go out as 4, 4 and 2, and the fourth tick closes.
        if (*sent == bytes.size()) {
            timer->stop();
            return socket->disconnectFromHost();
        }
        const QByteArray piece = bytes.mid(*sent, pieceBytes);
        socket->write(piece);
        *sent += piece.size();
        m_bodyBytes[path] += piece.size();
    });
    timer->start(intervalMs);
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
    // One signal can stand for several waiting connections, so this takes them until none is left.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // The server would otherwise own the socket and delete it with itself.
        socket->setParent(this);
        m_connections.append(Connection{socket, {}, {}, {}, {}, false});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    }
}

void TestHttpServer::onReadyRead(QTcpSocket* socket)
{
    for (Connection& connection : m_connections) {
        // An answered connection is passed over, so each connection serves one request and later
        // bytes on it stay unread.
        if (connection.socket != socket || connection.answered)
            continue;
        connection.received += socket->readAll();
        // The head may arrive in pieces; they gather in received until the blank line that ends
        // it.
        if (!connection.received.contains("\r\n\r\n"))
            return;
        // "GET /a?b=1 HTTP/1.1" gives the path "/a?b=1": the query is part of it, and a route must
        // match it exactly.
        const QList<QByteArray> requestLine = connection.received.left(connection.received.indexOf("\r\n")).split(' ');
        connection.path = requestLine.size() >= 2 ? requestLine.at(1) : QByteArray("/");
        connection.answered = true;
        // Counted before answer(), which works out the turn from this number.
        m_requests[connection.path] += 1;
        m_heads[connection.path].append(connection.received.left(connection.received.indexOf("\r\n\r\n")));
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
    const QList<Response> sequence = m_routes.value(connection.path, {notFound});
    const int turn = m_requests.value(connection.path) - 1;
    // The last response repeats: with two in the list, turns 0, 1, 2 and 3 get responses 0, 1, 1
    // and 1.
    Response response = sequence.at(std::min<int>(turn, sequence.size() - 1));
    // The connection stays open, and the client waits for a head that does not come.
    if (response.ending == Response::Ending::NoAnswer)
        return;
    // The X-Padding line gets no line end, so the client never sees the end of the head.
    if (response.ending == Response::Ending::EndlessHeaderLine) {
        connection.socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nX-Padding: ");
        sendEndlessly(connection.socket, connection.path, QByteArray(256, 'a'), 20);
        return;
    }

    const QByteArray head = connection.received.left(connection.received.indexOf("\r\n\r\n"));
    const auto requestHeader = [&head](const QByteArray& name) {
        for (const QByteArray& line : head.split('\n')) {
            if (line.toLower().startsWith(name.toLower() + ':'))
                return line.mid(name.size() + 1).trimmed();
        }
        return QByteArray();
    };
    const auto responseHeader = [&response](const QByteArray& name) {
        for (const auto& [headerName, value] : response.headers) {
            if (headerName.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return QByteArray();
    };
    // Keeps the whole body alive for the connection, because a range below is a view into these
    // bytes, not a copy.
    connection.heldBody = response.body;
    const QByteArray range = requestHeader("Range");
    // Only an open range such as "bytes=500-" is honoured; "bytes=0-99" gets the whole body.
    if (response.honourRange && range.startsWith("bytes=") && range.endsWith('-')) {
        // Six characters of "bytes=" and the final dash come off: "bytes=500-" has 10 characters,
        // so mid(6, 3) is "500".
        const qint64 from = range.mid(6, range.size() - 7).toLongLong();
        const QByteArray ifRange = requestHeader("If-Range");
        // A resume holds only if the file is unchanged: an If-Range that equals neither validator
        // gets the whole body, with the response's own status.
        const bool matches =
            ifRange.isEmpty() || ifRange == responseHeader("ETag") || ifRange == responseHeader("Last-Modified");
        // A start at or past the end also gets the whole body, not a 416.
        if (matches && from < response.body.size()) {
            response.status = 206;
            response.reason = "Partial Content";
            // For 1000 bytes from 500 this is "bytes 500-999/1000"; the end is inclusive.
            response.contentRange = "bytes " + QByteArray::number(from) + '-'
                                    + QByteArray::number(response.body.size() - 1) + '/'
                                    + QByteArray::number(response.body.size());
            response.body = QByteArray::fromRawData(connection.heldBody.constData() + from,
                                                    connection.heldBody.size() - qsizetype(from));
        }
    }
    // Stored after the range is applied, so release() continues within the same part.
    connection.response = response;

    QByteArray answerHead = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
    for (const auto& [name, value] : response.headers)
        answerHead += name + ": " + value + "\r\n";
    if (!response.contentRange.isEmpty())
        answerHead += "Content-Range: " + response.contentRange + "\r\n";
    if (response.chunked) {
        answerHead += "Transfer-Encoding: chunked\r\n";
    } else if (response.sendContentLength) {
        // A negative declaredLength means the true size, which for a range is that of the part.
        // Any other value goes out as given, even if the body does not match it.
        const qint64 length = response.declaredLength >= 0 ? response.declaredLength : response.body.size();
        answerHead += "Content-Length: " + QByteArray::number(length) + "\r\n";
    }
    answerHead += "Connection: close\r\n\r\n";

    const auto coded = [&response](const QByteArray& part) { return response.chunked ? chunksOf(part) : part; };
    QTcpSocket* socket = connection.socket;
    socket->write(answerHead);
    // cutAt counts from the start of the part sent: with a range from 500 and cutAt 200, bytes 500
    // to 699 go out.
    const qint64 sent = response.ending == Response::Ending::Complete
                            ? response.body.size()
                            : std::min<qint64>(response.cutAt, response.body.size());
    // These two endings add to the count from their timers as they send.
    const bool countedAsSent =
        response.ending != Response::Ending::EndlessBody && response.ending != Response::Ending::Drip;
    m_bodyBytes[connection.path] += countedAsSent ? sent : 0;
    switch (response.ending) {
    case Response::Ending::EndlessBody:
        sendEndlessly(socket, connection.path, QByteArray(64 * 1024, 'x'), 5);
        break;
    case Response::Ending::EndlessHeaderLine:
    case Response::Ending::Complete:
        socket->write(coded(response.body));
        if (response.chunked)
            socket->write(lastChunk);
        socket->disconnectFromHost();
        break;
    case Response::Ending::Stall:
        // Neither closed nor finished: the client waits for the rest until release() sends it.
        socket->write(coded(QByteArray::fromRawData(response.body.constData(), qsizetype(sent))));
        break;
    case Response::Ending::Drop:
        socket->write(coded(QByteArray::fromRawData(response.body.constData(), qsizetype(sent))));
        // disconnectFromHost() writes what is buffered before it closes, so the client gets the
        // whole first part and then an early end.
        socket->disconnectFromHost();
        break;
    case Response::Ending::Drip:
        drip(socket, connection.path, coded(response.body), response.dripIntervalMs, response.dripBytes);
        break;
    case Response::Ending::NoAnswer:
        break;
    }
    // Stops new connections only; those already accepted carry on.
    if (response.thenStopListening)
        m_server->close();
}

// Finishes stalled answers: each open connection on the path gets its body from cutAt on, and is
// then closed.
void TestHttpServer::release(const QByteArray& path)
{
    for (Connection& connection : m_connections) {
        if (connection.path != path || !connection.socket
            || connection.socket->state() != QAbstractSocket::ConnectedState)
            continue;
        const Response& response = connection.response;
        // Together with what answer() counted this makes the full body: 300 and 700 for a cut at
        // 300 of 1000. It relies on cutAt lying within the body.
        m_bodyBytes[path] += response.body.size() - response.cutAt;
        if (response.chunked)
            connection.socket->write(chunksOf(response.body.mid(response.cutAt)) + lastChunk);
        else
            connection.socket->write(response.body.mid(response.cutAt));
        connection.socket->disconnectFromHost();
    }
}

namespace testHttp {

// Without an etag the response carries no validator, so a request with If-Range gets the whole
// body, while a plain Range is still honoured.
TestHttpServer::Response resumable(const QByteArray& body, const QByteArray& etag)
{
    TestHttpServer::Response r = TestHttpServer::file(body);
    if (!etag.isEmpty())
        r.addHeader("ETag", etag);
    r.honourRange = true;
    return r;
}

// Works on a copy, so one response can serve both whole and cut, as in a routeSequence() that
// drops first and then completes.
TestHttpServer::Response droppedAt(TestHttpServer::Response r, qint64 at)
{
    r.ending = TestHttpServer::Response::Ending::Drop;
    r.cutAt = at;
    return r;
}

TestHttpServer::Response statusPage(int code, const QByteArray& reason)
{
    TestHttpServer::Response r = TestHttpServer::file("nothing here", "text/plain");
    r.status = code;
    r.reason = reason;
    return r;
}

// Matches the name case-sensitively, unlike the lookup in answer(), and returns the first match. A
// missing field and an empty one both give an empty result.
QByteArray fieldOf(const QByteArray& head, const QByteArray& name)
{
    const QByteArray start = name + ':';
    for (const QByteArray& line : head.split('\n')) {
        if (line.startsWith(start))
            return line.mid(start.size()).trimmed();
    }
    return QByteArray();
}

} // namespace testHttp
