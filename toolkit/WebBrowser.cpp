// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/WebBrowser.h"

#include "downloads/job/DownloadJob.h"
#include "downloads/job/DownloadText.h"
#include "downloads/manager/DownloadDelegate.h"
#include "downloads/manager/DownloadManager.h"
#include "downloads/verification/CatalogueVerifier.h"
#include "toolkit/DesktopNotifier.h"
#include "toolkit/DownloadProgressWindow.h"
#include "toolkit/LastSaveFolder.h"
#include "toolkit/MessagePresenter.h"

#include <QFileInfo>

namespace {

const QString& noticeTitle()
{
    static const QString title = QStringLiteral("Download");
    return title;
}

} // namespace

// The presenter's dialogs are modal: each answer is there when it returns.
class WebBrowser::Delegate final : public DownloadDelegate
{
public:
    explicit Delegate(WebBrowser& browser)
        : m_browser(browser)
    {
    }

    void askDownload(const DownloadRequest& request, Answer<bool> save) override
    {
        save(MessagePresenter::current().askDownload(&m_browser, request) == DownloadAnswer::SaveFile);
    }
    void askSaveName(const QString& suggestedPath, Answer<const std::optional<QString>&> chosen) override
    {
        chosen(MessagePresenter::current().askSaveFileName(&m_browser, suggestedPath));
    }
    void askReplace(const QString& path, Answer<bool> replace) override
    {
        replace(MessagePresenter::current().askReplace(&m_browser, path));
    }
    // No window asks this yet, and the control never asks the manager: a
    // quit ends every download as aboutToQuit has them cancelled.
    void askToQuit(int, Answer<QuitAnswer> answer) override { answer(QuitAnswer::CancelDownloads); }
    void report(const downloadText::Notice& notice) override { m_browser.notify(downloadText::notice(notice)); }
    void downloadStarted(DownloadJob* job) override { m_browser.onDownloadStarted(job); }
    void downloadEnded(DownloadJob* job, const DownloadResult& result) override
    {
        m_browser.onDownloadEnded(job, result);
    }

private:
    WebBrowser& m_browser;
};

WebBrowser::WebBrowser(QWidget* parent)
    : QWidget(parent)
    , m_delegate(std::make_unique<Delegate>(*this))
    , m_manager(std::make_unique<DownloadManager>(*m_delegate))
    , m_notifier(new DesktopNotifier(this))
{
    setFocusPolicy(Qt::TabFocus);
    m_manager->setSaveFolder(&WebBrowser::downloadFolder, &LastSaveFolder::remember);

    connect(m_manager.get(), &DownloadManager::navigated, this,
            [this](DownloadManager::Navigation outcome, const QUrl& url) {
                switch (outcome) {
                case DownloadManager::Navigation::Page:
                    Q_EMIT navigated(Navigation::Page, url);
                    return;
                case DownloadManager::Navigation::DownloadPrompt:
                    Q_EMIT navigated(Navigation::DownloadPrompt, url);
                    return;
                case DownloadManager::Navigation::Refused:
                    Q_EMIT navigated(Navigation::Refused, url);
                    return;
                case DownloadManager::Navigation::Failed:
                    Q_EMIT navigated(Navigation::Failed, url);
                    return;
                }
            });
    connect(m_manager.get(), &DownloadManager::downloadFinished, this, &WebBrowser::downloadFinished);
}

void WebBrowser::verifyCatalogueReleases(const QString& catalogueFolder, const QString& addressPrefix)
{
    setVerifierFactory(CatalogueVerifier::factory(catalogueFolder, addressPrefix));
    m_manager->settings().mirrorFinder = CatalogueVerifier::mirrorFinder(catalogueFolder, addressPrefix);
}

WebBrowser::~WebBrowser()
{
    // Before the progress windows go: each job removes its own .part.
    m_manager.reset();
}

void WebBrowser::setTransferTimeout(std::chrono::milliseconds timeout)
{
    m_manager->settings().http.stallTimeout = timeout;
}

std::chrono::milliseconds WebBrowser::transferTimeout() const
{
    return m_manager->settings().http.stallTimeout;
}

void WebBrowser::setRetryDelays(const QList<std::chrono::milliseconds>& delays)
{
    m_manager->settings().retryDelays = delays;
}

void WebBrowser::setRetryAfterCap(std::chrono::milliseconds cap)
{
    m_manager->settings().retryAfterCap = cap;
}

void WebBrowser::setHostTable(const HostTable& hosts)
{
    m_manager->settings().http.hosts = hosts;
}

