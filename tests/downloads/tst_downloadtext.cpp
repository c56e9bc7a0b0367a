// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/DownloadText.h"
#include "downloads/job/TransferEstimate.h"

#include <QTest>

#include <cerrno>

// What the download control says about sizes, rates, time left and failures.
class DownloadTextTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sizes_data();
    void sizes();
    void timeLeft_data();
    void timeLeft();
    void networkFailure_data();
    void networkFailure();
    void signatureCheckTexts_data();
    void signatureCheckTexts();
    void estimateFollowsTheRecentRate();
    void estimateIsUnknownWithoutEnoughToGoOn_data();
    void estimateIsUnknownWithoutEnoughToGoOn();
};

void DownloadTextTest::sizes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("exact");

    const QLocale c = QLocale::c();
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("unknown") << qint64(-1) << c << QStringLiteral("Unknown size") << QString();
    QTest::newRow("nothing") << qint64(0) << c << QStringLiteral("0 bytes") << QStringLiteral("0 bytes");
    QTest::newRow("one byte") << qint64(1) << c << QStringLiteral("1 byte") << QStringLiteral("1 byte");
    QTest::newRow("just under a kilobyte")
        << qint64(999) << c << QStringLiteral("999 bytes") << QStringLiteral("999 bytes");
    QTest::newRow("a kilobyte is 1000 bytes")
        << qint64(1000) << c << QStringLiteral("1.0 kB") << QStringLiteral("1.0 kB (1000 bytes)");
    QTest::newRow("not 1024") << qint64(1024) << c << QStringLiteral("1.0 kB") << QStringLiteral("1.0 kB (1024 bytes)");
    QTest::newRow("kilobytes") << qint64(1536) << c << QStringLiteral("1.5 kB")
                               << QStringLiteral("1.5 kB (1536 bytes)");
    QTest::newRow("last figure in kilobytes")
        << qint64(999'949) << c << QStringLiteral("999.9 kB") << QStringLiteral("999.9 kB (999949 bytes)");
    QTest::newRow("rounds up into megabytes")
        << qint64(999'950) << c << QStringLiteral("1.0 MB") << QStringLiteral("1.0 MB (999950 bytes)");
    QTest::newRow("megabytes") << qint64(3'000'000) << c << QStringLiteral("3.0 MB")
                               << QStringLiteral("3.0 MB (3000000 bytes)");
    QTest::newRow("five mebibytes") << qint64(5 * 1024 * 1024) << c << QStringLiteral("5.2 MB")
                                    << QStringLiteral("5.2 MB (5242880 bytes)");
    QTest::newRow("beyond 32 bits") << qint64(6'000'000'000) << c << QStringLiteral("6.0 GB")
                                    << QStringLiteral("6.0 GB (6000000000 bytes)");
    QTest::newRow("terabytes") << qint64(1'500'000'000'000) << c << QStringLiteral("1.5 TB")
                               << QStringLiteral("1.5 TB (1500000000000 bytes)");
    QTest::newRow("English digits") << qint64(3'000'000) << english << QStringLiteral("3.0 MB")
                                    << QStringLiteral("3.0 MB (3,000,000 bytes)");
    QTest::newRow("decimal comma") << qint64(1536) << german << QStringLiteral("1,5 kB")
                                   << QStringLiteral("1,5 kB (1.536 bytes)");
    QTest::newRow("decimal comma, gigabytes") << qint64(2'500'000'000) << german << QStringLiteral("2,5 GB")
                                              << QStringLiteral("2,5 GB (2.500.000.000 bytes)");
}

void DownloadTextTest::sizes()
{
    QFETCH(qint64, bytes);
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);
    QFETCH(QString, exact);

    const QLocale before;
    QLocale::setDefault(locale);
    const QString size = downloadText::size(bytes);
    QLocale::setDefault(before);
    QCOMPARE(size, expected);
    if (bytes >= 0) {
        QCOMPARE(downloadText::byteSize(bytes, locale), expected);
        QCOMPARE(downloadText::byteSizeExact(bytes, locale), exact);
    }
}

void DownloadTextTest::timeLeft_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("expected");

    QTest::newRow("unknown") << qint64(-1) << QStringLiteral("Unknown time left");
    QTest::newRow("one second") << qint64(1) << QStringLiteral("1 second left");
    QTest::newRow("seconds") << qint64(59) << QStringLiteral("59 seconds left");
    QTest::newRow("a minute exactly") << qint64(60) << QStringLiteral("1 minute left");
    QTest::newRow("minutes and seconds") << qint64(125) << QStringLiteral("2 minutes 5 seconds left");
    QTest::newRow("an hour and a minute") << qint64(3661) << QStringLiteral("1 hour 1 minute left");
    QTest::newRow("hours exactly") << qint64(7200) << QStringLiteral("2 hours left");
}

void DownloadTextTest::timeLeft()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, expected);

    QCOMPARE(downloadText::timeLeft(seconds < 0 ? std::nullopt : std::optional<qint64>(seconds)), expected);
}

