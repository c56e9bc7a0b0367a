// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/WebBrowser.h"

#include "downloads/job/DownloadJob.h"
#include "downloads/job/DownloadText.h"
#include "downloads/manager/DownloadDelegate.h"
#include "downloads/manager/DownloadManager.h"
#include "downloads/verification/CatalogueVerifier.h"
#include "downloads/verification/FailureText.h"
#include "toolkit/Application.h"
#include "toolkit/DesktopNotifier.h"
#include "toolkit/DownloadProgressWindow.h"
#include "toolkit/LastSaveFolder.h"
#include "toolkit/MessagePresenter.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Built on the first call rather than before main(), and kept until the program ends, so the
// returned reference stays valid for callers.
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
    // Runs while WebBrowser is still being constructed, so it may only store the reference and
    // must not call into the browser.
    explicit Delegate(WebBrowser& browser)
        : m_browser(browser)
    {
    }

    void askDownload(const DownloadRequest& request, Answer<bool> save) override
    {
        // Any answer other than SaveFile is passed on as false.
        save(MessagePresenter::current().askDownload(&m_browser, request) == DownloadAnswer::SaveFile);
    }
    void askDownloadOrResume(const DownloadRequest& request, const KeptDownload& kept,
                             Answer<KeptChoice> choice) override
    {
        const QString resume = downloadText::resumeKept(kept.received, kept.total);
        // Each case answers exactly once and returns. A new DownloadAnswer needs a case here, or
        // the manager's question would end without an answer. SaveFile means starting over in this
        // dialog, because resuming is a choice of its own.
        switch (MessagePresenter::current().askDownloadOrResume(&m_browser, request, resume)) {
        case DownloadAnswer::Resume:
            choice(KeptChoice::Resume);
            return;
        case DownloadAnswer::SaveFile:
            choice(KeptChoice::StartOver);
            return;
        case DownloadAnswer::Cancel:
            choice(KeptChoice::Cancel);
            return;
        }
    }
    void askSaveName(const QString& suggestedPath, Answer<const std::optional<QString>&> chosen) override
    {
        chosen(MessagePresenter::current().askSaveFileName(&m_browser, suggestedPath));
    }
    void askReplace(const QString& path, Answer<bool> replace) override
    {
        replace(MessagePresenter::current().askReplace(&m_browser, path));
    }
    void askSignIn(const SignInRequest& request, Answer<const std::optional<Credentials>&> answer) override
    {
        answer(MessagePresenter::current().askCredentials(&m_browser, request));
    }
    void askToQuit(int unfinished, Answer<QuitAnswer> answer) override
    {
        // The parent is set only while mayQuit() runs, and the QPointer turns null if that window
        // is destroyed. In both cases the control itself carries the question.
        QWidget* over = m_quitParent ? m_quitParent.data() : &m_browser;
        // Two enums share this name: ::QuitAnswer is what the presenter returns, the unqualified
        // one belongs to the delegate's interface. They are matched name by name, so their numeric
        // values need not agree.
        switch (MessagePresenter::current().askQuit(over, unfinished)) {
        case ::QuitAnswer::ResumeLater:
            answer(QuitAnswer::ResumeLater);
            return;
        case ::QuitAnswer::CancelDownloads:
            answer(QuitAnswer::CancelDownloads);
            return;
        case ::QuitAnswer::DontQuit:
            answer(QuitAnswer::DontQuit);
            return;
        }
    }
    void offerUnfinished(const QList<KeptDownload>& kept, Answer<KeptAnswer> answer) override
    {
        // The answer covers the whole list, so a row needs no link back to its download. A target
        // of /home/u/get/a.zip gives the name a.zip and the folder /home/u/get.
        QList<UnfinishedDownload> rows;
        for (const KeptDownload& download : kept) {
            const QFileInfo target(download.targetPath);
            rows.append({target.fileName(), QDir::toNativeSeparators(target.absolutePath()), download.received,
                         download.total, download.chosenUrl.host()});
        }
        switch (MessagePresenter::current().offerUnfinished(m_browser.window(), rows)) {
        case UnfinishedAnswer::ResumeAll:
            answer(KeptAnswer::ResumeAll);
            return;
        case UnfinishedAnswer::DiscardAll:
            answer(KeptAnswer::DiscardAll);
            return;
        case UnfinishedAnswer::NotNow:
            answer(KeptAnswer::NotNow);
            return;
        }
    }
    void report(const downloadText::Notice& notice) override { m_browser.notify(downloadText::notice(notice)); }
    void downloadStarted(DownloadJob* job) override { m_browser.onDownloadStarted(job); }
    void downloadEnded(DownloadJob* job, const DownloadResult& result) override
    {
        m_browser.onDownloadEnded(job, result);
    }

    // The window whose close or Exit asks the quit question.
    void setQuitParent(QWidget* window) { m_quitParent = window; }

