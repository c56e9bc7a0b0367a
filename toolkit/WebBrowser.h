// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/job/DownloadRequest.h"
#include "downloads/job/DownloadResult.h"
#include "downloads/job/DownloadSettings.h"
#include "downloads/job/FilePlacement.h"
#include "downloads/job/NavigationProbe.h"
#include "toolkit/ShowInFolder.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class DownloadJob;
class DownloadProgressWindow;
class HttpTransfer;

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

    static constexpr std::chrono::milliseconds kDefaultTransferTimeout{30'000};
    static constexpr int kMaxRedirects = 10;

    explicit WebBrowser(QWidget* parent = nullptr);
    ~WebBrowser() override;

    // Never throws for a bad address: it tells the user.
    void Navigate(const QString& address);

    // How long a transfer may go without any data (or wait for an answer's
    // head) before it counts as broken.
    void setTransferTimeout(std::chrono::milliseconds timeout) { m_settings.http.stallTimeout = timeout; }
    std::chrono::milliseconds transferTimeout() const { return m_settings.http.stallTimeout; }
    // The waits before the automatic retries of a broken download; as many
    // retries as waits.
    void setRetryDelays(const QList<std::chrono::milliseconds>& delays) { m_settings.retryDelays = delays; }
    void setRetryAfterCap(std::chrono::milliseconds cap) { m_settings.retryAfterCap = cap; }
    // Host names answered with these addresses instead of the system's
    // resolver; an empty table restores it for every name.
    void setHostTable(const HostTable& hosts) { m_settings.http.hosts = hosts; }
    // PEM certificates trusted instead of the system's store; empty restores it.
    void setCertificateAuthorities(const QByteArray& pem) { m_settings.http.certificateAuthorities = pem; }
    // The most of a page out of sight that is read before it is dropped.
    void setPageReadLimit(qint64 bytes) { m_pageReadLimit = bytes; }
    // Makes the verifier each finished download passes before it gets its
    // name; a factory that returns nullptr leaves that download unverified.
    void setVerifierFactory(VerifierFactory factory) { m_settings.verifierFactory = std::move(factory); }
    // Checks every download whose address begins with `addressPrefix`
    // against the release pins beside the catalogue in `catalogueFolder`.
    void verifyCatalogueReleases(const QString& catalogueFolder, const QString& addressPrefix);

    // Free bytes in a folder, or -1 when not known; nullptr restores the real one.
    using FreeSpaceProbe = std::function<qint64(const QString& folder)>;
    void setFreeSpaceProbe(FreeSpaceProbe probe) { m_freeSpace = std::move(probe); }
    // The ways "Show in Folder" tries in each receipt: the file manager over
    // the session bus, then the folder opener; nullptr restores the desktop's own.
    using FileManagerCall = ShowInFolder::FileManagerCall;
    using FolderOpener = ShowInFolder::FolderOpener;
    void setFileManagerCall(FileManagerCall call) { m_fileManagerCall = std::move(call); }
    void setFolderOpener(FolderOpener opener) { m_folderOpener = std::move(opener); }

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
    // Whether the program may quit now: with downloads unfinished it asks
    // (Resume Later keeps them, Cancel Downloads removes them, Don't Quit
    // stays); nothing is asked when none is, or when the program is already
    // ending, which keeps them.
    bool mayQuit(QWidget* asking);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // A navigation's answer has been told apart (or the address refused).
    void navigated(WebBrowser::Navigation outcome, const QUrl& url);
    void downloadStarted(DownloadJob* job);
    void downloadFinished(const DownloadResult& result);

private:
    struct Target
    {
        QString path;
        std::optional<FileIdentity> replaceable; // the file there the user agreed to replace
        bool startOverLeftPart = false;          // a .part left behind may go
    };

    void onClassified(NavigationProbe* probe, NavigationProbe::Kind kind);
    void offerDownload(NavigationProbe* probe);
    std::optional<Target> chooseTarget(const DownloadRequest& request, const QString& suggestion,
                                       const DownloadJob* asking = nullptr);
    void startDownload(std::unique_ptr<HttpTransfer> transfer, const DownloadRequest& request, const Target& target);
    void onNameTaken(DownloadJob* job);
    void onDownloadFinished(DownloadJob* job, DownloadProgressWindow* window, const DownloadResult& result);
    // The target of a running download that saving to path would clash with
    // (the same file, or one's .part the other's file); empty when none would.
    QString downloadInTheWayOf(const QString& path, const DownloadJob* except) const;
    qint64 freeSpace(const QString& folder) const;
    void notify(const QString& text);

    QPointer<NavigationProbe> m_currentProbe;
    QList<DownloadJob*> m_jobs;
    DownloadSettings m_settings;
    qint64 m_pageReadLimit = -1;
    FreeSpaceProbe m_freeSpace;
    FileManagerCall m_fileManagerCall;
    FolderOpener m_folderOpener;
};
