// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/transport/NavigationAddress.h"
#include "downloads/verification/CatalogueVerifier.h"

#include <QTest>

// Which catalogue file an address was navigated as, and where its signature
// is published. The control reads an address as an address bar does before
// it reaches the verifier, so the cases go through that reading first.
class CatalogueAddressTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileNameIsTheAddressLessThePrefix_data();
    void fileNameIsTheAddressLessThePrefix();
    void signatureIsBesideTheFile_data();
    void signatureIsBesideTheFile();
};

void CatalogueAddressTest::fileNameIsTheAddressLessThePrefix_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("navigated"); // as clicked
    QTest::addColumn<QString>("fileName");  // empty: not a file of the catalogue

    // The prefix ends in a slash, so what follows it is a relative name such as
    // hello/hello-2.10.tar.gz.
    const QString gnu = QStringLiteral("https://ftp.gnu.org/gnu/");
    QTest::newRow("prefix and name") << gnu << QStringLiteral("https://ftp.gnu.org/gnu/hello/hello-2.10.tar.gz")
                                     << QStringLiteral("hello/hello-2.10.tar.gz");
    // QUrl turns the host to lower case, so the address reads ftp.gnu.org while the prefix still
    // has capitals. Comparing the two as plain text would miss the match.
    QTest::newRow("host in capitals in the catalogue")
        << QStringLiteral("https://FTP.GNU.ORG/gnu/")
        << QStringLiteral("https://FTP.GNU.ORG/gnu/hello/hello-2.10.tar.gz")
        << QStringLiteral("hello/hello-2.10.tar.gz");
    // Neither the prefix nor the address has a scheme, so the prefix must be completed in the same
    // way as the address for them to match.
    QTest::newRow("bare host prefix, read as http")
        << QStringLiteral("ftp.gnu.org/gnu/") << QStringLiteral("ftp.gnu.org/gnu/hello/hello-2.10.tar.gz")
        << QStringLiteral("hello/hello-2.10.tar.gz");
    // A URL carries the space as %20, but the file name must come back with the plain space.
    QTest::newRow("a space in the name") << gnu << QStringLiteral("https://ftp.gnu.org/gnu/own/my file.tar.gz")
                                         << QStringLiteral("own/my file.tar.gz");
    // The host must match as a whole: ftp.gnu.org.example merely begins with the catalogue's host.
    QTest::newRow("another host") << gnu << QStringLiteral("https://ftp.gnu.org.example/gnu/hello/hello-2.10.tar.gz")
                                  << QString();
    QTest::newRow("another scheme") << gnu << QStringLiteral("http://ftp.gnu.org/gnu/hello/hello-2.10.tar.gz")
                                    << QString();
    // Nothing is left after the prefix, and an empty rest names no file.
    QTest::newRow("the prefix alone") << gnu << gnu << QString();
    // Any text starts with an empty string, so a bare prefix comparison would accept this address
    // and return all of it as the name.
    QTest::newRow("no prefix") << QString() << QStringLiteral("https://ftp.gnu.org/gnu/hello/hello-2.10.tar.gz")
                               << QString();
}

void CatalogueAddressTest::fileNameIsTheAddressLessThePrefix()
{
    QFETCH(QString, prefix);
    QFETCH(QString, navigated);
    QFETCH(QString, fileName);

    // The result is optional. QVERIFY leaves the test when it is empty, which is what makes the
    // dereference below valid.
    const std::optional<QUrl> url = navigationUrl(navigated);
    QVERIFY(url);
    QCOMPARE(CatalogueVerifier::catalogueFileName(*url, prefix), fileName);
}

void CatalogueAddressTest::signatureIsBesideTheFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("signature");

    QTest::newRow("plain") << QStringLiteral("https://ftp.gnu.org/gnu/hello/hello-2.10.tar.gz")
                           << QStringLiteral("https://ftp.gnu.org/gnu/hello/hello-2.10.tar.gz.sig");
    // A fragment belongs to the reader of the address and is not sent to a server, so it has no
    // place in the signature's address.
    QTest::newRow("fragment dropped") << QStringLiteral("https://h.example/a.tar.gz#top")
                                      << QStringLiteral("https://h.example/a.tar.gz.sig");
    // The suffix goes on the path. Added to the end of the whole text it would give ?mirror=1.sig
    // and ask for the file itself again.
    QTest::newRow("query kept after the path") << QStringLiteral("https://h.example/a.tar.gz?mirror=1")
                                               << QStringLiteral("https://h.example/a.tar.gz.sig?mirror=1");
    // %23 has to stay escaped: decoded to '#', it would begin a fragment and cut the path down to
    // "my file".
    QTest::newRow("escapes kept") << QStringLiteral("https://h.example/my%20file%23.tar.gz")
                                  << QStringLiteral("https://h.example/my%20file%23.tar.gz.sig");
}

void CatalogueAddressTest::signatureIsBesideTheFile()
{
    QFETCH(QString, file);
    QFETCH(QString, signature);

    // FullyEncoded keeps the escapes in the text. The default form of toString shows %20 as a
    // space, and the "escapes kept" row would fail.
    QCOMPARE(CatalogueVerifier::signatureUrl(QUrl(file)).toString(QUrl::FullyEncoded), signature);
}

QTEST_GUILESS_MAIN(CatalogueAddressTest)
#include "tst_catalogueaddress.moc"
