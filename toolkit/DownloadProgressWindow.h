#pragma once

#include "downloads/DownloadRequest.h"
#include "downloads/TransferEstimate.h"

#include <QElapsedTimer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

// One download's progress: bytes done and total, rate, time left and Cancel.
// It is not modal; the rest of the program stays usable. Closing it while the
// download runs cancels the download, since nothing else would show it.
class DownloadProgressWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadProgressWindow)

public:
    DownloadProgressWindow(const DownloadRequest& request, const QString& targetPath, QWidget* parent = nullptr);
    ~DownloadProgressWindow() override = default;

    void setProgress(qint64 bytesDone, qint64 bytesTotal);
    // As setProgress, at a moment the caller gives (milliseconds since the start).
    void setProgressAt(qint64 elapsedMs, qint64 bytesDone, qint64 bytesTotal);
    // The download is over; closing the window no longer cancels it.
    void markFinished();

Q_SIGNALS:
    void cancelRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_bytes;
    QLabel* m_rate;
    QLabel* m_timeLeft;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    QElapsedTimer m_clock;
    TransferEstimate m_estimate;
    bool m_finished = false;
};