void DownloadTextTest::networkFailure_data()
{
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("expected");

    using E = QNetworkReply;
    QTest::newRow("HTTP status with reason") << E::ContentNotFoundError << 404 << QStringLiteral("Not Found")
                                             << QStringLiteral("The server files.example answered \"404 Not Found\".");
    QTest::newRow("HTTP status without reason")
        << E::UnknownContentError << 418 << QString() << QStringLiteral("The server files.example answered \"418\".");
    QTest::newRow("host not found") << E::HostNotFoundError << 0 << QString()
                                    << QStringLiteral("The server files.example could not be found.");
    QTest::newRow("refused") << E::ConnectionRefusedError << 0 << QString()
                             << QStringLiteral("The server files.example refused the connection.");
    QTest::newRow("lost") << E::RemoteHostClosedError << 0 << QString()
                          << QStringLiteral(
                                 "The connection to files.example was lost before the transfer was complete.");
    QTest::newRow("timed out") << E::TimeoutError << 0 << QString()
                               << QStringLiteral(
                                      "The server files.example stopped responding; the transfer timed out.");
    QTest::newRow("TLS") << E::SslHandshakeFailedError << 0 << QString()
                         << QStringLiteral("A secure connection to files.example could not be made: the detail");
    QTest::newRow("redirect loop, last answer a redirect")
        << E::TooManyRedirectsError << 302 << QStringLiteral("Found")
        << QStringLiteral("The server files.example redirected too many times.");
    QTest::newRow("redirect to plain http")
        << E::InsecureRedirectError << 301 << QStringLiteral("Moved Permanently")
        << QStringLiteral("The server files.example redirected to a less secure address, which was refused.");
    QTest::newRow("the proxy") << E::ProxyConnectionRefusedError << 0 << QString()
                               << QStringLiteral("The proxy server failed: the detail.");
    QTest::newRow("anything else") << E::ProtocolFailure << 0 << QString()
                                   << QStringLiteral("The transfer from files.example failed: the detail");
}

void DownloadTextTest::networkFailure()
{
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(int, status);
    QFETCH(QString, reason);
    QFETCH(QString, expected);

    QCOMPARE(downloadText::networkFailure(error, status, reason, QUrl(QStringLiteral("https://files.example/a.zip")),
                                          QStringLiteral("the detail")),
             expected);
}

void DownloadTextTest::signatureCheckTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    using namespace std::chrono_literals;
    const QString keyring = QStringLiteral("/tmp/orvek-gpgv-AbC123/pinned.gpg");
    const QUrl url(QStringLiteral("https://files.example/a.zip.sig"));
    QTest::newRow("disk full") << downloadText::checkFileNotWritten(keyring, ENOSPC)
                               << QStringLiteral("The signature could not be checked: the disk is full, so "
                                                 "/tmp/orvek-gpgv-AbC123/pinned.gpg could not be written.");
    QTest::newRow("another write error, in the system's words")
        << downloadText::checkFileNotWritten(keyring, EIO)
        << QStringLiteral("The signature could not be checked: /tmp/orvek-gpgv-AbC123/pinned.gpg could not be "
                          "written (Input/output error).");
    QTest::newRow("signature too slow, whole seconds")
        << downloadText::signatureTooSlow(url, 60s)
        << QStringLiteral("the server files.example took longer than 60 seconds to send it");
    QTest::newRow("signature too slow, one second")
        << downloadText::signatureTooSlow(url, 1s)
        << QStringLiteral("the server files.example took longer than 1 second to send it");
    QTest::newRow("signature too slow, part of a second")
        << downloadText::signatureTooSlow(url, 1500ms)
        << QStringLiteral("the server files.example took longer than 1.5 seconds to send it");
}

void DownloadTextTest::signatureCheckTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    QCOMPARE(text, expected);
}

void DownloadTextTest::estimateFollowsTheRecentRate()
{
    TransferEstimate estimate;
    // 1000 bytes a second for ten seconds, then a stall.
    for (qint64 ms = 0; ms <= 10'000; ms += 500)
        estimate.addSample(ms, ms);
    QCOMPARE(estimate.bytesPerSecond(), std::optional<double>(1000.0));
    QCOMPARE(estimate.secondsLeft(30'000), std::optional<qint64>(20));

    for (qint64 ms = 10'500; ms <= 16'000; ms += 500)
        estimate.addSample(ms, 10'000);
    // Old samples have left the window: the stall shows as no progress at all.
    QCOMPARE(estimate.bytesPerSecond(), std::optional<double>(0.0));
    QCOMPARE(estimate.secondsLeft(30'000), std::nullopt);

    estimate.addSample(17'000, 12'000);
    QVERIFY(estimate.bytesPerSecond().value_or(0) > 0);
}

void DownloadTextTest::estimateIsUnknownWithoutEnoughToGoOn_data()
{
    QTest::addColumn<QList<qint64>>("moments");
    QTest::addColumn<qint64>("total");

    QTest::newRow("one sample") << QList<qint64>{0} << qint64(1000);
    QTest::newRow("two samples at one moment") << QList<qint64>{5, 5} << qint64(1000);
    QTest::newRow("total unknown") << QList<qint64>{0, 1000} << qint64(-1);
}

void DownloadTextTest::estimateIsUnknownWithoutEnoughToGoOn()
{
    QFETCH(QList<qint64>, moments);
    QFETCH(qint64, total);

    TransferEstimate estimate;
    qint64 bytes = 0;
    for (qint64 ms : moments)
        estimate.addSample(ms, bytes += 100);
    QCOMPARE(estimate.secondsLeft(total), std::nullopt);
}

QTEST_APPLESS_MAIN(DownloadTextTest)
#include "tst_downloadtext.moc"
