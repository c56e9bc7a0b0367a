// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/verification/ReleaseCheck.h"
#include "downloads/verification/ReleasePins.h"
#include "downloads/verification/SignatureCheck.h"
#include "tests/support/FullFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/types.h>

// The checks a file from the catalogue passes before it gets its name: the
// pins file, gpgv's status lines, and whole checks of GNU hello 2.10 as
// Debian ships it, beside signatures made here at test time by throwaway
// keys (one not pinned, one that expired, one revoked).
class ReleaseCheckTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void hostilePinsFilesAreRefused_data();
    void hostilePinsFilesAreRefused();
    void pinsAnswerForTheirFiles();
    void bundledPinsMatchTheCatalogue();
    void dearmor_data();
    void dearmor();
    void judgeStatusLines_data();
    void judgeStatusLines();
    void checkOneFile_data();
    void checkOneFile();
    void checkWhileTheFileGrows_data();
    void checkWhileTheFileGrows();
    void cancelKillsGpgvAndRemovesItsHome_data();
    void cancelKillsGpgvAndRemovesItsHome();
    void aCancelledCheckReportsNothing();
    void aGpgvThatHangsIsKilledAtTheTimeout();
    void gpgvFilesAreWrittenThrough_data();
    void gpgvFilesAreWrittenThrough();
    void aFullDiskIsNamed_data();
    void aFullDiskIsNamed();

private:
    QByteArray gpg(const QStringList& arguments, const QString& fakedTime = {});
    QString fingerprintOf(const QString& email);
    QString makeKey(const QString& name, const QString& email, const QString& fakedTime = {});
    QByteArray sign(const QString& fingerprint, const QString& fakedTime = {});
    QString writeSleepingGpgv();
    QString writeRecordingGpgv();
    QList<QByteArray> fedToGpgv();

    QTemporaryDir m_work;
    QString m_home;     // the throwaway keys' GnuPG home
    QString m_tmp;      // TMPDIR for the code under test: a gpgv home left behind shows here
    QByteArray m_hello; // the real release
    QByteArray m_helloSignature;
    QByteArray m_helloKey;
    QHash<QString, QByteArray> m_keys;       // armored public keys by role
    QHash<QString, QByteArray> m_signatures; // detached signatures of m_hello by role
    QHash<QString, QString> m_fingerprints;  // by role
};

