#pragma once

#include "downloads/DownloadRequest.h"
#include "downloads/DownloadResult.h"

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class QNetworkReply;

// Streams one download to "<target>.part" beside the target and renames it onto
// the target only when every byte has arrived and been written. Cancelling,
// failing, or destroying the job mid-way removes the .part it made and leaves
// any existing target untouched.
class DownloadJob final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadJob)

public:
    // Takes the reply over; it may already have data waiting, or have finished.
    DownloadJob(QNetworkReply* reply, const DownloadRequest& request, const QString& targetPath,
                std::chrono::milliseconds transferTimeout, QObject* parent = nullptr);
    ~DownloadJob() override;

    // Connect to the signals first: a failure to create the .part is reported
    // through finished() before start() returns.
    void start();
    void cancel();

    const DownloadRequest& request() const { return m_request; }
    QString targetPath() const { return m_targetPath; }
    QString partPath() const { return partPathFor(m_targetPath); }
    qint64 bytesReceived() const { return m_received; }
    bool isRunning() const { return m_state == State::Running; }

    static QString partPathFor(const QString& targetPath);

Q_SIGNALS:
    void progress(qint64 bytesReceived, qint64 bytesTotal);
    void finished(const DownloadResult& result);

private:
    enum class State { NotStarted, Running, Done };

    void onReadyRead();
    void onReplyFinished();
    void onTimedOut();
    bool writeAvailable();
    void complete();
    void fail(const QString& errorText);
    void end(DownloadResult::Status status, const QString& errorText);
    void releaseReply();
    void discardPart();

    QPointer<QNetworkReply> m_reply;
    DownloadRequest m_request;
    QString m_targetPath;
    QFile m_part;
    QTimer m_stallTimer;
    State m_state = State::NotStarted;
    bool m_partCreated = false;
    qint64 m_received = 0;
};
