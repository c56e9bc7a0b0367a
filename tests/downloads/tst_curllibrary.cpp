// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/transport/HttpTransfer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

bool libcurlIsMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libcurl.so");
}

} // namespace

// libcurl stays out of the process until a transfer starts: a run that
// never downloads never pays for its libraries.
class CurlLibraryTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensAtTheFirstTransfer();
};

void CurlLibraryTest::opensAtTheFirstTransfer()
{
    QVERIFY(!libcurlIsMapped());
    {
        // Made and dropped without a request, as a probe that fails early is.
        HttpTransfer unused({});
    }
    QVERIFY(!libcurlIsMapped());

    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    connect(&server, &QTcpServer::newConnection, this, [&server] {
        QTcpSocket* socket = server.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
            socket->disconnectFromHost();
        });
    });
    HttpTransfer transfer({});
    QSignalSpy finished(&transfer, &HttpTransfer::finished);
    transfer.get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort())));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
    QCOMPARE(transfer.failure().code, TransferFailure::Code::None);
    QCOMPARE(transfer.read(2), QByteArray("ok"));
    QVERIFY(libcurlIsMapped());
}

QTEST_GUILESS_MAIN(CurlLibraryTest)
#include "tst_curllibrary.moc"
