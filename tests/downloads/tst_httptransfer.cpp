// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/AnsweringProxy.h"
#include "tests/support/RawHttpServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestHttpServer.h"

#include "downloads/job/DownloadText.h"
#include "downloads/transport/HttpTransfer.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

constexpr int kWaitMs = 15000;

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
    TransferFailure::Code error = TransferFailure::Code::None;
    QString errorString; // the sentence the user reads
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
    outcome.error = transfer.failure().code;
    outcome.errorString = downloadText::transferFailure(transfer.failure(), url);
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
    void namesComeFromTheHostTable_data();
    void namesComeFromTheHostTable();
    void holdsTheServerBack();
    void abortClosesTheConnection();
    void resetIsNotTheEnd_data();
    void resetIsNotTheEnd();
    void triesEveryAddress_data();
    void triesEveryAddress();
    void goesThroughTheProxy_data();
    void goesThroughTheProxy();
    void namesAProxyThatRefusesATunnel_data();
    void namesAProxyThatRefusesATunnel();
};

void HttpTransferTest::readsAnswers_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("contentLength");
    QTest::addColumn<TransferFailure::Code>("error");
    QTest::addColumn<QString>("words"); // in errorString

    using E = TransferFailure::Code;
    const E ok = E::None;
    const E bad = E::UnreadableAnswer;
    const E cut = E::ClosedMidBody;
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
    // Longer than libcurl's own buffer for a line, which it never hands over.
    QTest::newRow("a header line without end")
        << QByteArray("HTTP/1.1 200 OK\r\nX-Endless: " + QByteArray(300 * 1024, 'a')) << 200 << QByteArray()
        << qint64(-1) << bad << QStringLiteral("a line longer than 8192 bytes");
    // 58 kB of head before it: the head's limit is passed before the line's.
    QTest::newRow("a header line without end, late in a long head")
        << manyHeaders(58, 1000).replace("Content-Length: 2\r\n\r\nok", "X-Endless: " + QByteArray(300 * 1024, 'a'))
        << 200 << QByteArray() << qint64(-1) << bad << QStringLiteral("a head longer than 65536 bytes");
    QTest::newRow("too many headers") << manyHeaders(101, 1) << 200 << QByteArray() << qint64(-1) << bad
                                      << QStringLiteral("more than 100 headers");
    QTest::newRow("a head too large") << manyHeaders(80, 1000) << 200 << QByteArray() << qint64(-1) << bad
                                      << QStringLiteral("a head longer than 65536 bytes");
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n\r\n") << 0 << QByteArray() << qint64(-1) << bad
                              << QStringLiteral("not HTTP/1.x");
    QTest::newRow("a status below 100") << QByteArray("HTTP/2 012 Odd\r\nContent-Length: 2\r\n\r\nok") << 0
                                        << QByteArray() << qint64(-1) << bad << QStringLiteral("not HTTP/1.x");
    QTest::newRow("a status above 599") << QByteArray("HTTP/1.1 999 Odd\r\nContent-Length: 2\r\n\r\nok") << 0
                                        << QByteArray() << qint64(-1) << bad << QStringLiteral("not HTTP/1.x");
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
                                                    << 200 << QByteArray("hello") << qint64(10) << cut << QString();
    QTest::newRow("chunked without its last chunk")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n") << 200
        << QByteArray("hello") << qint64(-1) << cut << QString();
    QTest::newRow("closed before any answer")
        << QByteArray() << 0 << QByteArray() << qint64(-1) << E::ConnectionClosed << QString();
}

