// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/DownloadRequest.h"
#include "downloads/DownloadResult.h"
#include "downloads/DownloadSettings.h"
#include "downloads/FilePlacement.h"
#include "downloads/HttpTransfer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

// Streams one download to "<target>.part" beside the target and gives it the
// target's name only when every byte has arrived, been written and been
// verified. A broken transfer is tried again after a wait, resuming from the
// .part when the server proves the file has not changed and starting over
// otherwise. Cancelling, failing, or destroying the job mid-way removes the
// .part it made and leaves any existing target untouched.
class DownloadJob final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadJob)

public:
    enum class State { NotStarted, Transferring, WaitingToRetry, GaveUp, Verifying, NameTaken, Done };
    Q_ENUM(State)

    // Takes over the first answer's transfer, its head read and its body held back.
    DownloadJob(std::unique_ptr<HttpTransfer> transfer, const DownloadRequest& request, const QString& targetPath,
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
    // After gaveUp(): tries again, resuming as an automatic retry would.
    void retry();
    // After nameTaken(): the user agreed to replace the file there now.
    void replaceTakenName();
    // After nameTaken(): the user chose another name.
    void saveAs(const QString& targetPath);

    const DownloadRequest& request() const { return m_request; }
    QString targetPath() const { return m_targetPath; }
    QString partPath() const { return m_partPath; }
    qint64 bytesReceived() const { return m_received; }
    State state() const { return m_state; }
    bool isRunning() const { return m_state != State::NotStarted && m_state != State::Done; }
    int retriesUsed() const { return m_retries; }

    static QString partPathFor(const QString& targetPath);
    // How long a Retry-After header asks to wait (seconds or an HTTP date); no
    // value when it says nothing usable.
    static std::optional<std::chrono::milliseconds> retryAfter(const QByteArray& value, const QDateTime& now);

Q_SIGNALS:
    void progress(qint64 bytesReceived, qint64 bytesTotal);
    // What is happening, in words, when it is more than bytes arriving; empty
    // while they arrive.
    void statusChanged(const QString& words);
    // Every automatic retry failed; retry() or cancel() decides.
    void gaveUp(const QString& reason);
    // The file is complete and verified, but a file the user did not agree to
    // replace now has the target's name.
    void nameTaken(const QString& targetPath);
    void finished(const DownloadResult& result);

private:
    enum class Request { Fresh, Resume };

    void adopt(std::unique_ptr<HttpTransfer> transfer);
    void sendRequest();
    void startFreshNow();
    void onHeadersArrived();
    bool acceptAnswer();
    void takeValidators();
    void onReadyRead();
    void onTransferFinished();
    bool writeAvailable();
    bool startOverPart();
    bool rehashPart();
    void broken(const QString& cause, std::optional<std::chrono::milliseconds> retryAfter = std::nullopt);
    void transferComplete();
    void onVerified(const VerificationOutcome& outcome);
    void place();
    void fail(const QString& errorText);
    void end(DownloadResult::Status status, const QString& errorText);
    void dropTransfer();
    void discardPart();
    bool canResume() const;

    std::unique_ptr<HttpTransfer> m_transfer;
    DownloadRequest m_request;
    QString m_targetPath;
    QString m_partPath;
    DownloadSettings m_settings;
    std::optional<FileIdentity> m_replaceable;
    bool m_startOverPart = false;
    QFile m_part;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    QTimer m_retryTimer;
    std::unique_ptr<DownloadVerifier> m_verifier;
    State m_state = State::NotStarted;
    Request m_requestKind = Request::Fresh;
    bool m_partCreated = false;
    bool m_statusShown = false;
    qint64 m_received = 0;
    qint64 m_total = -1;
    QUrl m_resumeUrl;
    QByteArray m_etag;
    QByteArray m_lastModified;
    int m_retries = 0;
    QString m_lastFailure;
    QString m_receiptLine;
    QString m_sha256;
};