namespace {

const QString kFixtures = QStringLiteral(ORVEK_SOURCE_DIR "/tests/downloads/fixtures/hello-2.10");
const QString kHelloName = QStringLiteral("hello/hello-2.10.tar.gz");
const QString kHelloFingerprint = QStringLiteral("8ED396E37E38D471A00530D3A9553245FDE9B739");
const QString kHelloSha256 = QStringLiteral("31e066137a962676e89f69d1b65382de95a7ef7d914b8cb956f41ea72e0f516b");
const QString kHelloSigner = QStringLiteral("Sami Kerola (https://www.iki.fi/kerolasa/) <kerolasa@iki.fi>");

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QStringList entriesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

QByteArray ReleaseCheckTest::gpg(const QStringList& arguments, const QString& fakedTime)
{
    QProcess process;
    QStringList all{QStringLiteral("--homedir"),     m_home,
                    QStringLiteral("--batch"),       QStringLiteral("--quiet"),
                    QStringLiteral("--passphrase="), QStringLiteral("--pinentry-mode"),
                    QStringLiteral("loopback")};
    if (!fakedTime.isEmpty())
        all << QStringLiteral("--faked-system-time") << fakedTime;
    process.start(QStringLiteral("gpg"), all + arguments);
    process.closeWriteChannel();
    if (!process.waitForFinished(60'000) || process.exitCode() != 0)
        qWarning("gpg %s failed: %s", qPrintable(arguments.join(u' ')), process.readAllStandardError().constData());
    return process.readAllStandardOutput();
}

QString ReleaseCheckTest::fingerprintOf(const QString& email)
{
    const QByteArray colons = gpg({QStringLiteral("--with-colons"), QStringLiteral("--list-keys"), email});
    static const QRegularExpression fpr(QStringLiteral("^fpr:+([0-9A-F]{40}):"), QRegularExpression::MultilineOption);
    return fpr.match(QString::fromLatin1(colons)).captured(1);
}

QString ReleaseCheckTest::makeKey(const QString& name, const QString& email, const QString& fakedTime)
{
    gpg({QStringLiteral("--quick-gen-key"), QStringLiteral("%1 <%2>").arg(name, email), QStringLiteral("ed25519"),
         QStringLiteral("sign"), QStringLiteral("never")},
        fakedTime);
    return fingerprintOf(email);
}

QByteArray ReleaseCheckTest::sign(const QString& fingerprint, const QString& fakedTime)
{
    return gpg({QStringLiteral("--local-user"), fingerprint, QStringLiteral("--output"), QStringLiteral("-"),
                QStringLiteral("--detach-sign"), kFixtures + QStringLiteral("/hello-2.10.tar.gz")},
               fakedTime);
}

// A stand-in for gpgv that says where it runs and then never answers.
QString ReleaseCheckTest::writeSleepingGpgv()
{
    const QString path = m_work.filePath(QStringLiteral("sleeping-gpgv"));
    const QString pidFile = m_work.filePath(QStringLiteral("sleeping-gpgv.pid"));
    QFile::remove(pidFile);
    writeFile(path, QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec sleep 30\n").arg(pidFile).toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// gpgv behind a tee: each run leaves a copy of the bytes it was fed, in
// the order the runs began.
QString ReleaseCheckTest::writeRecordingGpgv()
{
    const QString folder = m_work.filePath(QStringLiteral("fed"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString path = m_work.filePath(QStringLiteral("recording-gpgv"));
    writeFile(path,
              QStringLiteral("#!/bin/sh\necho $$ >> '%1/runs'\ntee '%1/fed.'$$ | gpgv \"$@\"\n").arg(folder).toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QList<QByteArray> ReleaseCheckTest::fedToGpgv()
{
    const QString folder = m_work.filePath(QStringLiteral("fed"));
    QList<QByteArray> fed;
    for (const QByteArray& pid : contentsOf(folder + QStringLiteral("/runs")).split('\n'))
        if (!pid.isEmpty())
            fed << contentsOf(folder + QStringLiteral("/fed.") + QString::fromLatin1(pid));
    return fed;
}

void ReleaseCheckTest::initTestCase()
{
    qRegisterMetaType<ReleaseVerdict>();
    qRegisterMetaType<SignatureVerdict>();
    QVERIFY(m_work.isValid());
    m_home = m_work.filePath(QStringLiteral("gnupg"));
    m_tmp = m_work.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(m_home));
    QVERIFY(QFile::setPermissions(m_home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QDir().mkpath(m_tmp));
    qputenv("TMPDIR", m_tmp.toLocal8Bit());

    m_hello = contentsOf(kFixtures + QStringLiteral("/hello-2.10.tar.gz"));
    m_helloSignature = contentsOf(kFixtures + QStringLiteral("/hello-2.10.tar.gz.asc"));
    m_helloKey = contentsOf(kFixtures + QStringLiteral("/signing-key.asc"));
    QCOMPARE(sha256(m_hello), kHelloSha256);

    // Made in 2020 without an expiry, it signs in June 2020 and June 2022;
    // a later self-signature then lets it expire at the start of 2021.
    const QString expiring = makeKey(QStringLiteral("Expiring Key"), QStringLiteral("expiring@example.org"),
                                     QStringLiteral("20200101T000000"));
    QVERIFY(!expiring.isEmpty());
    m_signatures[QStringLiteral("before expiry")] = sign(expiring, QStringLiteral("20200601T000000"));
    m_signatures[QStringLiteral("after expiry")] = sign(expiring, QStringLiteral("20220601T000000"));
    gpg({QStringLiteral("--quick-set-expire"), expiring, QStringLiteral("2021-01-01")},
        QStringLiteral("20200201T000000"));

    const QString stranger = makeKey(QStringLiteral("Stranger"), QStringLiteral("stranger@example.org"));
    m_signatures[QStringLiteral("stranger")] = sign(stranger);

    // quick-gen-key leaves a revocation certificate, with a colon in front so
    // that it is not imported by accident.
    const QString revoked = makeKey(QStringLiteral("Revoked Key"), QStringLiteral("revoked@example.org"));
    m_signatures[QStringLiteral("revoked")] = sign(revoked);
    QByteArray certificate =
        contentsOf(m_home + QStringLiteral("/openpgp-revocs.d/") + revoked + QStringLiteral(".rev"));
    certificate.replace(":-----BEGIN", "-----BEGIN");
    const QString certificatePath = m_work.filePath(QStringLiteral("revocation.asc"));
    QVERIFY(writeFile(certificatePath, certificate));
    gpg({QStringLiteral("--import"), certificatePath});

    for (const auto& [role, fingerprint] :
         {std::pair{QStringLiteral("expiring"), expiring}, std::pair{QStringLiteral("stranger"), stranger},
          std::pair{QStringLiteral("revoked"), revoked}}) {
        QVERIFY2(!fingerprint.isEmpty(), qPrintable(role));
        m_fingerprints[role] = fingerprint;
        m_keys[role] = gpg({QStringLiteral("--armor"), QStringLiteral("--export"), fingerprint});
        QVERIFY2(m_keys[role].startsWith("-----BEGIN PGP PUBLIC KEY BLOCK-----"), qPrintable(role));
    }
    for (auto signature = m_signatures.cbegin(); signature != m_signatures.cend(); ++signature)
        QVERIFY2(!signature.value().isEmpty(), qPrintable(signature.key()));
    m_keys[QStringLiteral("hello")] = m_helloKey;
    m_fingerprints[QStringLiteral("hello")] = kHelloFingerprint;
    m_signatures[QStringLiteral("hello")] = m_helloSignature;
}

void ReleaseCheckTest::cleanupTestCase()
{
    // gpg started an agent for the throwaway keys; it must not outlive them.
    QProcess::execute(QStringLiteral("gpgconf"),
                      {QStringLiteral("--homedir"), m_home, QStringLiteral("--kill"), QStringLiteral("gpg-agent")});
}

void ReleaseCheckTest::init()
{
    for (const QString& entry : entriesIn(m_tmp))
        QDir(m_tmp + u'/' + entry).removeRecursively();
}

void ReleaseCheckTest::hostilePinsFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");

    const QByteArray sha = kHelloSha256.toLatin1();
    const QByteArray fpr = kHelloFingerprint.toLatin1();
    const QByteArray good = "hello/hello-2.10.tar.gz 725946 " + sha + ' ' + fpr + '\n';
    QTest::newRow("three fields") << QByteArray("# a comment\n\nhello/hello-2.10.tar.gz 725946 " + sha + '\n')
                                  << QStringLiteral("line 3: expected four fields (name, size, SHA-256, "
                                                    "fingerprints), found 3.");
    QTest::newRow("five fields") << QByteArray(good.trimmed() + " extra\n")
                                 << QStringLiteral("line 1: expected four fields (name, size, SHA-256, "
                                                   "fingerprints), found 5.");
    QTest::newRow("negative size") << QByteArray("hello/h.tar.gz -1 " + sha + ' ' + fpr)
                                   << QStringLiteral("line 1: the size \"-1\" is not a whole number of bytes.");
    QTest::newRow("size beyond any file") << QByteArray("hello/h.tar.gz 9999999999999999999 " + sha + ' ' + fpr)
                                          << QStringLiteral("line 1: the size \"9999999999999999999\" is not a "
                                                            "whole number of bytes.");
    QTest::newRow("short SHA-256") << QByteArray(
        "hello/h.tar.gz 1 " + sha.left(63) + ' '
        + fpr) << QStringLiteral("line 1: the SHA-256 \"%1\" is not 64 hexadecimal digits.").arg(kHelloSha256.left(63));
    QTest::newRow("SHA-256 not hex")
        << QByteArray("hello/h.tar.gz 1 " + sha.left(63) + "g " + fpr)
        << QStringLiteral("line 1: the SHA-256 \"%1g\" is not 64 hexadecimal digits.").arg(kHelloSha256.left(63));
    QTest::newRow("short key ID for a fingerprint") << QByteArray("hello/h.tar.gz 1 " + sha + " A9553245FDE9B739")
                                                    << QStringLiteral("line 1: the fingerprint \"A9553245FDE9B739\" "
                                                                      "is not 40 hexadecimal digits.");
    QTest::newRow("empty fingerprint after a comma") << QByteArray("hello/h.tar.gz 1 " + sha + ' ' + fpr + ',')
                                                     << QStringLiteral("line 1: the fingerprint \"\" is not 40 "
                                                                       "hexadecimal digits.");
    QByteArray many = "hello/h.tar.gz 1 " + sha + ' ' + fpr;
    for (int i = 0; i < ReleasePins::kMaxFingerprints; ++i)
        many += ',' + fpr;
    QTest::newRow("too many fingerprints") << many << QStringLiteral("line 1: more than 32 fingerprints.");
    QTest::newRow("pinned twice") << QByteArray(good + good)
                                  << QStringLiteral("line 2: \"hello/hello-2.10.tar.gz\" is pinned twice.");
    QTest::newRow("keys outside the folder") << QByteArray("../etc/passwd 1 " + sha + ' ' + fpr)
                                             << QStringLiteral("line 1: the file name \"../etc/passwd\" does not "
                                                               "begin with a plain package name.");
    QTest::newRow("absolute name") << QByteArray("/hello/h.tar.gz 1 " + sha + ' ' + fpr)
                                   << QStringLiteral("line 1: the file name \"/hello/h.tar.gz\" does not begin "
                                                     "with a plain package name.");
    QTest::newRow("backslash") << QByteArray("hello\\h.tar.gz 1 " + sha + ' ' + fpr)
                               << QStringLiteral("line 1: the file name \"hello\\h.tar.gz\" holds a control "
                                                 "character or a backslash.");
    QTest::newRow("control character") << QByteArray("hello/h\x01.tar.gz 1 " + sha + ' ' + fpr)
                                       << QStringLiteral("line 1: the file name \"hello/h\x01.tar.gz\" holds a "
                                                         "control character or a backslash.");
    QTest::newRow("not UTF-8") << QByteArray(good + "hello/h\xff.tar.gz 1 " + sha + ' ' + fpr)
                               << QStringLiteral("line 2: the line is not valid UTF-8.");
    QTest::newRow("overlong line") << QByteArray(good + QByteArray(ReleasePins::kMaxLineLength + 1, 'a'))
                                   << QStringLiteral("line 2: the line is longer than 4096 bytes.");
    QTest::newRow("too large") << QByteArray(ReleasePins::kMaxFileSize + 1, '#')
                               << QStringLiteral("is larger than 4194304 bytes, too large for a pins file.");
}

void ReleaseCheckTest::hostilePinsFilesAreRefused()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);

    const QString path = m_work.filePath(QStringLiteral("Pimbro.pins"));
    QVERIFY(writeFile(path, text));
    QString error;
    const std::optional<ReleasePins> pins = ReleasePins::load(path, &error);
    QVERIFY(!pins);
    QCOMPARE(error, path + (message.startsWith(u"line") ? QStringLiteral(", ") : QStringLiteral(" ")) + message);
}

void ReleaseCheckTest::pinsAnswerForTheirFiles()
{
    const QByteArray text = "# name size sha256 fingerprints\r\n"
                            "\r\n"
                            "hello/hello-2.10.tar.gz\t725946  "
                            + kHelloSha256.toUpper().toLatin1() + " " + kHelloFingerprint.toLower().toLatin1()
                            + ",0123456789ABCDEF0123456789ABCDEF01234567\r\n"
                              "own-1.0.tar.xz 0 "
                            + QByteArray(64, '0') + " " + kHelloFingerprint.toLatin1() + "\r\n";
    const QString path = m_work.filePath(QStringLiteral("catalogue/Pimbro.pins"));
    QVERIFY(QDir().mkpath(m_work.filePath(QStringLiteral("catalogue"))));
    QVERIFY(writeFile(path, text));
    QString error;
    const std::optional<ReleasePins> pins = ReleasePins::load(path, &error);
    QVERIFY2(pins, qPrintable(error));
    QCOMPARE(pins->count(), 2);

    const std::optional<ReleasePin> hello = pins->find(kHelloName);
    QVERIFY(hello);
    QCOMPARE(hello->size, 725946);
    QCOMPARE(hello->sha256, kHelloSha256.toLatin1());
    QCOMPARE(hello->fingerprints,
             QStringList({kHelloFingerprint, QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567")}));
    QCOMPARE(pins->keysFile(kHelloName), m_work.filePath(QStringLiteral("catalogue/keys/hello.asc")));
    QCOMPARE(pins->find(QStringLiteral("own-1.0.tar.xz"))->size, 0);
    QCOMPARE(pins->keysFile(QStringLiteral("own-1.0.tar.xz")),
             m_work.filePath(QStringLiteral("catalogue/keys/own-1.0.tar.xz.asc")));
    QVERIFY(!pins->find(QStringLiteral("hello/hello-2.10.tar.xz")));
    QVERIFY(!pins->find(QStringLiteral("HELLO/hello-2.10.tar.gz")));

    QVERIFY(!ReleasePins::load(m_work.filePath(QStringLiteral("no-such.pins")), &error));
    QVERIFY2(error.contains(QStringLiteral("no-such.pins cannot be opened")), qPrintable(error));
    QVERIFY(!ReleasePins::load(m_work.path(), &error));
    QCOMPARE(error, m_work.path() + QStringLiteral(" is not a plain file."));
}

// The files the program ships with agree with each other: every pin names
// a file of the catalogue, and its keys file holds keys gpgv can read.
void ReleaseCheckTest::bundledPinsMatchTheCatalogue()
{
    const QString assets = QStringLiteral(ORVEK_SOURCE_DIR "/assets");
    QString error;
    const std::optional<ReleasePins> pins = ReleasePins::load(assets + QStringLiteral("/Pimbro.pins"), &error);
    QVERIFY2(pins, qPrintable(error));
    QCOMPARE(pins->count(), 34);

    const QStringList lines =
        QString::fromLatin1(contentsOf(assets + QStringLiteral("/Pimbro.dat"))).split(QStringLiteral("\r\n"));
    const int entries = lines.value(0).toInt();
    QStringList pinned;
    for (int entry = 0; entry < entries; ++entry) {
        const QString fileName = lines.value(2 + 4 * entry + 2);
        const std::optional<ReleasePin> pin = pins->find(fileName);
        if (!pin)
            continue;
        pinned << fileName;
        SignatureVerdict unusable{.path = pins->keysFile(fileName)};
        QVERIFY2(!SignatureCheck::dearmor(contentsOf(unusable.path), &unusable.outcome).isEmpty(),
                 qPrintable(unusable.text()));
        QVERIFY2(!pin->fingerprints.isEmpty(), qPrintable(fileName));
    }
    QCOMPARE(pinned.size(), pins->count());
    QVERIFY(pinned.contains(kHelloName));
    QCOMPARE(pins->find(kHelloName)->sha256, kHelloSha256.toLatin1());
}

void ReleaseCheckTest::dearmor_data()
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

void ReleaseCheckTest::dearmor()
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

void ReleaseCheckTest::judgeStatusLines_data()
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

void ReleaseCheckTest::judgeStatusLines()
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

void ReleaseCheckTest::checkOneFile_data()
{
    QTest::addColumn<QString>("data");       // hello, flipped or truncated
    QTest::addColumn<QString>("pinAs");      // whose bytes the pin describes: hello, flipped, or none
    QTest::addColumn<QString>("fileName");   // as the catalogue names it
    QTest::addColumn<QString>("signature");  // a role of m_signatures, "404", "oversized" or "garbage"
    QTest::addColumn<QStringList>("keys");   // roles whose keys are in the keys file
    QTest::addColumn<QStringList>("pinned"); // roles whose fingerprints are pinned
    QTest::addColumn<bool>("hideGpgv");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("told"); // what the user reads; %NAME% for a generated key's fingerprint

    using O = ReleaseVerdict::Outcome;
    const QStringList hello{QStringLiteral("hello")};
    const QString mismatch = QStringLiteral("hello-2.10.tar.gz is not the file the catalogue pins: SHA-256 %1 was "
                                            "expected, %FLIPPED% was received. Nothing was saved.")
                                 .arg(kHelloSha256);
    const QString notVerified =
        QStringLiteral("hello-2.10.tar.gz: The signature did not verify: %1. Nothing was saved.");

    QTest::newRow("real hello 2.10 signature; its subkey has expired since")
        << "hello"
        << "hello" << kHelloName << "hello" << hello << hello << false << int(O::Signed)
        << QStringLiteral("Signed by %1, key %2").arg(kHelloSigner, kHelloFingerprint);
    QTest::newRow("one byte flipped") << "flipped"
                                      << "hello" << kHelloName << "hello" << hello << hello << false << int(O::Rejected)
                                      << mismatch;
    QTest::newRow("one byte flipped, pinned as it is")
        << "flipped"
        << "flipped" << kHelloName << "hello" << hello << hello << false << int(O::Rejected)
        << notVerified.arg(QStringLiteral("the signature by %1 does not match the file: its bytes are not the ones "
                                          "that were signed")
                               .arg(kHelloSigner));
    QTest::newRow("truncated") << "truncated"
                               << "hello" << kHelloName << "hello" << hello << hello << false << int(O::Rejected)
                               << QStringLiteral("hello-2.10.tar.gz is not the file the catalogue pins: 725946 bytes "
                                                 "with SHA-256 %1 were expected, 725945 bytes with SHA-256 "
                                                 "%TRUNCATED% were received. Nothing was saved.")
                                      .arg(kHelloSha256);
    QTest::newRow("valid signature by a key that is not pinned")
        << "hello"
        << "hello" << kHelloName << "stranger" << hello << hello << false << int(O::Rejected)
        << notVerified.arg(QStringLiteral("the signature was made by key %stranger-id%, which is not one of the "
                                          "keys pinned for this file"));
    QTest::newRow("a key in the keys file whose fingerprint is not pinned")
        << "hello"
        << "hello" << kHelloName << "stranger" << QStringList{QStringLiteral("hello"), QStringLiteral("stranger")}
        << hello << false << int(O::Rejected)
        << notVerified.arg(QStringLiteral("it was made by key %stranger%, which is not one of the keys pinned for "
                                          "this file"));
    QTest::newRow("signed before its key expired")
        << "hello"
        << "hello" << kHelloName << "before expiry" << QStringList{QStringLiteral("expiring")}
        << QStringList{QStringLiteral("expiring")} << false << int(O::Signed)
        << QStringLiteral("Signed by Expiring Key <expiring@example.org>, key %expiring%");
    QTest::newRow("signed after its key expired")
        << "hello"
        << "hello" << kHelloName << "after expiry" << QStringList{QStringLiteral("expiring")}
        << QStringList{QStringLiteral("expiring")} << false << int(O::Rejected)
        << notVerified.arg(QStringLiteral("it was made on 2022-06-01 00:00 UTC, after its key had expired on "
                                          "2021-01-01 12:00 UTC"));
    QTest::newRow("revoked key") << "hello"
                                 << "hello" << kHelloName << "revoked" << QStringList{QStringLiteral("revoked")}
                                 << QStringList{QStringLiteral("revoked")} << false << int(O::Rejected)
                                 << notVerified.arg(QStringLiteral(
                                        "the signature was made by the key of Revoked Key <revoked@example.org>, "
                                        "which its owner has revoked"));
    QTest::newRow("no .sig on the server")
        << "hello"
        << "hello" << kHelloName << "404" << hello << hello << false << int(O::ChecksumOnly)
        << QStringLiteral("Signature not found (the server answered 404 Not "
                          "Found); the file matches the catalogue's SHA-256.");
    QTest::newRow("no .sig, and the checksum differs")
        << "flipped"
        << "hello" << kHelloName << "404" << hello << hello << false << int(O::Rejected) << mismatch;
    QTest::newRow("oversized .sig") << "hello"
                                    << "hello" << kHelloName << "oversized" << hello << hello << false
                                    << int(O::Rejected)
                                    << QStringLiteral("hello-2.10.tar.gz: The signature is larger than 65536 bytes, "
                                                      "too large to be one. Nothing was saved.");
    QTest::newRow("a .sig that is no signature")
        << "hello"
        << "hello" << kHelloName << "garbage" << hello << hello << false << int(O::Rejected)
        << notVerified.arg(QStringLiteral("the signature file is not a signature gpgv can read"));
    QTest::newRow("gpgv not on PATH") << "hello"
                                      << "hello" << kHelloName << "hello" << hello << hello << true << int(O::Rejected)
                                      << QStringLiteral("hello-2.10.tar.gz: The signature could not be checked: gpgv, "
                                                        "the program that checks signatures, was not found on PATH. "
                                                        "Install the gpgv package. Nothing was saved.");
    QTest::newRow("gpgv not on PATH, the checksum still checked")
        << "flipped"
        << "hello" << kHelloName << "hello" << hello << hello << true << int(O::Rejected) << mismatch;
    QTest::newRow("pinned, but no keys in its keys file")
        << "hello"
        << "hello" << kHelloName << "hello" << QStringList() << hello << false << int(O::Rejected)
        << QStringLiteral("hello-2.10.tar.gz: The keys file %KEYS% holds no armored public key block. Nothing was "
                          "saved.");
    QTest::newRow("unpinned file") << "hello"
                                   << "none" << kHelloName << "hello" << hello << hello << false << int(O::Unpinned)
                                   << QStringLiteral("Not verified: the catalogue pins no checksum or signing key "
                                                     "for hello/hello-2.10.tar.gz.");
    QTest::newRow("not a file from the catalogue")
        << "hello"
        << "hello" << QString() << "hello" << hello << hello << false << int(O::Unpinned)
        << QStringLiteral("Not verified: it is not a file from the "
                          "catalogue.");
}

void ReleaseCheckTest::checkOneFile()
{
    QFETCH(QString, data);
    QFETCH(QString, pinAs);
    QFETCH(QString, fileName);
    QFETCH(QString, signature);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, pinned);
    QFETCH(bool, hideGpgv);
    QFETCH(int, outcome);
    QFETCH(QString, told);

    QByteArray flipped = m_hello;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x01);
    const QHash<QString, QByteArray> bodies{{QStringLiteral("hello"), m_hello},
                                            {QStringLiteral("flipped"), flipped},
                                            {QStringLiteral("truncated"), m_hello.chopped(1)}};
    const QByteArray body = bodies.value(data);

    QTemporaryDir folder(m_work.filePath(QStringLiteral("row-XXXXXX")));
    QVERIFY(folder.isValid());
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("keys")));
    QByteArray keysFile;
    for (const QString& role : keys)
        keysFile += m_keys.value(role);
    QVERIFY(writeFile(folder.filePath(QStringLiteral("keys/hello.asc")), keysFile));
    QStringList fingerprints;
    for (const QString& role : pinned)
        fingerprints << m_fingerprints.value(role);
    QByteArray pinsText = "# pins of this row\n";
    if (pinAs != u"none") {
        const QByteArray pinned = bodies.value(pinAs);
        pinsText += QStringLiteral("%1 %2 %3 %4\n")
                        .arg(kHelloName)
                        .arg(pinned.size())
                        .arg(sha256(pinned), fingerprints.join(u','))
                        .toUtf8();
    }
    QString error;
    std::optional<ReleasePins> pins =
        ReleasePins::fromText(pinsText, folder.filePath(QStringLiteral("Pimbro.pins")), &error);
    QVERIFY2(pins, qPrintable(error));

    const QString part = folder.filePath(QStringLiteral("hello-2.10.tar.gz.part"));
    QVERIFY(writeFile(part, body));
    FetchedSignature fetched = FetchedSignature::of(m_signatures.value(signature));
    if (signature == u"404")
        fetched = FetchedSignature::missing(QStringLiteral("the server answered 404 Not Found"));
    else if (signature == u"oversized")
        fetched = FetchedSignature::of(QByteArray(SignatureCheck::kMaxSignatureSize + 1, '\x89'));
    else if (signature == u"garbage")
        fetched = FetchedSignature::of(QByteArrayLiteral("<html>Not a signature</html>\n"));
    QVERIFY(!fetched.fetched || !fetched.bytes.isEmpty());

    ReleaseCheck check(std::move(*pins));
    QSignalSpy spy(&check, &ReleaseCheck::finished);
    const QByteArray path = qgetenv("PATH");
    if (hideGpgv)
        qputenv("PATH", folder.path().toLocal8Bit()); // a folder without gpgv
    check.start({part, fileName, body.size(), sha256(body).toLatin1()}, fetched);
    qputenv("PATH", path);
    QVERIFY(spy.isEmpty()); // never from within start()
    QVERIFY(spy.wait(30'000));
    QCOMPARE(spy.size(), 1);
    const auto verdict = spy.at(0).at(0).value<ReleaseVerdict>();

    QString expected = told;
    expected.replace(QStringLiteral("%FLIPPED%"), sha256(flipped))
        .replace(QStringLiteral("%TRUNCATED%"), sha256(m_hello.chopped(1)))
        .replace(QStringLiteral("%KEYS%"), folder.filePath(QStringLiteral("keys/hello.asc")))
        .replace(QStringLiteral("%stranger-id%"), m_fingerprints.value(QStringLiteral("stranger")).right(16));
    for (auto role = m_fingerprints.cbegin(); role != m_fingerprints.cend(); ++role)
        expected.replace(u'%' + role.key() + u'%', role.value());
    QCOMPARE(int(verdict.outcome()), outcome);
    QCOMPARE(verdict.accepted() ? verdict.receipt() : verdict.failure(), expected);
    QVERIFY(verdict.accepted() ? verdict.failure().isEmpty() : verdict.receipt().isEmpty());
    // The check only reads: the download side renames or deletes the .part.
    QCOMPARE(contentsOf(part), body);
    QCOMPARE(entriesIn(m_tmp), QStringList()); // gpgv's private home is gone
    QVERIFY(!check.isRunning());
}

void ReleaseCheckTest::checkWhileTheFileGrows_data()
{
    QTest::addColumn<qint64>("onDisk");         // of the file's bytes, already written when the .sig comes
    QTest::addColumn<QByteArray>("firstBytes"); // written, and read by gpgv, before a start over; empty: none
    QTest::addColumn<QString>("data");          // what the file then holds: hello or flipped
    QTest::addColumn<QString>("pinAs");         // whose bytes the pin describes
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<bool>("hideGpgv");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("told");

    using O = ReleaseVerdict::Outcome;
    // Not the release's first bytes: a gpgv that read them would refuse it.
    QByteArray other = contentsOf(kFixtures + QStringLiteral("/hello-2.10.tar.gz")).first(300'000);
    std::reverse(other.begin(), other.end());
    const QByteArray helloSignature = contentsOf(kFixtures + QStringLiteral("/hello-2.10.tar.gz.asc"));
    const QString signedBy = QStringLiteral("Signed by %1, key %2").arg(kHelloSigner, kHelloFingerprint);
    const QString notVerified =
        QStringLiteral("hello-2.10.tar.gz: The signature did not verify: %1. Nothing was saved.");

    QTest::newRow("written in pieces: signed") << qint64(0) << QByteArray() << "hello"
                                               << "hello" << helloSignature << false << int(O::Signed) << signedBy;
    QTest::newRow("a third on disk when the .sig comes: signed")
        << qint64(250'000) << QByteArray() << "hello"
        << "hello" << helloSignature << false << int(O::Signed) << signedBy;
    QTest::newRow("started over after other first bytes: signed")
        << qint64(0) << other << "hello"
        << "hello" << helloSignature << false << int(O::Signed) << signedBy;
    QTest::newRow("one byte flipped: the checksum refuses it")
        << qint64(0) << QByteArray() << "flipped"
        << "hello" << helloSignature << false << int(O::Rejected)
        << QStringLiteral("hello-2.10.tar.gz is not the file the catalogue pins: SHA-256 %1 was expected, %FLIPPED% "
                          "was received. Nothing was saved.")
               .arg(kHelloSha256);
    QTest::newRow("one byte flipped, pinned as it is: gpgv refuses it")
        << qint64(0) << QByteArray() << "flipped"
        << "flipped" << helloSignature << false << int(O::Rejected)
        << notVerified.arg(QStringLiteral("the signature by %1 does not match the file: its bytes are not the ones "
                                          "that were signed")
                               .arg(kHelloSigner));
    // gpgv gives up on it long before the file is complete.
    QTest::newRow("a .sig that is no signature")
        << qint64(0) << QByteArray() << "hello"
        << "hello" << QByteArrayLiteral("<html>Not a signature</html>\n") << false << int(O::Rejected)
        << notVerified.arg(QStringLiteral("the signature file is not a signature gpgv can read"));
    QTest::newRow("gpgv not on PATH: told once the file is complete")
        << qint64(0) << QByteArray() << "hello"
        << "hello" << helloSignature << true << int(O::Rejected)
        << QStringLiteral("hello-2.10.tar.gz: The signature could not be checked: gpgv, the program that checks "
                          "signatures, was not found on PATH. Install the gpgv package. Nothing was saved.");
}

// The .sig came first: gpgv reads the .part while it is written, and the
// verdict waits for the complete file.
void ReleaseCheckTest::checkWhileTheFileGrows()
{
    QFETCH(qint64, onDisk);
    QFETCH(QByteArray, firstBytes);
    QFETCH(QString, data);
    QFETCH(QString, pinAs);
    QFETCH(QByteArray, signature);
    QFETCH(bool, hideGpgv);
    QFETCH(int, outcome);
    QFETCH(QString, told);

    QByteArray flipped = m_hello;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x01);
    const QByteArray body = data == u"flipped" ? flipped : m_hello;
    const QByteArray pinned = pinAs == u"flipped" ? flipped : m_hello;
    told.replace(QStringLiteral("%FLIPPED%"), sha256(flipped));

    QTemporaryDir folder(m_work.filePath(QStringLiteral("row-XXXXXX")));
    QVERIFY(folder.isValid());
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("keys")));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("keys/hello.asc")), m_helloKey));
    const QByteArray pinsText = QStringLiteral("%1 %2 %3 %4\n")
                                    .arg(kHelloName)
                                    .arg(pinned.size())
                                    .arg(sha256(pinned), kHelloFingerprint)
                                    .toUtf8();
    QString error;
    std::optional<ReleasePins> pins =
        ReleasePins::fromText(pinsText, folder.filePath(QStringLiteral("Pimbro.pins")), &error);
    QVERIFY2(pins, qPrintable(error));

    const QString part = folder.filePath(QStringLiteral("hello-2.10.tar.gz.part"));
    QFile writer(part);
    QVERIFY(writer.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    ReleaseCheck check(std::move(*pins));
    if (!hideGpgv)
        check.setGpgvProgram(writeRecordingGpgv());
    QSignalSpy spy(&check, &ReleaseCheck::finished);
    const auto write = [&](const QByteArray& bytes) {
        // In three pieces, with the event loop turning between them.
        for (qsizetype at = 0, piece = bytes.size() / 3 + 1; at < bytes.size(); at += piece) {
            QVERIFY(writer.write(bytes.mid(at, piece)) == bytes.mid(at, piece).size());
            check.fileGrew(writer.size());
            QCoreApplication::processEvents();
        }
    };

    QVERIFY(writer.write(body.first(onDisk)) == onDisk);
    const QByteArray path = qgetenv("PATH");
    if (hideGpgv)
        qputenv("PATH", folder.path().toLocal8Bit()); // a folder without gpgv
    check.startEarly(part, kHelloName, signature);
    qputenv("PATH", path);
    QVERIFY(check.isRunning());
    check.fileGrew(onDisk);
    if (!firstBytes.isEmpty()) {
        write(firstBytes);
        QTRY_COMPARE(fedToGpgv().value(0).size(), firstBytes.size());
        QVERIFY(writer.resize(0));
        QVERIFY(writer.seek(0));
        check.fileTruncated();
    }
    write(body.sliced(onDisk));
    QCoreApplication::processEvents();
    QVERIFY(spy.isEmpty()); // whatever gpgv found, not before the file is complete

    check.complete({part, kHelloName, body.size(), sha256(body).toLatin1()});
    QVERIFY(spy.isEmpty()); // never from within complete()
    QVERIFY(spy.wait(30'000));
    QCOMPARE(spy.size(), 1);
    const auto verdict = spy.at(0).at(0).value<ReleaseVerdict>();
    QCOMPARE(int(verdict.outcome()), outcome);
    QCOMPARE(verdict.accepted() ? verdict.receipt() : verdict.failure(), told);
    if (!hideGpgv && signature == m_helloSignature && pinned == body) {
        // The last run read the file from its first byte to its last, once.
        const QList<QByteArray> fed = fedToGpgv();
        QCOMPARE(fed.size(), firstBytes.isEmpty() ? 1 : 2);
        if (!firstBytes.isEmpty())
            QVERIFY(fed.first() == firstBytes);
        QVERIFY(fed.last() == body);
    }
    QCOMPARE(contentsOf(part), body);
    QTRY_COMPARE(entriesIn(m_tmp), QStringList()); // every gpgv home is gone
    QVERIFY(!check.isRunning());
}

void ReleaseCheckTest::cancelKillsGpgvAndRemovesItsHome_data()
{
    QTest::addColumn<bool>("streaming");
    QTest::newRow("checking a complete file") << false;
    QTest::newRow("reading a file still written") << true;
}

void ReleaseCheckTest::cancelKillsGpgvAndRemovesItsHome()
{
    QFETCH(bool, streaming);
    const QString keys = m_work.filePath(QStringLiteral("hello.asc"));
    QVERIFY(writeFile(keys, m_helloKey));
    SignatureCheck check;
    check.setGpgvProgram(writeSleepingGpgv());
    QSignalSpy spy(&check, &SignatureCheck::finished);
    const QString file = kFixtures + QStringLiteral("/hello-2.10.tar.gz");
    if (streaming) {
        check.startStreaming(file, m_helloSignature, keys, {kHelloFingerprint});
        check.fileGrew(m_hello.size() / 2);
    } else {
        check.start(file, m_helloSignature, keys, {kHelloFingerprint});
    }
    const QString pidFile = m_work.filePath(QStringLiteral("sleeping-gpgv.pid"));
    QTRY_VERIFY(!contentsOf(pidFile).trimmed().isEmpty());
    const pid_t pid = contentsOf(pidFile).trimmed().toInt();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid, 0), 0);
    QCOMPARE(entriesIn(m_tmp).size(), 1);
    QVERIFY(check.isRunning());

    check.cancel();
    QVERIFY(!check.isRunning());
    QCOMPARE(::kill(pid, 0), -1); // killed and reaped
    QCOMPARE(entriesIn(m_tmp), QStringList());
    QCoreApplication::processEvents();
    QCOMPARE(spy.size(), 0);
}

// The download side renames the file on an accepted verdict, so one that
// arrives after a cancel would save a file the user gave up on.
void ReleaseCheckTest::aCancelledCheckReportsNothing()
{
    ReleaseCheck check{ReleasePins()};
    QSignalSpy spy(&check, &ReleaseCheck::finished);
    check.start({kFixtures + QStringLiteral("/hello-2.10.tar.gz"), kHelloName, m_hello.size(), kHelloSha256.toLatin1()},
                FetchedSignature::of(m_helloSignature));
    QVERIFY(check.isRunning());
    check.cancel();
    QVERIFY(!check.isRunning());
    QCoreApplication::processEvents();
    QCOMPARE(spy.size(), 0);

    // A new check after the cancel reports once, for itself.
    check.start({kFixtures + QStringLiteral("/hello-2.10.tar.gz"), QString(), m_hello.size(), kHelloSha256.toLatin1()},
                FetchedSignature::of(m_helloSignature));
    QVERIFY(spy.wait(5000));
    QCoreApplication::processEvents();
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).value<ReleaseVerdict>().receipt(),
             QStringLiteral("Not verified: it is not a file from the catalogue."));
}

void ReleaseCheckTest::aGpgvThatHangsIsKilledAtTheTimeout()
{
    const QString keys = m_work.filePath(QStringLiteral("hello.asc"));
    QVERIFY(writeFile(keys, m_helloKey));
    SignatureCheck check;
    check.setGpgvProgram(writeSleepingGpgv());
    check.setTimeout(200);
    QSignalSpy spy(&check, &SignatureCheck::finished);
    check.start(kFixtures + QStringLiteral("/hello-2.10.tar.gz"), m_helloSignature, keys, {kHelloFingerprint});
    QVERIFY(spy.wait(10'000));
    const auto verdict = spy.at(0).at(0).value<SignatureVerdict>();
    QVERIFY(!verdict.valid());
    QCOMPARE(verdict.text(),
             QStringLiteral("The signature could not be checked: gpgv did not finish within 0.2 seconds."));
    const pid_t pid = contentsOf(m_work.filePath(QStringLiteral("sleeping-gpgv.pid"))).trimmed().toInt();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid, 0), -1);
    QCOMPARE(entriesIn(m_tmp), QStringList());
}

void ReleaseCheckTest::gpgvFilesAreWrittenThrough_data()
{
    QTest::addColumn<QString>("path"); // FOLDER stands for a scratch folder
    QTest::addColumn<int>("error");

    QTest::newRow("a new file") << QStringLiteral("FOLDER/pinned.gpg") << 0;
    QTest::newRow("a device that is always full") << QStringLiteral("/dev/full") << ENOSPC;
    QTest::newRow("in a folder that is not there") << QStringLiteral("FOLDER/gone/pinned.gpg") << ENOENT;
    QTest::newRow("a link in its place") << QStringLiteral("FOLDER/link") << ELOOP;
}

void ReleaseCheckTest::gpgvFilesAreWrittenThrough()
{
    QFETCH(QString, path);
    QFETCH(int, error);

    if (path == u"/dev/full" && !QFileInfo::exists(path))
        QSKIP("there is no /dev/full here");
    QTemporaryDir folder(m_work.filePath(QStringLiteral("write-XXXXXX")));
    QVERIFY(folder.isValid());
    path.replace(QStringLiteral("FOLDER"), folder.path());
    const QString linkTarget = folder.filePath(QStringLiteral("target"));
    QVERIFY(QFile::link(linkTarget, folder.filePath(QStringLiteral("link"))));

    // Larger than a pipe or a page, so it takes more than one write on some systems.
    QByteArray bytes(300'000, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 256);
    QCOMPARE(SignatureCheck::writeWholeFile(path, bytes), error);
    if (error == 0) {
        QVERIFY(contentsOf(path) == bytes);
        const QFileDevice::Permissions others =
            QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
        QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions()); // nobody else reads it
    }
    QVERIFY(!QFileInfo::exists(linkTarget)); // a link is never written through
}

void ReleaseCheckTest::aFullDiskIsNamed_data()
{
    QTest::addColumn<qint64>("room");               // bytes left in the temporary folder
    QTest::addColumn<FullFolder::Inodes>("inodes"); // whether a file or folder may still be made there
    QTest::addColumn<bool>("streaming");            // the .sig came while the file was still written
    // What had no room, as a pattern after "the disk is full, so "; FULL
    // stands for the full folder.
    QTest::addColumn<QString>("unwritten");

    constexpr auto left = FullFolder::Inodes::Left;
    QTest::newRow("no room: the keyring")
        << qint64(0) << left << false << QStringLiteral("FULL/orvek-gpgv-\\w{6}/pinned\\.gpg could not be written");
    QTest::newRow("room for the keyring only: the signature")
        << 2 * FullFolder::kPage << left << false
        << QStringLiteral("FULL/orvek-gpgv-\\w{6}/file\\.sig could not be written");
    QTest::newRow("no room while the file grows: told once it is complete")
        << qint64(0) << left << true << QStringLiteral("FULL/orvek-gpgv-\\w{6}/pinned\\.gpg could not be written");
    QTest::newRow("room but no inode: gpgv's private folder")
        << 2 * FullFolder::kPage << FullFolder::Inodes::NoneLeft << false
        << QStringLiteral("no private folder for gpgv could be made in FULL");
}

// The temporary folder fills up, or runs out of inodes, while gpgv's home,
// keyring and signature are written: the user is told the disk is full and
// where, not that the signature is bad, the file is refused, and nothing is
// left in the folder.
void ReleaseCheckTest::aFullDiskIsNamed()
{
    QFETCH(qint64, room);
    QFETCH(FullFolder::Inodes, inodes);
    QFETCH(bool, streaming);
    QFETCH(QString, unwritten);

    SignatureVerdict::Outcome armorProblem = SignatureVerdict::Outcome::Signed;
    const QByteArray keyring = SignatureCheck::dearmor(m_helloKey, &armorProblem);
    // The rows count on hello's keyring taking two pages and its signature one.
    QVERIFY(keyring.size() > FullFolder::kPage && keyring.size() <= 2 * FullFolder::kPage);
    QVERIFY(!m_helloSignature.isEmpty());

    QTemporaryDir folder(m_work.filePath(QStringLiteral("row-XXXXXX")));
    QVERIFY(folder.isValid());
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("keys")));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("keys/hello.asc")), m_helloKey));
    const QByteArray pinsText = QStringLiteral("%1 %2 %3 %4\n")
                                    .arg(kHelloName)
                                    .arg(m_hello.size())
                                    .arg(kHelloSha256, kHelloFingerprint)
                                    .toUtf8();
    QString problem;
    std::optional<ReleasePins> pins =
        ReleasePins::fromText(pinsText, folder.filePath(QStringLiteral("Pimbro.pins")), &problem);
    QVERIFY2(pins, qPrintable(problem));

    const FullFolder full(m_work.filePath(QStringLiteral("full")), room, inodes);
    if (!full.problem().isEmpty())
        QSKIP(qPrintable(QStringLiteral("no full folder can be made here: ") + full.problem()));
    qputenv("TMPDIR", full.path().toLocal8Bit());
    const auto restore = qScopeGuard([this] { qputenv("TMPDIR", m_tmp.toLocal8Bit()); });

    ReleaseCheck check(std::move(*pins));
    QSignalSpy spy(&check, &ReleaseCheck::finished);
    const QString file = kFixtures + QStringLiteral("/hello-2.10.tar.gz");
    const ReleaseFile complete{file, kHelloName, m_hello.size(), kHelloSha256.toLatin1()};
    if (streaming) {
        check.startEarly(file, kHelloName, m_helloSignature);
        check.fileGrew(m_hello.size() / 2);
        QTest::qWait(50);
        QVERIFY(spy.isEmpty()); // not before the file is complete
        check.complete(complete);
    } else {
        check.start(complete, FetchedSignature::of(m_helloSignature));
    }
    QVERIFY(spy.wait(30'000));
    QCOMPARE(spy.size(), 1);
    const auto verdict = spy.at(0).at(0).value<ReleaseVerdict>();
    QCOMPARE(verdict.outcome(), ReleaseVerdict::Outcome::Rejected);
    const QRegularExpression told(
        QStringLiteral("^hello-2\\.10\\.tar\\.gz: The signature could not be checked: the disk is full, so "
                       "%1\\. Nothing was saved\\.$")
            .arg(QString(unwritten).replace(QStringLiteral("FULL"), QRegularExpression::escape(full.path()))));
    QVERIFY2(told.match(verdict.failure()).hasMatch(), qPrintable(verdict.failure()));
    QCOMPARE(full.entries(), QStringList()); // gpgv's private home is gone
    QVERIFY(!check.isRunning());
}

QTEST_GUILESS_MAIN(ReleaseCheckTest)
#include "tst_releasecheck.moc"