void HttpTransferTest::readsAnswers()
{
    QFETCH(QByteArray, raw);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(qint64, contentLength);
    QFETCH(TransferFailure::Code, error);
    QFETCH(QString, words);

    RawHttpServer server;
    server.route("/x", raw);
    const Outcome outcome = fetch(server.url("/x"));

    QCOMPARE(outcome.error, error);
    QVERIFY2(outcome.errorString.contains(words), qPrintable(outcome.errorString));
    QCOMPARE(outcome.status, status);
    QCOMPARE(outcome.body, body);
    if (error == TransferFailure::Code::None)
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
    QTest::addColumn<TransferFailure::Code>("error");

    QTest::newRow("relative") << QByteArray("b?q=1") << 10 << QByteArray("/dir/b?q=1") << TransferFailure::Code::None;
    QTest::newRow("absolute path") << QByteArray("/dir/b?q=1") << 10 << QByteArray("/dir/b?q=1")
                                   << TransferFailure::Code::None;
    QTest::newRow("not allowed any") << QByteArray("b?q=1") << 0 << QByteArray()
                                     << TransferFailure::Code::TooManyRedirects;
    QTest::newRow("to ftp") << QByteArray("ftp://127.0.0.1/x") << 10 << QByteArray()
                            << TransferFailure::Code::RedirectNotWeb;
    QTest::newRow("to itself, for ever") << QByteArray("/dir/a") << 10 << QByteArray()
                                         << TransferFailure::Code::TooManyRedirects;
}

