// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/transport/TransferFailure.h"
#include "downloads/verification/ReleasePins.h"
#include "downloads/verification/ReportOnce.h"
#include "downloads/verification/SignatureCheck.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

// One completed download, as the download side hands it over before the
// file gets its final name.
struct ReleaseFile
{
    QString path;      // the .part file on disk
    QString fileName;  // the catalogue's third item it was fetched as; empty when not from the catalogue
    qint64 size = 0;   // bytes received
    QByteArray sha256; // hexadecimal, computed while the body streamed in
};

// Why a file's .sig is not at hand: a code, and the details its clause is
// made of (downloadText::signatureMissing words it).
struct SignatureAbsence
{
    enum class Cause {
        Refused,    // the server at url answered status, reasonPhrase
        NotFetched, // the transfer from url failed: transfer
        TooSlow,    // it did not all come from url within limit
        NoFile,     // path: no signature file is beside the file on disk
    };

    // Every member has an initializer, so an absence names only the details
    // its cause has.
    Cause cause = Cause::NoFile;
    int status = 0;
    QString reasonPhrase{};
    QUrl url{};
    TransferFailure transfer{};
    std::chrono::milliseconds limit{0};
    QString path{};
};

// The file's .sig as fetched, or why it was not.
struct FetchedSignature
{
    bool fetched = false;
    QByteArray bytes;
    SignatureAbsence why; // when not fetched

    static FetchedSignature of(const QByteArray& bytes) { return {true, bytes, {}}; }
    static FetchedSignature missing(const SignatureAbsence& why) { return {false, {}, why}; }
};

// What the checks concluded about one file: why, with the details its
// sentence needs (downloadText words it).
struct ReleaseVerdict
{
    enum class Outcome {
        Signed,       // size, SHA-256 and signature by a pinned key all match
        ChecksumOnly, // pinned, its .sig could not be fetched, size and SHA-256 match
        Unpinned,     // nothing to check it against
        Rejected,     // a check failed: the file must not be saved
    };
    enum class Reason {
        SignatureVerified, // Signed: signature
        SignatureMissing,  // ChecksumOnly: whyNoSignature
        NotFromCatalogue,  // Unpinned
        NotPinned,         // Unpinned: fileName
        NoPinsFile,        // Unpinned: detail, the pins file's path
        PinsUnreadable,    // Rejected: name; detail, what is wrong with the pins file
        SizeMismatch,      // Rejected: name, the expected and received size and SHA-256
        Sha256Mismatch,    // Rejected: name, the expected and received SHA-256
        SignatureRefused,  // Rejected: name, signature
        CheckNeverStarted, // Rejected: name; the .sig came, but gpgv was never given the file
        // A new reason goes last, with its row in ReleaseCheck.cpp's table;
        // the table counts the reasons by the last one.
    };

    // Every member has an initializer, so a verdict names only the details
    // its reason has.
    Reason reason = Reason::CheckNeverStarted;
    QString name{};     // the file's name in messages: the last part of its catalogue name or path
    QString fileName{}; // the catalogue's name for it
    qint64 expectedSize = 0;
    QByteArray expectedSha256{};
    qint64 receivedSize = 0;
    QByteArray receivedSha256{};
    SignatureVerdict signature{};
    SignatureAbsence whyNoSignature{};
    QString detail{};

    Outcome outcome() const;
    bool accepted() const { return outcome() != Outcome::Rejected; }
    // For the receipt when accepted: who signed it, or why it is unverified.
    QString receipt() const;
    // When rejected: names the file and says what did not match.
    QString refusal() const;
    // The refusal, saying that nothing was saved.
    QString failure() const;
};

Q_DECLARE_METATYPE(ReleaseVerdict)

// Checks one completed file against its pin: size and SHA-256 first, then
// the detached signature with SignatureCheck. The caller fetches the .sig
// (with the download's own limits) only when checkWithoutSignature() leaves
// the decision to it.
class ReleaseCheck final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReleaseCheck)

public:
    explicit ReleaseCheck(ReleasePins pins, QObject* parent = nullptr);
    ~ReleaseCheck() override;

    // Passed on to the SignatureCheck.
    void setGpgvProgram(const QString& program);

    // The verdict that needs no signature: an unpinned file, or one whose
    // size or SHA-256 differ from its pin. Nothing when the file matches its
    // pin, so its signature decides.
    std::optional<ReleaseVerdict> checkWithoutSignature(const ReleaseFile& file) const;

    // Checks the file completely and ends with finished(), never from within
    // this call. A check already running is cancelled first.
    void start(const ReleaseFile& file, const FetchedSignature& signature);
    // When the .sig is there before the file is complete: gpgv starts on
    // the file at `path` while it is still being written, told of it by
    // fileGrew() and fileTruncated(), so little is left to check at the end.
    // Nothing is emitted before complete().
    void startEarly(const QString& path, const QString& fileName, const QByteArray& signature);
    void fileGrew(qint64 bytes);
    void fileTruncated();
    // Ends a check begun with startEarly(): the now complete file's size and
    // SHA-256 are checked against its pin first, and a mismatch refuses it
    // whatever gpgv says; otherwise gpgv's verdict decides, as with start().
    // Ends with finished(), never from within this call.
    void complete(const ReleaseFile& file);

    // Stops a running check (and its gpgv); finished() is not emitted.
    void cancel();
    bool isRunning() const;

Q_SIGNALS:
    void finished(const ReleaseVerdict& verdict);

private:
    void onSignatureChecked(const SignatureVerdict& verdict);

    ReleasePins m_pins;
    SignatureCheck* m_signatureCheck = nullptr;
    ReleaseFile m_file; // the file checked, for the verdict's words
    ReportOnce<ReleaseVerdict> m_report;
};
