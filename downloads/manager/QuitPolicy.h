// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <functional>

class DownloadDelegate;
class DownloadManager;

// What quitting does to the downloads not yet over. However the program
// ends, short of a crash, what is unfinished is kept; only the user's Cancel
// removes it. A quit is seen as it arrives, and an event loop that ends
// without one as it returns. The manager holds one for its downloads.
class QuitPolicy final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuitPolicy)

public:
    // Both must outlive the policy.
    QuitPolicy(DownloadManager& downloads, DownloadDelegate& delegate);

    // As DownloadManager::requestQuit and programEnding promise.
    void requestQuit(std::function<void(bool mayQuit)> mayQuit);
    void programEnding();

protected:
    // A quit of the application keeps the downloads before it closes any
    // window, as closing a progress window would cancel its download.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DownloadManager& m_downloads;
    DownloadDelegate& m_delegate;
    bool m_programEnding = false;
};
