// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/job/DownloadRequest.h"
#include "downloads/job/DownloadResult.h"
#include "downloads/job/DownloadSettings.h"
#include "downloads/job/DownloadText.h"
#include "downloads/job/FilePlacement.h"
#include "downloads/job/HostSequence.h"
#include "downloads/job/PartFile.h"
#include "downloads/job/SignIn.h"
#include "downloads/job/StreamHasher.h"
#include "downloads/transport/HttpTransfer.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

// Streams one download to "<target>.part" beside the target and gives it the
// target's name only when every byte has arrived, been written and been
// verified. A broken transfer is tried again after a wait, resuming from the
// .part when the server proves the file has not changed and starting over
// otherwise; a retry must bring the same kind of answer as the first (a file,
// of the size announced), and one that fails where the first answer was
// redirected to goes back to the address the user chose. No answer makes the
// .part longer than that size. The bytes are hashed on a thread of their own
// while they arrive. Pausing closes the connection and keeps the .part, its
// lock and the validators; resuming goes on as a retry does. While bytes
// arrive the .part is put on the disk every few seconds or megabytes, off the
// event loop, and partSynced() says how much of it a power cut would leave.
// Cancelling,
// failing, or destroying the job mid-way removes the .part it made (if the
// name still leads to it) and leaves any existing target untouched; a
// complete .part that cannot be given its name is kept, and the failure says
// where. Keeping it for later ends the job too, but leaves the .part closed
// and unlocked where it is, for a later run to resume.
//
// A pinned file may come from mirrors (DownloadRequest::mirrors). When its
// host fails in a way the retries did not mend, or that none would, the job
// moves on to the next mirror at once, keeping the bytes already in the
// .part: the pin, not a validator, decides whether they belong together. A
// complete file refused for its bytes is fetched once more from zero, from
// the next mirror, before it is refused for good.
class DownloadJob final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadJob)

public:
    enum class State {
        NotStarted,     // start() goes to Transferring, or Done when the .part cannot be made
        Transferring,   // waits for the answer and its bytes; to Finishing, WaitingToRetry, Paused or Done
        Rehashing,      // waits for the hash of the .part read back; then sends a resume, to Transferring (or Paused)
        WaitingToRetry, // waits out the delay before a retry; to Rehashing, Transferring or Paused
        GaveUp,         // waits for the user's retry() (to Rehashing or Transferring) or cancel()
        Paused,         // no connection; waits for the user's resume() (to Rehashing or Transferring) or cancel()
        Finishing,      // every byte is on disk; waits for the last of the hashing, to Verifying or placing
        SigningIn,      // waits for the user's name and password; then sends the request again, or Done
        Verifying,      // waits for the verifier; then the file is placed
        NameTaken,      // waits for the user: replaceTakenName(), saveAs() or cancel()
        Done,           // finished() was emitted; from any state by cancel(), keepForLater() or a failure
    };
    Q_ENUM(State)

    // What an earlier run left of a download: its .part beside the target,
    // where its bytes came from and what they were checked against.
    struct KeptPart
    {
        QUrl sourceUrl;
        QByteArray etag;
        QByteArray lastModified;
        qint64 total = -1;
        // The bytes of the .part a resume may build on; any past them are cut away.
        qint64 trustedLength = 0;
        qint64 syncedLength = 0;
    };

    // Takes over the first answer's transfer, its head read and its body held back.
    DownloadJob(std::unique_ptr<HttpTransfer> transfer, const DownloadRequest& request, const QString& targetPath,
                const DownloadSettings& settings, QObject* parent = nullptr);
    // Goes on with a kept .part: start() takes it up (it must still be
    // there, and nobody else's), cuts it back to what can be trusted and
    // asks for the rest as a resume after Pause does, or for the whole file
    // when the rest cannot be asked for safely.
    DownloadJob(const DownloadRequest& request, const QString& targetPath, const KeptPart& kept,
                const DownloadSettings& settings, QObject* parent = nullptr);
    ~DownloadJob() override;

    // The file at the target the user agreed to replace; only that file may be.
    void setReplaceable(const std::optional<FileIdentity>& identity) { m_replaceable = identity; }
    // A .part left behind by a program that ended mid-way may be started over.
    void setStartOverLeftPart(bool startOver) { m_startOverPart = startOver; }

    // Connect to the signals first: a failure to create the .part is reported
    // through finished() before start() returns.
    void start();
    void cancel();
    // The program is ending but the download is not over: stops every byte
    // and thread, releases the .part without removing it and finishes as
    // Kept. Before start() or after the end it does nothing.
    void keepForLater();
    // After gaveUp(): tries again, resuming as an automatic retry would.
    void retry();
    // While bytes are awaited, the .part is hashed again or a retry waits:
    // stops until resume(). Once every byte is in, or after gaveUp(), there
    // is nothing to stop and it does nothing.
    void pause();
    // After pause(): goes on as the user's retry() would.
    void resume();
    // After nameTaken(): the user agreed to replace the file there now.
    void replaceTakenName();
    // After nameTaken(): the user chose another name.
    void saveAs(const QString& targetPath);

    const DownloadRequest& request() const { return m_request; }
    QString targetPath() const { return m_targetPath; }
    QString partPath() const { return m_partPath; }
    qint64 bytesReceived() const { return m_part.length(); }
    // How many bytes of the .part were read back from the disk to be hashed
    // again before a resume, over the job's life.
    qint64 bytesReadBack() const { return m_bytesReadBack; }
    // What a later run needs to ask for the rest: the address the bytes come
    // from (after redirects), the validators the answer gave (a strong ETag,
    // or empty), the size of the whole file (-1 when not known) and how much
    // of the .part is known to be on the disk.
    QUrl sourceUrl() const { return m_resumeUrl; }
    QByteArray etag() const { return m_etag; }
    QByteArray lastModified() const { return m_lastModified; }
    qint64 totalBytes() const { return m_total; }
    qint64 syncedLength() const { return m_part.syncedLength(); }
    State state() const { return m_state; }
    bool isRunning() const { return m_state != State::NotStarted && m_state != State::Done; }

    static QString partPathFor(const QString& targetPath);

