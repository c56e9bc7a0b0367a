// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestHttpServer.h"

#include "downloads/HttpTransfer.h"

#include <QHash>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

constexpr int kWaitMs = 15000;

// Answers each path with bytes given as they are, so a test can send any head
// at all; the connection closes after them unless keepOpen.
class RawServer final : public QObject
{
public:
    RawServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    void route(const QByteArray& path, const QByteArray& bytes) { m_routes.insert(path, bytes); }
    QUrl url(const QByteArray& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QString::fromLatin1(path)));
    }
    QList<QByteArray> heads;
    bool keepOpen = false;

private:
    void onReadyRead(QTcpSocket* socket)
    {
        QByteArray& received = m_received[socket];
        received += socket->readAll();
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        heads.append(received.left(end));
        const QByteArray path = received.split(' ').value(1);
        received.clear();
        socket->write(m_routes.value(path, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
        if (!keepOpen)
            socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, QByteArray> m_routes;
    QHash<QTcpSocket*, QByteArray> m_received;
};

HttpTransfer::Settings quickSettings()
{
    HttpTransfer::Settings settings;
    settings.stallTimeout = 2000ms;
    return settings;
}

struct Outcome
{
    QByteArray body;
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    QUrl url;
    qint64 contentLength = -2;
};

Outcome fetch(const QUrl& url, const HttpTransfer::Settings& settings = quickSettings())
{
    HttpTransfer transfer(settings);
    Outcome outcome;
    QObject::connect(&transfer, &HttpTransfer::readyRead, &transfer,
                     [&] { outcome.body += transfer.read(transfer.bytesAvailable()); });
    QSignalSpy finished(&transfer, &HttpTransfer::finished);
    transfer.get(url);
    [&] { QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWaitMs); }();
    outcome.body += transfer.read(transfer.bytesAvailable());
    outcome.status = transfer.status();
    outcome.error = transfer.error();
    outcome.errorString = transfer.errorString();
    outcome.url = transfer.url();
    outcome.contentLength = transfer.contentLength();
    return outcome;
}

QByteArray manyHeaders(int count, int valueBytes)
{
    QByteArray head = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < count; ++i)
        head += "X-" + QByteArray::number(i) + ": " + QByteArray(valueBytes, 'v') + "\r\n";
    return head + "Content-Length: 2\r\n\r\nok";
}

} // namespace

// The engine's own HTTP/1.1 client, against servers that send what a test
// tells them to: how it frames bodies, where it draws the line on a head, how
// it follows redirects and names hosts, and that it holds a server back.
class HttpTransferTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsAnswers_data();
    void readsAnswers();
    void followsRedirects_data();
    void followsRedirects();
    void namesComeFromTheHostTable();
    void holdsTheServerBack();
    void abortClosesTheConnection();
};

