#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

class QTemporaryDir;
class QTimer;

// How the check of one detached signature ended.
struct SignatureVerdict
{
    bool valid = false;
    QString signer;      // the user ID the signature names, "NAME <address>"
    QString fingerprint; // the signing key's primary-key fingerprint, when known
    QDateTime signedAt;  // when known
    // "Signed by NAME <address>, key FINGERPRINT", or what failed, in words.
    QString text;
};

Q_DECLARE_METATYPE(SignatureVerdict)

// Checks a detached OpenPGP signature of a file on disk with gpgv, against a
// keyring made only of the keys pinned for that file. gpgv runs in a private
// temporary home, so the user's keyring and configuration are never read and
// no keyserver is asked; the home is removed when the check ends.
//
// Only a VALIDSIG whose primary-key fingerprint is pinned counts, and only
// with gpgv's exit status 0 beside it. A signature made while its key was
// valid stays good after the key expired; one made after the key had expired
// fails.
class SignatureCheck final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignatureCheck)

public:
    static constexpr qsizetype kMaxSignatureSize = 64 * 1024;
    static constexpr qint64 kMaxKeysFileSize = 1024 * 1024;
    static constexpr int kDefaultTimeoutMs = 30'000;

    explicit SignatureCheck(QObject* parent = nullptr);
    ~SignatureCheck() override; // kills a running gpgv and removes its home

    // gpgv to run: a bare name is looked up on PATH when a check starts, a
    // path is taken as it is. "gpgv" unless told otherwise.
    void setGpgvProgram(const QString& program);
    void setTimeout(int milliseconds);

    // Checks `signature` (at most kMaxSignatureSize bytes) of the file at
    // `filePath`, made by a key in the armored `keysFile` whose primary-key
    // fingerprint is one of `fingerprints`. Ends with finished(), never from
    // within this call. A check already running is cancelled first.
    void start(const QString& filePath, const QByteArray& signature, const QString& keysFile,
               const QStringList& fingerprints);
    // Kills a running gpgv; finished() is not emitted.
    void cancel();
    bool isRunning() const;

    // gpgv's status lines judged, apart from running it: what a check
    // concludes from the lines, the exit status and the pinned fingerprints.
    static SignatureVerdict judge(const QByteArray& statusLines, int exitCode, const QStringList& fingerprints);
    // The binary keyring gpgv reads, from one or more armored public-key
    // blocks; empty, with *error set, when the text holds none that decodes.
    static QByteArray dearmor(const QByteArray& armored, QString* error);

Q_SIGNALS:
    void finished(const SignatureVerdict& verdict);

private:
    void failLater(const QString& text);
    void onProcessFinished(int exitCode, QProcess::ExitStatus status);
    void onProcessError(QProcess::ProcessError error);
    void onTimeout();
    void finish(const SignatureVerdict& verdict);
    void stopProcess();

    QString m_program = QStringLiteral("gpgv");
    int m_timeoutMs = kDefaultTimeoutMs;
    QStringList m_fingerprints;
    QProcess* m_process = nullptr;
    QTimer* m_timer = nullptr;
    std::unique_ptr<QTemporaryDir> m_home;
    bool m_pending = false; // a failure found before gpgv ran waits to be reported
    quint64 m_generation = 0; // tells a queued failure of an old check from the current one
};