Q_SIGNALS:
    void progress(qint64 bytesReceived, qint64 bytesTotal);
    // What is happening, in words, when it is more than bytes arriving; empty
    // while they arrive.
    void statusChanged(const QString& words);
    // Every automatic retry failed; retry() or cancel() decides.
    void gaveUp(const DownloadFailure& why);
    // pause() stopped the download, or resume() set it going again.
    void pausedChanged(bool paused);
    // start() made or took up the .part and holds it; nothing of this run
    // is written to it yet. What a crash must find on disk is written now.
    void partHeld();
    // The first length bytes of the .part are on the disk; the figure only
    // falls when the .part is cut back or started over.
    void partSynced(qint64 length);
    // The file is complete and verified, but a file the user did not agree to
    // replace now has the target's name.
    void nameTaken(const QString& targetPath);
    void finished(const DownloadResult& result);

private:
    enum class Request {
        Fresh,  // the whole file, into a .part emptied first
        Resume, // the rest, after the bytes in the .part
        // The whole file again; the .part is emptied only once the answer
        // proves to be the file, and resumed from otherwise.
        Replace,
    };

    void adopt(std::unique_ptr<HttpTransfer> transfer);
    // start() for a kept .part; false once it has failed.
    bool takeUpKeptPart();
    void resumeKeptPart();
    void beginAttempt();
    // The automatic retries and the user's: hashes the .part again and
    // resumes when it can, or starts over.
    void requestAgain();
    // requestAgain() without its words: the rehash or the request itself.
    void sendAgain();
    // sendAgain() for the host just moved to.
    void sendToNextHost();
    // The current host failed for good: moves to the next mirror and says
    // why; false when there is none left.
    bool tryNextHost(downloadText::HostChange why);
    // A failure retries cannot mend: the next mirror, or the end.
    void hostFailed(const downloadText::NavigationFailure& answer);
    // A complete file refused for its bytes: fetched once more from zero,
    // from the next mirror (or, when it was put together from two hosts, the
    // same one); false when that was done already or there is nowhere to go.
    bool fetchAgainFromZero();
    void makeVerifier();
    // The host's answer, or the transfer's failure, as the download's.
    DownloadFailure noFile(const downloadText::NavigationFailure& answer) const;
    // Tells why the mirrors were not tried, when they were not.
    DownloadFailure withMirrorsProblem(DownloadFailure failure) const;
    QString withMirrorsProblem(const QString& words) const;
    void send(Request kind);
    void onPartRehashed(bool whole);
    void startFreshNow();
    void goBackToChosenAddress();
    bool onRedirectTarget() const;
    void resumeRedirected();
    void onHeadersArrived();
    bool isSameKindAsFirst();
    void takeValidators();
    void onReadyRead();
    void onTransferFinished();
    bool writeAvailable();
    void dropOverLongAnswer();
    bool startOverPart();
    // An attempt broke off: waits and tries again while the retry policy
    // allows (after retryAfter, when the server asked for that), or gives up.
    void retryOrGiveUp(downloadText::BrokenAttempt broken,
                       std::optional<std::chrono::milliseconds> retryAfter = std::nullopt);
    // The request was answered with a login: asks, then sends it again.
    void signIn(const TransferFailure& failure);
    void transferComplete();
    void onDigest(const QByteArray& sha256);
    bool partIsStillOurs();
    void onVerified(const VerificationOutcome& outcome);
    void place();
    void reportProgress(bool now);
    void fail(const DownloadFailure& failure);
    void end(DownloadResult::Status status, const DownloadFailure& failure);
    void dropTransfer();
    bool canResume() const;

    std::unique_ptr<HttpTransfer> m_transfer;
    DownloadRequest m_request;
    QString m_targetPath;
    QString m_partPath;
    DownloadSettings m_settings;
    std::optional<FileIdentity> m_replaceable;
    bool m_startOverPart = false;
    std::optional<KeptPart> m_kept;
    PartFile m_part;
    StreamHasher m_hasher;
    QTimer m_retryTimer;
    // At most one progress() per interval; the latest figure follows at its end.
    QTimer m_progressTimer;
    bool m_progressPending = false;
    std::unique_ptr<DownloadVerifier> m_verifier;
    SignIn m_signIn;
    State m_state = State::NotStarted;
    Request m_requestKind = Request::Fresh;
    bool m_statusShown = false;
    qint64 m_attemptStart = 0; // where this answer's bytes begin in the .part
    qint64 m_total = -1;
    qint64 m_announcedSize = -1; // by the first answer, as the prompt showed it
    QUrl m_resumeUrl;
    HostSequence m_hosts;
    // The .part holds bytes of a host whose validators are not at hand: only
    // the pin says whether its rest belongs to them.
    bool m_pinDecides = false;
    bool m_fetchedAgain = false; // a complete file was refused for its bytes and fetched from zero
    // This attempt failed where the first answer was redirected to and went
    // back to the address the user chose; it does so once.
    bool m_wentBack = false;
    qint64 m_bytesReadBack = 0;
    QByteArray m_etag;
    QByteArray m_lastModified;
    int m_retries = 0;
    DownloadFailure m_lastFailure;
    QString m_receiptLine;
    bool m_wentDirectUnanswered = false; // a transfer of it did, for want of the desktop's proxy
    QString m_sha256;
};
