// SPDX-License-Identifier: GPL-3.0-or-later
// Serves arbitrary bytes as the whole answer to one GET over loopback, read
// through the download engine's transport. Whatever comes in, the transfer
// must end, within its limits, and a body it calls complete must be as long
// as its Content-Length said; anything else aborts. A fuzzed redirect may
// name any host at all: the host table answers only the server's address and
// refuses every other name, and a lookup that reaches the system's resolver
// all the same aborts.

#include "downloads/transport/HttpTransfer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <netdb.h>

// Found before the C library's by libcurl, which is opened later (the
// executable exports it), and by anything else in the process.
extern "C" int getaddrinfo(const char* node, const char*, const addrinfo*, addrinfo**)
{
    std::fprintf(stderr, "fuzz_http_response: a lookup of \"%s\" reached the system's resolver\n", node ? node : "");
    std::abort();
}

namespace {

[[noreturn]] void broken(const char* what, const HttpTransfer& transfer, qint64 bodySize)
{
    std::fprintf(stderr, "fuzz_http_response: %s\n  status %d, error %d (%s), length %lld, body %lld bytes\n", what,
                 transfer.status(), int(transfer.failure().code), qPrintable(transfer.failure().libraryText),
                 static_cast<long long>(transfer.contentLength()), static_cast<long long>(bodySize));
    std::abort();
}

QTcpServer* server()
{
    static QTcpServer* listening = [] {
        auto* made = new QTcpServer();
        if (!made->listen(QHostAddress::LocalHost, 0)) {
            std::fprintf(stderr, "fuzz_http_response: cannot listen on loopback\n");
            std::abort();
        }
        return made;
    }();
    return listening;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    qputenv("no_proxy", "*");
    server();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    QTcpServer* listening = server();
    const auto onConnection = QObject::connect(listening, &QTcpServer::newConnection, listening, [listening, answer] {
        while (QTcpSocket* socket = listening->nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // The answer goes once the request is in, then the connection closes.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, answer] {
                socket->readAll();
                socket->write(answer);
                socket->disconnectFromHost();
            });
        }
    });

    HttpTransfer::Settings settings;
    settings.stallTimeout = std::chrono::milliseconds(1000);
    settings.readBufferBytes = 4096; // small, so holding back and resuming are exercised
    settings.hosts = {{QStringLiteral("127.0.0.1"), {IpAddress::loopbackV4()}}, {kEveryOtherHost, {}}};
    HttpTransfer transfer(settings);
    qint64 bodySize = 0;
    QEventLoop loop;
    QObject::connect(&transfer, &HttpTransfer::readyRead, &loop, [&] {
        if (!transfer.headersReceived())
            broken("body bytes before the head", transfer, bodySize);
        bodySize += transfer.read(transfer.bytesAvailable()).size();
    });
    QObject::connect(&transfer, &HttpTransfer::finished, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] { broken("the transfer did not end", transfer, bodySize); });
    limit.start(5000);
    transfer.get(QUrl(QStringLiteral("http://127.0.0.1:%1/file").arg(listening->serverPort())));
    loop.exec();
    bodySize += transfer.read(transfer.bytesAvailable()).size();

    if (!transfer.failure().failed()) {
        if (!transfer.headersReceived() || transfer.status() < 200)
            broken("a success without a final answer", transfer, bodySize);
        if (transfer.contentLength() >= 0 && bodySize != transfer.contentLength())
            broken("a complete body of another length than announced", transfer, bodySize);
    }
    if (qsizetype(bodySize) > answer.size())
        broken("more body than bytes sent", transfer, bodySize);
    QObject::disconnect(onConnection);
    return 0;
}
