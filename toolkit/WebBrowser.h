// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/job/DownloadRequest.h"
#include "downloads/job/DownloadResult.h"
#include "downloads/job/DownloadSettings.h"
#include "downloads/job/FilePlacement.h"
#include "downloads/job/NavigationProbe.h"
#include "toolkit/ShowInFolder.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class DesktopNotifier;
class DownloadJob;
class DownloadManager;
class DownloadProgressWindow;

// The download control. Navigate() goes to an address out of sight: a page
// loads and shows nothing; a file is offered in the control's own prompt and,
// if saved, downloads with a progress window of its own while the program stays
// usable. Problems are the control's own notices, never program failures.
class WebBrowser final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WebBrowser)

public:
    enum class Navigation { Page, DownloadPrompt, Refused, Failed };
    Q_ENUM(Navigation)

    explicit WebBrowser(QWidget* parent = nullptr);
    ~WebBrowser() override;

    // Never throws for a bad address: it tells the user.
    void Navigate(const QString& address);
    // Offers, in the Unfinished Downloads window, the downloads an earlier
    // run kept; for once the program's window is up.
    void offerKeptDownloads();

    // How long a transfer may go without any data (or wait for an answer's
    // head) before it counts as broken.
    void setTransferTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds transferTimeout() const;
    // When a broken download is tried again, and after how long.
    void setRetryPolicy(const RetryPolicy& policy);
    RetryPolicy retryPolicy() const;
    // Host names answered with these addresses instead of the system's
    // resolver; an empty table restores it for every name.
    void setHostTable(const HostTable& hosts);
    // PEM certificates trusted instead of the system's store; empty restores it.
    void setCertificateAuthorities(const QByteArray& pem);
    // The most of a page out of sight that is read before it is dropped.
    void setPageReadLimit(qint64 bytes);
    // Makes the verifier each finished download passes before it gets its
    // name; a factory that returns nullptr leaves that download unverified.
    void setVerifierFactory(VerifierFactory factory);
    // Checks every download whose address begins with `addressPrefix`
    // against the release pins beside the catalogue in `catalogueFolder`,
    // and lets a pinned one come from the mirrors listed beside them.
    void verifyCatalogueReleases(const QString& catalogueFolder, const QString& addressPrefix);

    // Free bytes in a folder, or -1 when not known; nullptr restores the real one.
    using FreeSpaceProbe = std::function<qint64(const QString& folder)>;
    void setFreeSpaceProbe(FreeSpaceProbe probe);
    // The ways "Show in Folder" and "Open" try in each receipt and notice: the
    // file manager over the session bus, then the desktop's opener; nullptr
    // restores the desktop's own.
    using FileManagerCall = ShowInFolder::FileManagerCall;
    using Opener = ShowInFolder::Opener;
    void setFileManagerCall(FileManagerCall call) { m_fileManagerCall = std::move(call); }
    void setDesktopOpener(Opener opener) { m_opener = std::move(opener); }

    // The folder the save dialog opens in: the last one saved in, while it
    // is there (LastSaveFolder).
    static QString downloadFolder();

    QList<DownloadJob*> activeDownloads() const;
    // Cancels every running download; each removes its .part.
    void cancelAllDownloads();

    // The downloads not yet over, which quitting asks about.
    int unfinishedCount() const;
    // Ends every unfinished download with its .part kept for a later run.
    void keepAllDownloads();
    // Whether the program may quit now, by the manager's rule; the quit
    // question, when there is one, is asked over `asking`.
    bool mayQuit(QWidget* asking);

Q_SIGNALS:
    // A navigation's answer has been told apart (or the address refused).
    void navigated(WebBrowser::Navigation outcome, const QUrl& url);
    void downloadStarted(DownloadJob* job);
    void downloadFinished(const DownloadResult& result);

private:
    // Answers the download manager's questions with the program's dialogs
    // and shows each download in a progress window of its own.
    class Delegate;

    void onDownloadStarted(DownloadJob* job);
    void onDownloadEnded(DownloadJob* job, const DownloadResult& result);
    // A desktop notice of a download that ended or gave up while its window
    // was not the one in use, so that a user who looked away learns of it.
    void noticeEnd(DownloadProgressWindow* window, const QString& fileName, const DownloadResult& result);
    void notify(const QString& text);

    std::unique_ptr<Delegate> m_delegate;
    std::unique_ptr<DownloadManager> m_manager;
    QHash<DownloadJob*, QPointer<DownloadProgressWindow>> m_windows;
    FileManagerCall m_fileManagerCall;
    Opener m_opener;
    DesktopNotifier* m_notifier;
};