void WebBrowser::setCertificateAuthorities(const QByteArray& pem)
{
    m_manager->settings().http.certificateAuthorities = pem;
}

void WebBrowser::setPageReadLimit(qint64 bytes)
{
    m_manager->setPageReadLimit(bytes);
}

void WebBrowser::setVerifierFactory(VerifierFactory factory)
{
    m_manager->settings().verifierFactory = std::move(factory);
}

void WebBrowser::setFreeSpaceProbe(FreeSpaceProbe probe)
{
    m_manager->setFreeSpaceProbe(std::move(probe));
}

QString WebBrowser::downloadFolder()
{
    return LastSaveFolder::folder();
}

QList<DownloadJob*> WebBrowser::activeDownloads() const
{
    return m_manager->activeDownloads();
}

void WebBrowser::cancelAllDownloads()
{
    m_manager->cancelAllDownloads();
}

void WebBrowser::Navigate(const QString& address)
{
    m_manager->navigate(address);
}

void WebBrowser::onDownloadStarted(DownloadJob* job)
{
    auto* window = new DownloadProgressWindow(job->request(), job->targetPath(), this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setShowInFolder(ShowInFolder(m_fileManagerCall, m_opener));
    m_windows.insert(job, window);

    connect(job, &DownloadJob::progress, window, &DownloadProgressWindow::setProgress);
    connect(job, &DownloadJob::statusChanged, window, &DownloadProgressWindow::setStatus);
    connect(job, &DownloadJob::gaveUp, window, &DownloadProgressWindow::offerRetry);
    const QPointer<DownloadProgressWindow> guardedWindow(window);
    connect(job, &DownloadJob::gaveUp, this, [this, job, guardedWindow](const QString& reason) {
        if (!guardedWindow)
            return;
        DownloadResult gaveUp;
        gaveUp.status = DownloadResult::Status::Failed;
        gaveUp.targetPath = job->targetPath();
        gaveUp.errorText = reason;
        noticeEnd(guardedWindow, QFileInfo(gaveUp.targetPath).fileName(), gaveUp);
    });
    connect(window, &DownloadProgressWindow::cancelRequested, job, &DownloadJob::cancel);
    connect(window, &DownloadProgressWindow::retryRequested, job, &DownloadJob::retry);
    connect(window, &DownloadProgressWindow::pauseRequested, job, &DownloadJob::pause);
    connect(window, &DownloadProgressWindow::resumeRequested, job, &DownloadJob::resume);
    connect(job, &DownloadJob::pausedChanged, window, &DownloadProgressWindow::setPaused);

    window->show();
    Q_EMIT downloadStarted(job);
}

void WebBrowser::onDownloadEnded(DownloadJob* job, const DownloadResult& result)
{
    const QPointer<DownloadProgressWindow> window = m_windows.take(job);
    // Told before the window changes, while it is still the one the user
    // had in front of them or not.
    if (window) {
        noticeEnd(window, QFileInfo(result.targetPath).fileName(), result);
        window->markFinished();
        // A finished download's window stays as its receipt until closed.
        if (result.status == DownloadResult::Status::Completed)
            window->showReceipt(result);
        else
            window->close();
    }
}

void WebBrowser::noticeEnd(DownloadProgressWindow* window, const QString& fileName, const DownloadResult& result)
{
    if (window->isActiveWindow() || result.status == DownloadResult::Status::Cancelled)
        return;
    if (result.status == DownloadResult::Status::Failed) {
        m_notifier->notify(downloadText::downloadFailedNotice(fileName), result.errorText,
                           QStringLiteral("transfer.error"));
        return;
    }
    const QString path = result.targetPath;
    const ShowInFolder ways(m_fileManagerCall, m_opener);
    // The receipt may be closed by the time an action is chosen; a failure
    // is then told over the window the control is in.
    QPointer<DownloadProgressWindow> receipt(window);
    auto over = [this, receipt]() -> QWidget* { return receipt ? receipt.data() : static_cast<QWidget*>(this); };
    m_notifier->notify(
        downloadText::downloadedNotice(fileName), result.receiptLine, QStringLiteral("transfer.complete"),
        {{QStringLiteral("open"), QStringLiteral("Open"), [ways, path, over] { ways.openTelling(over(), path); }},
         {QStringLiteral("show-in-folder"), QStringLiteral("Show in Folder"),
          [ways, path, over] { ways.showTelling(over(), path); }}});
}

void WebBrowser::notify(const QString& text)
{
    MessagePresenter::current().showMessage(this, text, noticeTitle(), MsgBoxStyle::Critical);
}