void HttpTransferTest::readsAnswers_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("contentLength");
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<QString>("words"); // in errorString

    using E = QNetworkReply::NetworkError;
    const E ok = E::NoError;
    const E bad = E::ProtocolFailure;
    const E closed = E::RemoteHostClosedError;
    QTest::newRow("Content-Length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello") << 200
                                    << QByteArray("hello") << qint64(5) << ok << QString();
    QTest::newRow("chunked, with extensions and trailers")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n6\r\n world\r\n"
                      "0\r\nX-Trailer: 1\r\n\r\n")
        << 200 << QByteArray("hello world") << qint64(-1) << ok << QString();
    QTest::newRow("chunked wins over Content-Length")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n0\r\n\r\n")
        << 200 << QByteArray("hi") << qint64(-1) << ok << QString();
    QTest::newRow("body until the connection closes") << QByteArray("HTTP/1.0 200 OK\r\n\r\nall of it") << 200
                                                      << QByteArray("all of it") << qint64(-1) << ok << QString();
    QTest::newRow("interim answer first")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok") << 200
        << QByteArray("ok") << qint64(2) << ok << QString();
    QTest::newRow("bare LF line ends") << QByteArray("HTTP/1.1 200 OK\nContent-Length: 2\n\nok") << 200
                                       << QByteArray("ok") << qint64(2) << ok << QString();
    QTest::newRow("a 204 has no body") << QByteArray("HTTP/1.1 204 No Content\r\nContent-Length: 3\r\n\r\n") << 204
                                       << QByteArray() << qint64(-1) << ok << QString();

    QTest::newRow("a header line too long")
        << QByteArray("HTTP/1.1 200 OK\r\nX-Long: " + QByteArray(9000, 'a') + "\r\n\r\n") << 200 << QByteArray()
        << qint64(-1) << bad << QStringLiteral("a line longer than 8192 bytes");
    QTest::newRow("too many headers") << manyHeaders(101, 1) << 200 << QByteArray() << qint64(-1) << bad
                                      << QStringLiteral("more than 100 headers");
    QTest::newRow("a head too large") << manyHeaders(80, 1000) << 200 << QByteArray() << qint64(-1) << bad
                                      << QStringLiteral("a head longer than 65536 bytes");
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n\r\n") << 0 << QByteArray() << qint64(-1) << bad
                              << QStringLiteral("not HTTP/1.x");
    QTest::newRow("a folded header") << QByteArray("HTTP/1.1 200 OK\r\nX-A: 1\r\n 2\r\nContent-Length: 0\r\n\r\n")
                                     << 200 << QByteArray() << qint64(-1) << bad << QStringLiteral("folded");
    QTest::newRow("a header without a name") << QByteArray("HTTP/1.1 200 OK\r\n: x\r\n\r\n") << 200 << QByteArray()
                                             << qint64(-1) << bad << QStringLiteral("malformed header");
    QTest::newRow("two different Content-Lengths")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!") << 200 << QByteArray()
        << qint64(-1) << bad << QStringLiteral("not one number");
    QTest::newRow("a negative Content-Length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n") << 200
                                               << QByteArray() << qint64(-1) << bad << QStringLiteral("not one number");
    QTest::newRow("a transfer coding not asked for")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n") << 200 << QByteArray()
        << qint64(-1) << bad << QStringLiteral("other than chunked");
    QTest::newRow("a malformed chunk size")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n") << 200
        << QByteArray() << qint64(-1) << bad << QStringLiteral("malformed chunk size");
    QTest::newRow("a chunk longer than its size")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhello\r\n0\r\n\r\n") << 200
        << QByteArray("he") << qint64(-1) << bad << QStringLiteral("longer than its size");
    QTest::newRow("a body shorter than its length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello")
                                                    << 200 << QByteArray("hello") << qint64(10) << closed << QString();
    QTest::newRow("chunked without its last chunk")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n") << 200
        << QByteArray("hello") << qint64(-1) << closed << QString();
    QTest::newRow("closed before any answer") << QByteArray() << 0 << QByteArray() << qint64(-1) << closed << QString();
}

void HttpTransferTest::readsAnswers()
{
    QFETCH(QByteArray, raw);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(qint64, contentLength);
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(QString, words);

    RawServer server;
    server.route("/x", raw);
    const Outcome outcome = fetch(server.url("/x"));

    QCOMPARE(outcome.error, error);
    QVERIFY2(outcome.errorString.contains(words), qPrintable(outcome.errorString));
    QCOMPARE(outcome.status, status);
    QCOMPARE(outcome.body, body);
    if (error == QNetworkReply::NoError)
        QCOMPARE(outcome.contentLength, contentLength);
    // What was asked for: nothing compressed, one answer per connection.
    QCOMPARE(server.heads.size(), 1);
    QVERIFY(server.heads.first().startsWith("GET /x HTTP/1.1\r\n"));
    QVERIFY(server.heads.first().contains("\r\nAccept-Encoding: identity"));
    QVERIFY(server.heads.first().contains("\r\nHost: 127.0.0.1:"));
}

void HttpTransferTest::followsRedirects_data()
{
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<int>("maxRedirects");
    QTest::addColumn<QByteArray>("finalPath"); // empty: the redirect is refused
    QTest::addColumn<QNetworkReply::NetworkError>("error");

    QTest::newRow("relative") << QByteArray("b?q=1") << 10 << QByteArray("/dir/b?q=1") << QNetworkReply::NoError;
    QTest::newRow("absolute path") << QByteArray("/dir/b?q=1") << 10 << QByteArray("/dir/b?q=1")
                                   << QNetworkReply::NoError;
    QTest::newRow("not allowed any") << QByteArray("b?q=1") << 0 << QByteArray()
                                     << QNetworkReply::TooManyRedirectsError;
    QTest::newRow("to ftp") << QByteArray("ftp://127.0.0.1/x") << 10 << QByteArray()
                            << QNetworkReply::ProtocolUnknownError;
    QTest::newRow("to itself, for ever") << QByteArray("/dir/a") << 10 << QByteArray()
                                         << QNetworkReply::TooManyRedirectsError;
}