void HttpTransferTest::followsRedirects()
{
    QFETCH(QByteArray, location);
    QFETCH(int, maxRedirects);
    QFETCH(QByteArray, finalPath);
    QFETCH(TransferFailure::Code, error);

    RawHttpServer server;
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

void HttpTransferTest::namesComeFromTheHostTable_data()
{
    QTest::addColumn<HostTable>("hosts");
    QTest::addColumn<QString>("host"); // the one the address names
    QTest::addColumn<bool>("found");

    const HostTable listed = {{QStringLiteral("files.test"), {IpAddress::loopbackV4()}},
                              {QStringLiteral("blargle"), {}}};
    QTest::newRow("listed") << listed << QStringLiteral("files.test") << true;
    QTest::newRow("listed as not found") << listed << QStringLiteral("blargle") << false;
    const HostTable everyOther = {{QStringLiteral("files.test"), {IpAddress::loopbackV4()}}, {kEveryOtherHost, {}}};
    QTest::newRow("every other name not found") << everyOther << QStringLiteral("elsewhere.test") << false;
    QTest::newRow("every other address not found") << everyOther << QStringLiteral("127.0.0.1") << false;
    QTest::newRow("named beside every other") << everyOther << QStringLiteral("files.test") << true;
    QTest::newRow("every other name answered")
        << HostTable{{kEveryOtherHost, {IpAddress::loopbackV4()}}} << QStringLiteral("anything.test") << true;
}

void HttpTransferTest::namesComeFromTheHostTable()
{
    QFETCH(HostTable, hosts);
    QFETCH(QString, host);
    QFETCH(bool, found);

    RawHttpServer server;
    server.route("/x", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    HttpTransfer::Settings settings = quickSettings();
    settings.hosts = hosts;
    QUrl url = server.url("/x");
    url.setHost(host);
    const Outcome outcome = fetch(url, settings);
    if (!found) {
        QCOMPARE(outcome.error, TransferFailure::Code::HostNotFound);
        QCOMPARE(server.heads.size(), 0); // nothing was reached
        return;
    }
    QCOMPARE(outcome.error, TransferFailure::Code::None);
    QCOMPARE(outcome.body, QByteArray("ok"));
    QVERIFY(server.heads.value(0).contains("\r\nHost: " + host.toLatin1() + ':'));
}

void HttpTransferTest::holdsTheServerBack()
{
    const QByteArray body(4 * 1024 * 1024, 'b');
    RawHttpServer server;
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
    QCOMPARE(transfer.failure().code, TransferFailure::Code::None);

    QByteArray received;
    connect(&transfer, &HttpTransfer::readyRead, this, [&] { received += transfer.read(transfer.bytesAvailable()); });
    received += transfer.read(transfer.bytesAvailable());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWaitMs);
    received += transfer.read(transfer.bytesAvailable());
    QCOMPARE(transfer.failure().code, TransferFailure::Code::None);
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
    QCOMPARE(transfer.failure().code, TransferFailure::Code::Cancelled);
}

void HttpTransferTest::resetIsNotTheEnd_data()
{
    QTest::addColumn<QByteArray>("raw");

    QTest::newRow("with a length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nsome of it");
    QTest::newRow("without a length") << QByteArray("HTTP/1.0 200 OK\r\n\r\nsome of it");
    QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\nsome of it\r\n");
}

void HttpTransferTest::resetIsNotTheEnd()
{
    QFETCH(QByteArray, raw);

    RawHttpServer server;
    server.routeThenReset("/x", raw);
    const Outcome outcome = fetch(server.url("/x"));
    // A close could end a body that runs until it; a reset never does.
    QCOMPARE(outcome.error, TransferFailure::Code::ConnectionReset);
    QCOMPARE(outcome.status, 200);
}

void HttpTransferTest::triesEveryAddress_data()
{
    QTest::addColumn<QList<IpAddress>>("addresses"); // the server listens on 127.0.0.1 only

    QTest::newRow("IPv6 first, and it refuses") << QList<IpAddress>{IpAddress::loopbackV6(), IpAddress::loopbackV4()};
    QTest::newRow("another IPv4 address first, and it refuses")
        << QList<IpAddress>{*IpAddress::parse(u"127.0.0.2"), IpAddress::loopbackV4()};
}

void HttpTransferTest::triesEveryAddress()
{
    QFETCH(QList<IpAddress>, addresses);

    RawHttpServer server;
    server.route("/x", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    HttpTransfer::Settings settings = quickSettings();
    settings.hosts = {{QStringLiteral("mirror.test"), addresses}};
    QUrl url = server.url("/x");
    url.setHost(QStringLiteral("mirror.test"));
    const Outcome outcome = fetch(url, settings);
    QCOMPARE(outcome.error, TransferFailure::Code::None);
    QCOMPARE(outcome.body, QByteArray("ok"));
}

void HttpTransferTest::goesThroughTheProxy_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("noProxy");
    QTest::addColumn<bool>("proxyRefuses");
    QTest::addColumn<QByteArray>("body"); // empty: it fails, naming the proxy

    QTest::newRow("http_proxy") << QByteArray("http_proxy") << QByteArray() << false << QByteArray("via proxy");
    QTest::newRow("all_proxy") << QByteArray("all_proxy") << QByteArray() << false << QByteArray("via proxy");
    QTest::newRow("HTTP_PROXY is not read") << QByteArray("HTTP_PROXY") << QByteArray() << false << QByteArray("ok");
    QTest::newRow("no_proxy names the host")
        << QByteArray("http_proxy") << QByteArray("other.test, files.test") << false << QByteArray("ok");
    QTest::newRow("no_proxy names its domain")
        << QByteArray("http_proxy") << QByteArray(".test") << false << QByteArray("ok");
    QTest::newRow("no_proxy names another")
        << QByteArray("http_proxy") << QByteArray("tiles.test") << false << QByteArray("via proxy");
    QTest::newRow("the proxy refuses") << QByteArray("http_proxy") << QByteArray() << true << QByteArray();
}

void HttpTransferTest::namesAProxyThatRefusesATunnel_data()
{
    QTest::addColumn<QByteArray>("scheme"); // https goes through a tunnel, http does not
    QTest::addColumn<bool>("credentials");  // the proxy address carries a user name and password
    QTest::addColumn<QByteArray>("proxyAnswers");
    QTest::addColumn<TransferFailure::Code>("error");
    QTest::addColumn<QString>("words"); // in errorString; %1 is the proxy's port

    using C = TransferFailure::Code;
    const QByteArray login = "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
                             "realm=\"corp\"\r\nProxy-Authenticate: Negotiate\r\nContent-Length: 4\r\n\r\nnope";
    const QString asks = QStringLiteral("The proxy server failed: the proxy 127.0.0.1:%1 asks for a user name and "
                                        "password (Basic, Negotiate) before it passes anything on to files.test.");
    QTest::newRow("a tunnel, refused") << QByteArray("https") << false
                                       << QByteArray("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
                                       << C::ProxyRefusedTunnel
                                       << QStringLiteral("the proxy 127.0.0.1:%1 answered 403");
    QTest::newRow("a tunnel, for a login") << QByteArray("https") << false << login << C::ProxyLogin << asks;
    QTest::newRow("a request, for a login") << QByteArray("http") << false << login << C::ProxyLogin << asks;
    QTest::newRow("a request, its login refused")
        << QByteArray("http") << true << login << C::ProxyLogin
        << QStringLiteral("The proxy server failed: the proxy 127.0.0.1:%1 did not accept the user name and password "
                          "it was given (it asks for Basic, Negotiate).");
    // The tunnel was made, so what closed may be the server: a lost connection.
    QTest::newRow("a tunnel, closed during the handshake")
        << QByteArray("https") << false << QByteArray("HTTP/1.1 200 Connection established\r\n\r\n")
        << C::ConnectionClosed << QStringLiteral("The connection to files.test was lost");
}

void HttpTransferTest::namesAProxyThatRefusesATunnel()
{
    QFETCH(QByteArray, scheme);
    QFETCH(bool, credentials);
    QFETCH(QByteArray, proxyAnswers);
    QFETCH(TransferFailure::Code, error);
    QFETCH(QString, words);

    AnsweringProxy proxy;
    proxy.answer = proxyAnswers;
    proxy.tunnelAnswer = proxyAnswers;
    const ScopedEnvironment clean(kNoProxies);
    const QByteArray userInfo = credentials ? "user:secret@" : "";
    const ScopedEnvironment set({{scheme == "https" ? "https_proxy" : "http_proxy",
                                  "http://" + userInfo + "127.0.0.1:" + QByteArray::number(proxy.port())}});
    HttpTransfer::Settings settings = quickSettings();
    settings.hosts = {{QStringLiteral("files.test"), {IpAddress::loopbackV4()}}};
    const QUrl url(QString::fromLatin1(scheme + "://files.test:4433/x"));
    const Outcome outcome = fetch(url, settings);

    const QByteArray requestLine =
        scheme == "https" ? "CONNECT files.test:4433 HTTP/1.1" : "GET " + url.toEncoded() + " HTTP/1.1";
    // Given a user name and password, libcurl first learns which way in the
    // proxy takes, then sends them that way.
    QCOMPARE(proxy.requestLines, QList<QByteArray>(credentials ? 2 : 1, requestLine));
    QCOMPARE(outcome.error, error);
    words.replace(QStringLiteral("%1"), QString::number(proxy.port()));
    QVERIFY2(outcome.errorString.contains(words), qPrintable(outcome.errorString));
    QVERIFY(!outcome.errorString.contains(QStringLiteral("secret")));
}

void HttpTransferTest::goesThroughTheProxy()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, noProxy);
    QFETCH(bool, proxyRefuses);
    QFETCH(QByteArray, body);

    RawHttpServer server;
    server.route("/x", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    AnsweringProxy proxy;
    quint16 proxyPort = proxy.port();
    if (proxyRefuses) {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        proxyPort = closed.serverPort(); // nothing listens there once it is gone
    }
    const ScopedEnvironment clean(kNoProxies);
    const ScopedEnvironment set(
        {{variable.constData(), "http://user:secret@127.0.0.1:" + QByteArray::number(proxyPort)},
         {"no_proxy", noProxy}});

    HttpTransfer::Settings settings = quickSettings();
    settings.hosts = {{QStringLiteral("files.test"), {IpAddress::loopbackV4()}}};
    QUrl url = server.url("/x");
    url.setHost(QStringLiteral("files.test"));
    const Outcome outcome = fetch(url, settings);

    if (body.isEmpty()) {
        QCOMPARE(outcome.error, TransferFailure::Code::ProxyUnreachable);
        QVERIFY2(outcome.errorString.contains(QStringLiteral("127.0.0.1:%1").arg(proxyPort)),
                 qPrintable(outcome.errorString));
        QVERIFY(!outcome.errorString.contains(QStringLiteral("secret")));
        QCOMPARE(server.heads.size(), 0);
        return;
    }
    QCOMPARE(outcome.error, TransferFailure::Code::None);
    QCOMPARE(outcome.body, body);
    if (body == "via proxy") {
        QCOMPARE(proxy.requestLines, QList<QByteArray>{"GET " + url.toEncoded() + " HTTP/1.1"});
        QCOMPARE(server.heads.size(), 0);
    } else {
        QCOMPARE(proxy.requestLines.size(), 0);
        QCOMPARE(server.heads.size(), 1);
    }
}

QTEST_MAIN(HttpTransferTest)
#include "tst_httptransfer.moc"
