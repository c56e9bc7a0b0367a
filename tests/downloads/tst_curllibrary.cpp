// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/MappedLibraries.h"

#include "downloads/transport/HttpTransfer.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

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
    QVERIFY(!isMappedLibrary("libcurl.so"));
    {
        // Made and dropped without a request, as a probe that fails early is.
        HttpTransfer unused({});
    }
    QVERIFY(!isMappedLibrary("libcurl.so"));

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
    QVERIFY(isMappedLibrary("libcurl.so"));
}

QTEST_GUILESS_MAIN(CurlLibraryTest)
#include "tst_curllibrary.moc"
