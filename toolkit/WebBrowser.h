#pragma once

#include "downloads/DownloadRequest.h"
#include "downloads/DownloadResult.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class DownloadJob;
class DownloadProgressWindow;
class NavigationProbe;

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

    static constexpr std::chrono::milliseconds kDefaultTransferTimeout{60'000};
    static constexpr int kMaxRedirects = 10;

    explicit WebBrowser(QWidget* parent = nullptr);
    ~WebBrowser() override;

    // Never throws for a bad address: it tells the user.
    void Navigate(const QString& address);

    // How long a transfer may go without any data before it is given up.
    void setTransferTimeout(std::chrono::milliseconds timeout) { m_transferTimeout = timeout; }

    // Free bytes in a folder, or -1 when not known; nullptr restores the real one.
    using FreeSpaceProbe = std::function<qint64(const QString& folder)>;
    void setFreeSpaceProbe(FreeSpaceProbe probe) { m_freeSpace = std::move(probe); }

    // The folder the save dialog opens in.
    static QString downloadFolder();

    QList<DownloadJob*> activeDownloads() const;
    // Cancels every running download; each removes its .part.
    void cancelAllDownloads();

Q_SIGNALS:
    // A navigation's answer has been told apart (or the address refused).
    void navigated(WebBrowser::Navigation outcome, const QUrl& url);
    void downloadStarted(DownloadJob* job);
    void downloadFinished(const DownloadResult& result);

private:
    void onClassified(NavigationProbe* probe, int kind);
    void offerDownload(NavigationProbe* probe);
    std::optional<QString> chooseTarget(const DownloadRequest& request);
    void startDownload(QNetworkReply* reply, const DownloadRequest& request, const QString& targetPath);
    void onDownloadFinished(DownloadJob* job, DownloadProgressWindow* window, const DownloadResult& result);
    // The target of a running download that saving to path would clash with
    // (the same file, or one's .part the other's file); empty when none would.
    QString downloadInTheWayOf(const QString& path) const;
    qint64 freeSpace(const QString& folder) const;
    void notify(const QString& text);

    QNetworkAccessManager m_network;
    QPointer<NavigationProbe> m_currentProbe;
    QList<DownloadJob*> m_jobs;
    std::chrono::milliseconds m_transferTimeout = kDefaultTransferTimeout;
    FreeSpaceProbe m_freeSpace;
};