private:
    WebBrowser& m_browser;
    QPointer<QWidget> m_quitParent;
};

// The delegate is made before the manager, which takes a reference to it; the order comes from the
// member declarations in the header, so keep them that way round. The notifier is a child object
// and is deleted with the control.
WebBrowser::WebBrowser(QWidget* parent)
    : QWidget(parent)
    , m_delegate(std::make_unique<Delegate>(*this))
    , m_manager(std::make_unique<DownloadManager>(*m_delegate))
    , m_notifier(new DesktopNotifier(this))
{
    setFocusPolicy(Qt::TabFocus);
    // Functions are handed over rather than a path, because the folder last saved in changes while
    // the program runs.
    m_manager->setSaveFolder(&WebBrowser::downloadFolder, &LastSaveFolder::remember);

    // Turns the manager's outcome into the control's own enum, so that WebBrowser.h needs only a
    // forward declaration of DownloadManager. A new outcome needs a case here, or it would emit
    // nothing.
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
    // Nobody is there to answer once the program is ending: the manager
    // keeps every download, before any window closes (closing a progress
    // window would cancel its download).
    whenProgramEnds(this, [this] { m_manager->programEnding(); });
}

// This sets two things from the same folder and prefix. It replaces a factory given to
// setVerifierFactory() earlier, while a later call to that setter replaces only the verifier and
// leaves the mirror finder in place.
void WebBrowser::verifyCatalogueReleases(const QString& catalogueFolder, const QString& addressPrefix)
{
    setVerifierFactory(CatalogueVerifier::factory(catalogueFolder, addressPrefix));
    m_manager->settings().mirrorFinder = CatalogueVerifier::mirrorFinder(catalogueFolder, addressPrefix);
}

// Without the explicit reset, m_windows would be destroyed before the manager, as members go in
// reverse order of declaration, and a download ending at that point would still reach for it.
// m_manager already reads null while the manager's destructor runs, so nothing called from there
// may go through it.
WebBrowser::~WebBrowser()
{
    // Before the progress windows go: each job removes its own .part.
    m_manager.reset();
}

// This setter and those below write straight to the manager's settings, and the getters read from
// the same place, so the control holds no second copy that could differ.
void WebBrowser::setTransferTimeout(std::chrono::milliseconds timeout)
{
    m_manager->settings().http.stallTimeout = timeout;
}

std::chrono::milliseconds WebBrowser::transferTimeout() const
{
    return m_manager->settings().http.stallTimeout;
}

void WebBrowser::setRetryPolicy(const RetryPolicy& policy)
{
    m_manager->settings().retry = policy;
}

