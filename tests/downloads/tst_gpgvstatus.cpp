// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/downloads/ReleaseFixture.h"

#include <QTest>


// The two ends of gpgv's work that need no gpgv: keys unwrapped from their
// armor before it reads them, and the verdict read from its status lines.
class GpgvStatusTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dearmor_data();
    void dearmor();
    void judgeStatusLines_data();
    void judgeStatusLines();
};

using namespace releaseFixture;

void GpgvStatusTest::dearmor_data()
{
    QTest::addColumn<QByteArray>("armored");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("error");

    const QByteArray begin = "-----BEGIN PGP PUBLIC KEY BLOCK-----\n";
    const QByteArray end = "-----END PGP PUBLIC KEY BLOCK-----\n";
    QTest::newRow("headers, checksum, CR LF") << QByteArray("text before\r\n" + begin
                                                            + "Comment: a key\r\n\r\nmQIN\r\n"
                                                              "Bg==\r\n=AbCd\r\n"
                                                            + end)
                                              << QByteArray::fromBase64("mQINBg==") << QString();
    QTest::newRow("two blocks") << QByteArray(begin + "\nAAEC\n" + end + begin + "\nAwQF\n" + end)
                                << QByteArray("\x00\x01\x02\x03\x04\x05", 6) << QString();
    QTest::newRow("no armor") << QByteArray("\x99\x01\x0d binary keyring") << QByteArray()
                              << QStringLiteral("holds no armored public key block");
    QTest::newRow("private key block") << QByteArray("-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nAAEC\n"
                                                     "-----END PGP PRIVATE KEY BLOCK-----\n")
                                       << QByteArray() << QStringLiteral("holds no armored public key block");
    QTest::newRow("broken base64") << QByteArray(begin + "\nAA*C\n" + end) << QByteArray()
                                   << QStringLiteral("holds an armored key block that does not decode");
    QTest::newRow("cut short") << QByteArray(begin + "\nAAEC\n") << QByteArray()
                               << QStringLiteral("ends inside an armored key block");
}

void GpgvStatusTest::dearmor()
{
    QFETCH(QByteArray, armored);
    QFETCH(QByteArray, expected);
    QFETCH(QString, error);

    // Told nothing when it decodes; otherwise a problem the keys file's
    // sentence words.
    SignatureVerdict problem{.outcome = SignatureVerdict::Outcome::Signed, .path = QStringLiteral("keys/some.asc")};
    QCOMPARE(SignatureCheck::dearmor(armored, &problem.outcome), expected);
    const QString told = problem.valid() ? QString() : problem.text();
    QCOMPARE(told, error.isEmpty() ? QString() : QStringLiteral("The keys file keys/some.asc %1.").arg(error));
}

