// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/manager/QuitPolicy.h"

#include "downloads/manager/DownloadDelegate.h"
#include "downloads/manager/DownloadManager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

QuitPolicy::QuitPolicy(DownloadManager& downloads, DownloadDelegate& delegate)
    : m_downloads(downloads)
    , m_delegate(delegate)
{
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                [this] { m_downloads.keepAllDownloads(); });
    }
}

bool QuitPolicy::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance())
        m_downloads.keepAllDownloads();
    return QObject::eventFilter(watched, event);
}

void QuitPolicy::programEnding()
{
    m_programEnding = true;
    m_downloads.keepAllDownloads();
}

void QuitPolicy::requestQuit(std::function<void(bool mayQuit)> mayQuit)
{
    const int unfinished = m_downloads.unfinishedCount();
    if (unfinished == 0) {
        mayQuit(true);
        return;
    }
    QPointer<QuitPolicy> self(this);
    m_delegate.askToQuit(unfinished, [this, self, mayQuit](DownloadDelegate::QuitAnswer answer) {
        if (!self)
            return;
        // The program began ending while this was asked (a signal came) and
        // kept what was unfinished: it ends, whatever the answer.
        if (m_programEnding) {
            mayQuit(true);
            return;
        }
        // Applied to the downloads unfinished when the answer comes; any that
        // ended while it was asked have nothing left to keep or remove.
        switch (answer) {
        case DownloadDelegate::QuitAnswer::ResumeLater:
            m_downloads.keepAllDownloads();
            mayQuit(true);
            return;
        case DownloadDelegate::QuitAnswer::CancelDownloads:
            m_downloads.cancelAllDownloads();
            mayQuit(true);
            return;
        case DownloadDelegate::QuitAnswer::DontQuit:
            mayQuit(false);
            return;
        }
    });
}
