// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/job/DownloadRequest.h"
#include "downloads/job/DownloadResult.h"
#include "downloads/job/TransferEstimate.h"
#include "toolkit/ShowInFolder.h"

#include <QElapsedTimer>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// One download's progress: bytes done and total, rate, time left, what is
// happening in words, Pause (Resume while paused) and Cancel, with Retry
// instead of Pause once the automatic retries have run out. It is not modal;
// the rest of the program stays usable, and it opens over the window it came
// from. Closing it while the download runs cancels the download, since
// nothing else would show it. Once the download is complete it stays as a
// receipt until closed. Escape presses Cancel while the download runs and
// closes the window once it is over; Enter presses the focused button (Cancel
// while the download runs, Retry once it failed, Close on the receipt), else
// the default one. A screen reader meets it as a dialog.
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
    // What is happening when it is more than bytes arriving; empty hides it.
    void setStatus(const QString& words);
    // The attempt broke and the next one waits its turn: nothing flows, so
    // there is no rate or time left to show until it is sent.
    void waitToRetry(const QString& words);
    // The automatic retries have run out: says so in the title, shows why,
    // with Retry beside Cancel where Pause was, Retry the default.
    void offerRetry(const QString& reason);
    // The download stopped at the user's word, or went on: Pause reads
    // Resume while it is stopped.
    void setPaused(bool paused);
    // The download is over; closing the window no longer cancels it.
    void markFinished();
    // Turns the window into the receipt of a completed download.
    void showReceipt(const DownloadResult& result);
    // The ways "Show in Folder" and "Open" try; when none works, the user is told.
    void setShowInFolder(ShowInFolder ways) { m_showInFolderWays = std::move(ways); }

    // The receipt's text: the saved path, the size, the SHA-256 and the verifier's line.
    static QString receiptText(const DownloadResult& result);

    // Placed over the window it came from when first shown.
    void setVisible(bool visible) override;

Q_SIGNALS:
    void cancelRequested();
    // The window was closed before the download ended: it is kept for a
    // later start, not lost (only Cancel removes it).
    void keepRequested();
    void retryRequested();
    void pauseRequested();
    void resumeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Phase {
        Running,        // bytes may flow; to WaitingToRetry, Paused, Failed or Finished
        WaitingToRetry, // the delay before an automatic retry; to Running once it is sent, or Paused
        Paused,         // stopped at the user's word; to Running at Resume
        Failed,         // the automatic retries ran out; to Running at Retry
        Finished,       // the download is over, the window a receipt or about to close
    };

    void enter(Phase phase);
    void placeOverParent();
    QPushButton* defaultButton() const;
    void fitReceipt();
    void growToFit();

    QLabel* m_bytes;
    QLabel* m_rate;
    QLabel* m_timeLeft;
    QLabel* m_status;
    QLabel* m_target;
    QProgressBar* m_bar;
    QPlainTextEdit* m_receipt;
    QPushButton* m_retry;
    QPushButton* m_pause;
    QPushButton* m_cancel;
    QPushButton* m_showInFolder;
    QPushButton* m_open;
    QPushButton* m_close;
    QString m_targetPath;
    QString m_fileName;
    QElapsedTimer m_clock;
    TransferEstimate m_estimate;
    ShowInFolder m_showInFolderWays;
    Phase m_phase = Phase::Running;
    bool m_placed = false;
};