RetryPolicy WebBrowser::retryPolicy() const
{
    return m_manager->settings().retry;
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

int WebBrowser::unfinishedCount() const
{
    return m_manager->unfinishedCount();
}

void WebBrowser::keepAllDownloads()
{
    m_manager->keepAllDownloads();
}

// The asking window is lent to the delegate only for the length of the request. The callback
// writes to a local variable, so it has to run before requestQuit() returns; if no answer came,
// the program does not quit.
bool WebBrowser::mayQuit(QWidget* asking)
{
    m_delegate->setQuitParent(asking);
    std::optional<bool> may;
    m_manager->requestQuit([&may](bool answer) { may = answer; });
    // Cleared so that a quit question raised in some other way later is not put over this window.
    m_delegate->setQuitParent(nullptr);
    // The question is modal, so its answer is in once requestQuit returns.
    return may.value_or(false);
}

void WebBrowser::offerKeptDownloads()
{
    m_manager->offerKeptDownloads();
}

void WebBrowser::Navigate(const QString& address)
{
    m_manager->navigate(address);
}

// Makes the window, ties it to the job in both directions, and only then shows it and emits
// downloadStarted, so that whoever listens finds the window already registered and connected.
void WebBrowser::onDownloadStarted(DownloadJob* job)
{
    auto* window = new DownloadProgressWindow(job->request(), job->targetPath(), this);
    // The window deletes itself when closed, so it is held elsewhere through QPointer. Its entry
    // in m_windows then reads null but stays until the job ends.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setShowInFolder(ShowInFolder(m_fileManagerCall, m_opener));
    m_windows.insert(job, window);

    connect(job, &DownloadJob::progress, window, &DownloadProgressWindow::setProgress);
    // The window is the context object and the job the sender, so Qt drops this connection when
    // either is destroyed, and the two plain pointers are not used after that.
    connect(job, &DownloadJob::statusChanged, window, [job, window](const QString& words) {
        if (job->state() == DownloadJob::State::WaitingToRetry)
            window->waitToRetry(words);
        else
            window->setStatus(words);
    });
    connect(job, &DownloadJob::gaveUp, window,
            [window](const DownloadFailure& why) { window->offerRetry(downloadText::downloadFailure(why)); });
    // The next connection has the control as its context and so outlives the window, unlike the
    // one above. The guard tells it when the window has gone.
    const QPointer<DownloadProgressWindow> guardedWindow(window);
    // Slots run in the order they were connected, so the window already offers the retry when this
    // one considers a desktop notice.
    connect(job, &DownloadJob::gaveUp, this, [this, job, guardedWindow](const DownloadFailure& why) {
        if (!guardedWindow)
            return;
        // Giving up does not go through onDownloadEnded(), so the window stays registered. This
        // result is made up only to give noticeEnd() the same kind of input as a real end.
        DownloadResult gaveUp;
        gaveUp.status = DownloadResult::Status::Failed;
        gaveUp.targetPath = job->targetPath();
        gaveUp.failure = why;
        noticeEnd(guardedWindow, QFileInfo(gaveUp.targetPath).fileName(), gaveUp);
    });
    // The window only asks and the job acts. Whether it shows as paused comes back through
    // pausedChanged, not from the button press itself.
    connect(window, &DownloadProgressWindow::cancelRequested, job, &DownloadJob::cancel);
    connect(window, &DownloadProgressWindow::keepRequested, job, &DownloadJob::keepForLater);
    connect(window, &DownloadProgressWindow::retryRequested, job, &DownloadJob::retry);
    connect(window, &DownloadProgressWindow::pauseRequested, job, &DownloadJob::pause);
    connect(window, &DownloadProgressWindow::resumeRequested, job, &DownloadJob::resume);
    connect(job, &DownloadJob::pausedChanged, window, &DownloadProgressWindow::setPaused);

    window->show();
    Q_EMIT downloadStarted(job);
}

void WebBrowser::onDownloadEnded(DownloadJob* job, const DownloadResult& result)
{
    // take() removes the entry as it reads it, so a job's end is shown once. It gives null for a
    // job without an entry, as for a window already closed, and then nothing is shown. The job is
    // used only as a key.
    const QPointer<DownloadProgressWindow> window = m_windows.take(job);
    // Told before the window changes, while it is still the one the user
    // had in front of them or not.
    if (window) {
        noticeEnd(window, QFileInfo(result.targetPath).fileName(), result);
        // Marked before close() can be called, since closing the window of a running download
        // would cancel it.
        window->markFinished();
        // A finished download's window stays as its receipt until closed.
        if (result.status == DownloadResult::Status::Completed)
            window->showReceipt(result);
        else
            window->close();
    }
}

// The window must not be null; both callers test that first. After the early return only Failed
// and Completed are left, so whatever follows the failure branch deals with a saved file.
void WebBrowser::noticeEnd(DownloadProgressWindow* window, const QString& fileName, const DownloadResult& result)
{
    // A download kept for later was neither saved nor lost, and the program
    // is ending: there is nothing to open and nothing wrong to tell.
    if (window->isActiveWindow() || result.status == DownloadResult::Status::Cancelled
        || result.status == DownloadResult::Status::Kept)
        return;
    if (result.status == DownloadResult::Status::Failed) {
        m_notifier->notify(downloadText::failedTitle(fileName), downloadText::downloadFailure(result.failure),
                           QStringLiteral("transfer.error"));
        return;
    }
    // The actions may be chosen long after this function has returned, when the `result` reference
    // is no longer valid, so they capture copies of the path and of `ways`.
    const QString path = result.targetPath;
    const ShowInFolder ways(m_fileManagerCall, m_opener);
    // The receipt may be closed by the time an action is chosen; a failure
    // is then told over the window the control is in.
    QPointer<DownloadProgressWindow> receipt(window);
    // Evaluated when an action runs, not now, so it sees whether the receipt is still open. The
    // plain `this` relies on the notifier being a child of the control. The cast gives both
    // branches one type, as neither class derives from the other.
    auto over = [this, receipt]() -> QWidget* { return receipt ? receipt.data() : static_cast<QWidget*>(this); };
    m_notifier->notify(
        downloadText::downloadedTitle(fileName), result.receiptLine, QStringLiteral("transfer.complete"),
        {{QStringLiteral("open"), downloadText::openButton(), [ways, path, over] { ways.openTelling(over(), path); }},
         {QStringLiteral("show-in-folder"), downloadText::showInFolderButton(),
          [ways, path, over] { ways.showTelling(over(), path); }}});
}

// Shown over the control as a critical message, whatever the notice is about; the delegate's
// report() ends here.
void WebBrowser::notify(const QString& text)
{
    MessagePresenter::current().showMessage(this, text, noticeTitle(), MsgBoxStyle::Critical);
}
