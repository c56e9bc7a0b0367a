// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/verification/ReportOnce.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QMetaType>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class StreamFeeder;
class QTimer;

// How the check of one detached signature ended: what happened, with the
// details the sentence about it needs (downloadText words it).
struct SignatureVerdict
{
    enum class Outcome {
        Signed, // by a pinned key: signer, fingerprint, signedAt
        // Found before gpgv could run, or while it ran.
        SignatureTooLarge,    // number: the limit in bytes
        GpgvNotFound,         // detail: the program as configured
        KeysFileUnreadable,   // path: the keys file
        KeysFileTooLarge,     // path; number: the limit in bytes
        KeysBlockUndecodable, // path
        KeysBlockUnended,     // path
        KeysFileWithoutKeys,  // path
        GpgvHomeNotMade,      // path: the temporary folder it was to be in; number: errno
        CheckFileNotWritten,  // path; number: errno
        FileNotReadBack,      // path: the growing file; detail: the system's words
        GpgvPipeNotMade,      // detail: the system's words
        GpgvCrashed,          //
        GpgvNotStarted,       // detail: QProcess's words
        GpgvTimedOut,         // number: the timeout in milliseconds
        GpgvEndedEarly,       // it never read the whole growing file
        // gpgv's status lines, judged.
        BadSignature,         // signer
        KeyRevoked,           // signer
        SignatureExpired,     //
        KeyUnknown,           // keyId
        Uncheckable,          // keyId; detail: gpgv's reason code
        NotASignature,        //
        SignatureCount,       // number: how many signatures, not one
        NotReportedValid,     //
        KeyNotPinned,         // fingerprint: the signing key's primary one
        NotOfAFile,           // detail: the signature class
        Undated,              //
        KeyExpiryUnknown,     //
        SignedAfterKeyExpiry, // signedAt, keyExpiredAt
        GpgvFailed,           // number: its exit status
    };

    // Every member has an initializer, so a verdict names only the details
    // its outcome has ({.outcome = ..., .path = ...}).
    Outcome outcome = Outcome::NotReportedValid;
    QString signer{};      // the user ID the signature names, "NAME <address>"
    QString fingerprint{}; // the signing key's primary-key fingerprint, when known
    QString keyId{};       // the key gpgv names when it cannot use it
    QDateTime signedAt{};  // when known
    QDateTime keyExpiredAt{};
    QString path{};
    QString detail{};
    qint64 number = 0;

    bool valid() const { return outcome == Outcome::Signed; }
    // "Signed by NAME <address>, key FINGERPRINT", or what failed.
    QString text() const;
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
    static constexpr qint64 kFeedBacklog = 1024 * 1024;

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
    // Like start(), for a file that is still being written: gpgv reads it
    // from its standard input, fed from `filePath` on a thread of its own as
    // fileGrew() says more is on disk, so it has checked nearly all of it when
    // the last byte lands. Only the pipe, at most kFeedBacklog bytes, holds
    // what waits for gpgv.
    // finished() comes only after endOfFile(), whatever gpgv does before.
    void startStreaming(const QString& filePath, const QByteArray& signature, const QString& keysFile,
                        const QStringList& fingerprints);
    // The file now holds `bytes` bytes, all written.
    void fileGrew(qint64 bytes);
    // The file was cut back to nothing: gpgv starts again from its first byte.
    void fileTruncated();
    // The file is complete at `size` bytes: the rest is fed, gpgv's input
    // closed, and the timeout starts.
    void endOfFile(qint64 size);
    bool isStreaming() const { return m_streaming; }

    // Kills a running gpgv; finished() is not emitted.
    void cancel();
    bool isRunning() const;

    // gpgv's status lines judged, apart from running it: what a check
    // concludes from the lines, the exit status and the pinned fingerprints.
    static SignatureVerdict judge(const QByteArray& statusLines, int exitCode, const QStringList& fingerprints);
    // The binary keyring gpgv reads, from one or more armored public-key
    // blocks; empty, with *problem set to one of the KeysBlock... or
    // KeysFileWithoutKeys outcomes, when the text holds none that decodes.
    static QByteArray dearmor(const QByteArray& armored, SignatureVerdict::Outcome* problem);
    // Writes `bytes` to a new file at `path` that only this user may read,
    // and closes it: 0 once every byte is with the file system, otherwise the
    // errno of the open, write or close that failed (ENOSPC: the disk is
    // full). gpgv reads the files it is given through the page cache, so they
    // are not synced.
    static int writeWholeFile(const QString& path, const QByteArray& bytes);

Q_SIGNALS:
    void finished(const SignatureVerdict& verdict);

private:
    // Writes gpgv's keyring and the signature into a new private home; why
    // not, when it cannot or when they are unusable.
    std::optional<SignatureVerdict> prepare(const QByteArray& signature, const QString& keysFile);
    void launch(const QString& dataArgument);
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
    class Home;
    std::unique_ptr<Home> m_home;
    QString m_resolvedProgram;
    QString m_keyringPath;
    QString m_signaturePath;
    // While streaming: what startStreaming() was given, to start over with.
    bool m_streaming = false;
    QString m_streamPath;
    QByteArray m_streamSignature;
    QString m_streamKeysFile;
    QFile m_source;                                // the growing file, read as gpgv takes it
    std::unique_ptr<StreamFeeder> m_feeder;        // fills gpgv's standard input from m_source
    bool m_fileComplete = false;                   // endOfFile() came
    std::optional<SignatureVerdict> m_heldVerdict; // the verdict before endOfFile()
    ReportOnce<SignatureVerdict> m_report;
};
