// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/verification/ReleaseCheck.h"
#include "downloads/verification/SignatureCheck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// What the tests of a release check share: GNU hello 2.10 as Debian ships
// it, a TMPDIR of their own where a gpgv home left behind shows, and, for
// those that need them, signatures made at test time by throwaway keys (one
// not pinned, one that expired, one revoked).
namespace releaseFixture {

const QString kFixtures = QStringLiteral(ORVEK_SOURCE_DIR "/tests/downloads/fixtures/hello-2.10");
const QString kHelloName = QStringLiteral("hello/hello-2.10.tar.gz");
const QString kHelloFingerprint = QStringLiteral("8ED396E37E38D471A00530D3A9553245FDE9B739");
const QString kHelloSha256 = QStringLiteral("31e066137a962676e89f69d1b65382de95a7ef7d914b8cb956f41ea72e0f516b");
const QString kHelloSigner = QStringLiteral("Sami Kerola (https://www.iki.fi/kerolasa/) <kerolasa@iki.fi>");

inline QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

inline QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

inline QStringList entriesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}


class ReleaseFixture
{
protected:
    // Every test of a release check starts here; QTest::currentTestFailed()
    // tells the caller whether it may go on.
    void prepare()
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
    }

    // The throwaway keys and their signatures of the release, with gpg.
    void makeThrowawayKeys()
    {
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

    // gpg started an agent for the throwaway keys; it must not outlive them.
    void stopAgent()
    {
        QProcess::execute(QStringLiteral("gpgconf"),
                          {QStringLiteral("--homedir"), m_home, QStringLiteral("--kill"), QStringLiteral("gpg-agent")});
    }

    void emptyTmp()
    {
        for (const QString& entry : entriesIn(m_tmp))
            QDir(m_tmp + u'/' + entry).removeRecursively();
    }

    QByteArray gpg(const QStringList& arguments, const QString& fakedTime = {})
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

    QString fingerprintOf(const QString& email)
    {
        const QByteArray colons = gpg({QStringLiteral("--with-colons"), QStringLiteral("--list-keys"), email});
        static const QRegularExpression fpr(QStringLiteral("^fpr:+([0-9A-F]{40}):"),
                                            QRegularExpression::MultilineOption);
        return fpr.match(QString::fromLatin1(colons)).captured(1);
    }

    QString makeKey(const QString& name, const QString& email, const QString& fakedTime = {})
    {
        gpg({QStringLiteral("--quick-gen-key"), QStringLiteral("%1 <%2>").arg(name, email), QStringLiteral("ed25519"),
             QStringLiteral("sign"), QStringLiteral("never")},
            fakedTime);
        return fingerprintOf(email);
    }

    QByteArray sign(const QString& fingerprint, const QString& fakedTime = {})
    {
        return gpg({QStringLiteral("--local-user"), fingerprint, QStringLiteral("--output"), QStringLiteral("-"),
                    QStringLiteral("--detach-sign"), kFixtures + QStringLiteral("/hello-2.10.tar.gz")},
                   fakedTime);
    }

    // A stand-in for gpgv that says where it runs and then never answers.
    QString writeSleepingGpgv()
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
    QString writeRecordingGpgv()
    {
        const QString folder = m_work.filePath(QStringLiteral("fed"));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const QString path = m_work.filePath(QStringLiteral("recording-gpgv"));
        writeFile(
            path,
            QStringLiteral("#!/bin/sh\necho $$ >> '%1/runs'\ntee '%1/fed.'$$ | gpgv \"$@\"\n").arg(folder).toUtf8());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    QList<QByteArray> fedToGpgv()
    {
        const QString folder = m_work.filePath(QStringLiteral("fed"));
        QList<QByteArray> fed;
        for (const QByteArray& pid : contentsOf(folder + QStringLiteral("/runs")).split('\n'))
            if (!pid.isEmpty())
                fed << contentsOf(folder + QStringLiteral("/fed.") + QString::fromLatin1(pid));
        return fed;
    }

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

} // namespace releaseFixture