void HttpTransferTest::followsRedirects()
{
    QFETCH(QByteArray, location);
    QFETCH(int, maxRedirects);
    QFETCH(QByteArray, finalPath);
    QFETCH(QNetworkReply::NetworkError, error);

    RawServer server;
    server.route("/dir/a", "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n");
    server.route("/dir/b?q=1", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nhere");
    HttpTransfer::Settings settings = quickSettings();
    settings.maxRedirects = maxRedirects;
    const Outcome outcome = fetch(server.url("/dir/a"), settings);

    QCOMPARE(outcome.error, error);
    if (finalPath.isEmpty()) {
        QVERIFY(outcome.body.isEmpty());
        return;
    }
    QCOMPARE(outcome.body, QByteArray("here"));
    QCOMPARE(outcome.url, server.url(finalPath));
}

void HttpTransferTest::namesComeFromTheHostTable()
{
    RawServer server;
    server.route("/x", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    HttpTransfer::Settings settings = quickSettings();
    settings.hosts = {{QStringLiteral("files.test"), {QHostAddress(QHostAddress::LocalHost)}},
                      {QStringLiteral("blargle"), {}}};
    QUrl url = server.url("/x");
    url.setHost(QStringLiteral("files.test"));
    const Outcome found = fetch(url, settings);
    QCOMPARE(found.body, QByteArray("ok"));
    QVERIFY(server.heads.value(0).contains("\r\nHost: files.test:"));

    url.setHost(QStringLiteral("blargle"));
    const Outcome missing = fetch(url, settings);
    QCOMPARE(missing.error, QNetworkReply::HostNotFoundError);
    QCOMPARE(server.heads.size(), 1);
}

void HttpTransferTest::holdsTheServerBack()
{
    const QByteArray body(4 * 1024 * 1024, 'b');
    RawServer server;
    server.route("/big", "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    HttpTransfer::Settings settings = quickSettings();
    settings.readBufferBytes = 64 * 1024;
    HttpTransfer transfer(settings);
    QSignalSpy finished(&transfer, &HttpTransfer::finished);
    transfer.get(server.url("/big"));

    // Nobody reads: the buffer fills to its limit and stops there, and the
    // silence that follows is no stall.
    QTRY_COMPARE_WITH_TIMEOUT(transfer.bytesAvailable(), qint64(64 * 1024), kWaitMs);
    QTest::qWait(2500);
    QCOMPARE(transfer.bytesAvailable(), qint64(64 * 1024));
    QCOMPARE(transfer.error(), QNetworkReply::NoError);

    QByteArray received;
    connect(&transfer, &HttpTransfer::readyRead, this, [&] { received += transfer.read(transfer.bytesAvailable()); });
    received += transfer.read(transfer.bytesAvailable());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWaitMs);
    received += transfer.read(transfer.bytesAvailable());
    QCOMPARE(transfer.error(), QNetworkReply::NoError);
    QCOMPARE(received.size(), body.size());
}

void HttpTransferTest::abortClosesTheConnection()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    TestHttpServer::Response endless;
    endless.ending = TestHttpServer::Response::Ending::EndlessBody;
    endless.sendContentLength = false;
    server.route("/endless", endless);

    HttpTransfer transfer(quickSettings());
    QSignalSpy finished(&transfer, &HttpTransfer::finished);
    QSignalSpy readyRead(&transfer, &HttpTransfer::readyRead);
    transfer.get(server.url("/endless"));
    QTRY_VERIFY_WITH_TIMEOUT(transfer.bytesAvailable() > 0, kWaitMs);
    transfer.abort();
    const int readsBefore = readyRead.count();

    QTRY_COMPARE_WITH_TIMEOUT(server.openConnections("/endless"), 0, kWaitMs);
    QCOMPARE(transfer.bytesAvailable(), qint64(0));
    QCOMPARE(finished.count(), 0); // abort() says nothing
    QCOMPARE(readyRead.count(), readsBefore);
    QCOMPARE(transfer.error(), QNetworkReply::OperationCanceledError);
}

QTEST_MAIN(HttpTransferTest)
#include "tst_httptransfer.moc"