void GpgvStatusTest::judgeStatusLines_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("text");

    const QByteArray fpr = kHelloFingerprint.toLatin1();
    const QByteArray newsig = "[GNUPG:] NEWSIG\n";
    const QByteArray good = "[GNUPG:] GOODSIG A9553245FDE9B739 Sami <s@example.org>\n";
    const QByteArray expkey = "[GNUPG:] EXPKEYSIG A9553245FDE9B739 Sami <s@example.org>\n";
    const auto valid = [&fpr](const QByteArray& time, const QByteArray& sigClass = "00") {
        return "[GNUPG:] VALIDSIG " + fpr + " 2014-11-16 " + time + " 0 4 0 1 8 " + sigClass + ' ' + fpr + '\n';
    };
    const QString signedBy = QStringLiteral("Signed by Sami <s@example.org>, key ") + kHelloFingerprint;
    const auto failed = [](const QString& reason) {
        return QStringLiteral("The signature did not verify: ") + reason + u'.';
    };

    QTest::newRow("good") << QByteArray(newsig + good + valid("1416139717")) << 0 << signedBy;
    QTest::newRow("good, ISO time") << QByteArray(newsig + good + valid("20141116T120837")) << 0 << signedBy;
    QTest::newRow("good lines, failing exit status")
        << QByteArray(newsig + good + valid("1416139717")) << 2 << failed(QStringLiteral("gpgv ended with status 2"));
    QTest::newRow("good without VALIDSIG")
        << QByteArray(newsig + good) << 0 << failed(QStringLiteral("gpgv did not report a valid signature"));
    QTest::newRow("VALIDSIG without GOODSIG") << QByteArray(newsig + valid("1416139717")) << 0
                                              << failed(QStringLiteral("gpgv did not report a valid signature"));
    QTest::newRow("made by an unpinned primary key")
        << QByteArray(newsig + good + valid("1416139717").replace(fpr + '\n', QByteArray(40, 'B') + '\n')) << 0
        << failed(QStringLiteral("it was made by key %1, which is not one of the keys pinned for this file")
                      .arg(QString(40, u'B')));
    QTest::newRow("key expired after signing")
        << QByteArray(newsig + "[GNUPG:] KEYEXPIRED 1704491822\n" + expkey + valid("1416139717")) << 0 << signedBy;
    QTest::newRow("key expired before signing")
        << QByteArray(newsig + "[GNUPG:] KEYEXPIRED 1609502400\n" + expkey + valid("1654041600")) << 0
        << failed(QStringLiteral("it was made on 2022-06-01 00:00 UTC, after its key had expired on "
                                 "2021-01-01 12:00 UTC"));
    QTest::newRow("signed the second the key expired")
        << QByteArray(newsig + "[GNUPG:] KEYEXPIRED 1609502400\n" + expkey + valid("1609502400")) << 0
        << failed(QStringLiteral("it was made on 2021-01-01 12:00 UTC, after its key had expired on "
                                 "2021-01-01 12:00 UTC"));
    QTest::newRow("the earliest expiry counts")
        << QByteArray(newsig + "[GNUPG:] KEYEXPIRED 1704491822\n[GNUPG:] KEYEXPIRED 1609502400\n" + expkey
                      + valid("1654041600"))
        << 0
        << failed(QStringLiteral("it was made on 2022-06-01 00:00 UTC, after its key had expired on "
                                 "2021-01-01 12:00 UTC"));
    QTest::newRow("expired key, expiry unknown") << QByteArray(newsig + expkey + valid("1416139717")) << 0
                                                 << failed(QStringLiteral("its key has expired, and gpgv did not "
                                                                          "say when"));
    QTest::newRow("bad signature beside a valid one")
        << QByteArray(newsig + "[GNUPG:] BADSIG A9553245FDE9B739 Sami <s@example.org>\n" + good + valid("1416139717"))
        << 0
        << failed(QStringLiteral("the signature by Sami <s@example.org> does not match the file: its bytes are "
                                 "not the ones that were signed"));
    QTest::newRow("two signatures") << QByteArray(newsig + good + valid("1416139717") + newsig + good
                                                  + valid("1416139717"))
                                    << 0 << failed(QStringLiteral("it holds 2 signatures instead of one"));
    QTest::newRow("unknown algorithm")
        << QByteArray(newsig + "[GNUPG:] ERRSIG A9553245FDE9B739 99 8 00 1416139717 4 -\n") << 2
        << failed(QStringLiteral("gpgv could not check the signature by key A9553245FDE9B739 (reason 4)"));
    QTest::newRow("a signature of a key, not of a file")
        << QByteArray(newsig + good + valid("1416139717", "13")) << 0
        << failed(QStringLiteral("it is a signature of class 13, not of a file"));
    QTest::newRow("no status at all") << QByteArray("gpgv: some complaint\n") << 2
                                      << failed(QStringLiteral("gpgv found no signature in it"));
    QTest::newRow("escaped user ID") << QByteArray(newsig + "[GNUPG:] GOODSIG A9553245FDE9B739 Jos%C3%A9 %25 a%0Ab\n"
                                                   + valid("1416139717"))
                                     << 0 << QStringLiteral("Signed by José % a\uFFFDb, key ") + kHelloFingerprint;
}

void GpgvStatusTest::judgeStatusLines()
{
    QFETCH(QByteArray, lines);
    QFETCH(int, exitCode);
    QFETCH(QString, text);

    const SignatureVerdict verdict = SignatureCheck::judge(
        lines, exitCode, {QStringLiteral("0123456789012345678901234567890123456789"), kHelloFingerprint});
    QCOMPARE(verdict.text(), text);
    QCOMPARE(verdict.valid(), text.startsWith(u"Signed by"));
    if (verdict.valid())
        QCOMPARE(verdict.fingerprint, kHelloFingerprint);
}

QTEST_GUILESS_MAIN(GpgvStatusTest)
#include "tst_gpgvstatus.moc"
