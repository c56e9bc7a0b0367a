// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/WebBrowser.h"

#include "downloads/job/DownloadJob.h"
#include "downloads/job/DownloadText.h"
#include "downloads/job/NavigationProbe.h"
#include "downloads/transport/HttpTransfer.h"
#include "downloads/transport/NavigationAddress.h"
#include "downloads/verification/CatalogueVerifier.h"
#include "toolkit/Application.h"
#include "toolkit/DownloadProgressWindow.h"
#include "toolkit/LastSaveFolder.h"
#include "toolkit/MessagePresenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace {

// The most of a download's body that waits in memory while the user decides;
// the server is held back beyond it.
constexpr qint64 kReadBufferBytes = 1024 * 1024;

// A path with its folder's links and ".." resolved; as given when the folder
// does not exist.
QString placeOnDisk(const QString& path)
{
    const QFileInfo file(path);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? file.absoluteFilePath() : QDir(folder).filePath(file.fileName());
}

const QString& noticeTitle()
{
    static const QString title = QStringLiteral("Download");
    return title;
}

bool existsOrDangles(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

WebBrowser::WebBrowser(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::TabFocus);
    m_settings.http.stallTimeout = kDefaultTransferTimeout;
    m_settings.http.maxRedirects = kMaxRedirects;
    m_settings.http.readBufferBytes = kReadBufferBytes;
    // However the program ends, short of a crash, what is unfinished is kept;
    // only the user's Cancel removes it. It is kept before any window closes,
    // as closing a progress window cancels its download: when endProgram
    // begins, and when a quit arrives, which closes every window first.
    whenProgramEnds(this, [this] { keepAllDownloads(); });
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &WebBrowser::keepAllDownloads);
    }
}

void WebBrowser::verifyCatalogueReleases(const QString& catalogueFolder, const QString& addressPrefix)
{
    setVerifierFactory(CatalogueVerifier::factory(catalogueFolder, addressPrefix));
}

WebBrowser::~WebBrowser()
{
    // Each job removes its own .part as it goes.
    const QList<DownloadJob*> jobs = m_jobs;
    m_jobs.clear();
    qDeleteAll(jobs);
}

QString WebBrowser::downloadFolder()
{
    return LastSaveFolder::folder();
}

QList<DownloadJob*> WebBrowser::activeDownloads() const
{
    return m_jobs;
}

void WebBrowser::cancelAllDownloads()
{
    const QList<DownloadJob*> jobs = m_jobs;
    for (DownloadJob* job : jobs)
        job->cancel();
}

int WebBrowser::unfinishedCount() const
{
    return int(std::count_if(m_jobs.cbegin(), m_jobs.cend(), [](const DownloadJob* job) { return job->isRunning(); }));
}

void WebBrowser::keepAllDownloads()
{
    const QList<DownloadJob*> jobs = m_jobs;
    for (DownloadJob* job : jobs)
        job->keepForLater();
}

bool WebBrowser::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance())
        keepAllDownloads();
    return QWidget::eventFilter(watched, event);
}

bool WebBrowser::mayQuit(QWidget* asking)
{
    if (programIsEnding()) {
        keepAllDownloads();
        return true;
    }
    const int unfinished = unfinishedCount();
    if (unfinished == 0)
        return true;
    const QuitAnswer answer = MessagePresenter::current().askQuit(asking, unfinished);
    // A signal may have ended the program while the question was up.
    if (programIsEnding()) {
        keepAllDownloads();
        return true;
    }
    switch (answer) {
    case QuitAnswer::ResumeLater:
        keepAllDownloads();
        return true;
    case QuitAnswer::CancelDownloads:
        cancelAllDownloads();
        return true;
    case QuitAnswer::DontQuit:
        break;
    }
    return false;
}

void WebBrowser::Navigate(const QString& address)
{
    const std::optional<QUrl> url = navigationUrl(address);
    if (!url) {
        notify(downloadText::addressRefused(address));
        Q_EMIT navigated(Navigation::Refused, QUrl());
        return;
    }

    // A new navigation replaces one whose answer has not come yet, as in any
    // browser; downloads already under way go on.
    if (m_currentProbe) {
        m_currentProbe->abort();
        m_currentProbe->deleteLater();
    }

    // Sockets are made here, at the first navigation, never at start-up.
    auto* probe = new NavigationProbe(*url, m_settings.http, this);
    if (m_pageReadLimit >= 0)
        probe->setPageReadLimit(m_pageReadLimit);
    m_currentProbe = probe;
    connect(probe, &NavigationProbe::classified, this,
            [this, probe](NavigationProbe::Kind kind) { onClassified(probe, kind); });
    connect(probe, &NavigationProbe::pageLoaded, probe, &QObject::deleteLater);
}

void WebBrowser::onClassified(NavigationProbe* probe, NavigationProbe::Kind kind)
{
    switch (kind) {
    case NavigationProbe::Kind::Page:
        Q_EMIT navigated(Navigation::Page, probe->url());
        return;
    case NavigationProbe::Kind::Failed:
        if (m_currentProbe == probe)
            m_currentProbe = nullptr;
        probe->deleteLater();
        notify(downloadText::notOpened(probe->url(), probe->failureText()));
        Q_EMIT navigated(Navigation::Failed, probe->url());
        return;
    case NavigationProbe::Kind::Download:
        if (m_currentProbe == probe)
            m_currentProbe = nullptr;
        Q_EMIT navigated(Navigation::DownloadPrompt, probe->url());
        // The prompt is modal; it runs from the event loop, not from inside the
        // transfer's own signal.
        QMetaObject::invokeMethod(
            probe, [this, probe] { offerDownload(probe); }, Qt::QueuedConnection);
        return;
    }
}

void WebBrowser::offerDownload(NavigationProbe* probe)
{
    QPointer<NavigationProbe> guardedProbe(probe);
    QPointer<WebBrowser> self(this);
    const DownloadRequest request = probe->downloadRequest();

    const bool save = MessagePresenter::current().askDownload(this, request) == DownloadAnswer::SaveFile;
    const std::optional<Target> target =
        save && self ? chooseTarget(request, QDir(downloadFolder()).filePath(request.fileName)) : std::nullopt;
    // The program may have ended while the dialogs were open.
    if (!self || !guardedProbe)
        return;
    std::unique_ptr<HttpTransfer> transfer = target ? probe->takeTransfer() : nullptr;
    probe->deleteLater();
    if (transfer)
        startDownload(std::move(transfer), request, *target);
}

std::optional<WebBrowser::Target> WebBrowser::chooseTarget(const DownloadRequest& request, const QString& suggested,
                                                           const DownloadJob* asking)
{
    MessagePresenter& presenter = MessagePresenter::current();
    QString suggestion = suggested;
    for (;;) {
        const std::optional<QString> chosen = presenter.askSaveFileName(this, suggestion);
        if (!chosen || chosen->isEmpty())
            return std::nullopt;
        const QFileInfo file(*chosen);
        Target target;
        target.path = file.absoluteFilePath();
        suggestion = target.path;

        if (file.isDir()) {
            notify(downloadText::isAFolder(target.path));
            continue;
        }
        if (const QString running = downloadInTheWayOf(target.path, asking); !running.isEmpty()) {
            if (placeOnDisk(running) == placeOnDisk(target.path))
                notify(downloadText::alreadyDownloading(target.path));
            else
                notify(downloadText::inTheWayOf(target.path, running));
            continue;
        }
        if (existsOrDangles(target.path)) {
            // Taken now, so that only this file is replaced, not whatever has
            // the name by the time the download ends.
            const std::optional<FileIdentity> there = fileIdentity(target.path);
            if (!presenter.askReplace(this, target.path))
                continue;
            target.replaceable = there;
        }
        const QString part = DownloadJob::partPathFor(target.path);
        if (existsOrDangles(part)) {
            if (isHeldByAnotherDownload(part)) {
                notify(downloadText::downloadedByAnotherProgram(target.path));
                continue;
            }
            // Left by a program that ended mid-way: it may be started over.
            if (!presenter.askReplace(this, part))
                continue;
            target.startOverLeftPart = true;
        }
        if (request.size >= 0 && !asking) {
            const qint64 available = freeSpace(file.absolutePath());
            if (available >= 0 && available < request.size) {
                notify(downloadText::notEnoughSpace(file.absolutePath(), file.fileName(), request.size, available));
                continue;
            }
        }
        LastSaveFolder::remember(file.absolutePath());
        return target;
    }
}

void WebBrowser::startDownload(std::unique_ptr<HttpTransfer> transfer, const DownloadRequest& request,
                               const Target& target)
{
    auto* job = new DownloadJob(std::move(transfer), request, target.path, m_settings, this);
    job->setReplaceable(target.replaceable);
    job->setStartOverLeftPart(target.startOverLeftPart);
    auto* window = new DownloadProgressWindow(request, target.path, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setShowInFolder(ShowInFolder(m_fileManagerCall, m_folderOpener));
    m_jobs.append(job);

    connect(job, &DownloadJob::progress, window, &DownloadProgressWindow::setProgress);
    connect(job, &DownloadJob::statusChanged, window, &DownloadProgressWindow::setStatus);
    connect(job, &DownloadJob::gaveUp, window, &DownloadProgressWindow::offerRetry);
    connect(window, &DownloadProgressWindow::cancelRequested, job, &DownloadJob::cancel);
    connect(window, &DownloadProgressWindow::retryRequested, job, &DownloadJob::retry);
    connect(window, &DownloadProgressWindow::pauseRequested, job, &DownloadJob::pause);
    connect(window, &DownloadProgressWindow::resumeRequested, job, &DownloadJob::resume);
    connect(job, &DownloadJob::pausedChanged, window, &DownloadProgressWindow::setPaused);
    connect(job, &DownloadJob::nameTaken, this, [this, job] {
        // The questions are modal; they run from the event loop.
        QMetaObject::invokeMethod(
            job, [this, job] { onNameTaken(job); }, Qt::QueuedConnection);
    });
    QPointer<DownloadProgressWindow> guardedWindow(window);
    connect(job, &DownloadJob::finished, this, [this, job, guardedWindow](const DownloadResult& result) {
        onDownloadFinished(job, guardedWindow, result);
    });

    window->show();
    Q_EMIT downloadStarted(job);
    job->start();
}

void WebBrowser::onNameTaken(DownloadJob* job)
{
    QPointer<DownloadJob> guarded(job);
    QPointer<WebBrowser> self(this);
    MessagePresenter& presenter = MessagePresenter::current();
    if (job->state() != DownloadJob::State::NameTaken)
        return;
    const QString taken = job->targetPath();
    if (presenter.askReplace(this, taken)) {
        if (guarded)
            job->replaceTakenName();
        return;
    }
    const std::optional<Target> target = chooseTarget(job->request(), taken, job);
    if (!self || !guarded)
        return;
    if (!target) {
        job->cancel();
        return;
    }
    job->setReplaceable(target->replaceable);
    job->saveAs(target->path);
}

void WebBrowser::onDownloadFinished(DownloadJob* job, DownloadProgressWindow* window, const DownloadResult& result)
{
    m_jobs.removeOne(job);
    job->deleteLater();
    if (window) {
        window->markFinished();
        // A finished download's window stays as its receipt until closed.
        if (result.status == DownloadResult::Status::Completed)
            window->showReceipt(result);
        else
            window->close();
    }
    if (result.status == DownloadResult::Status::Failed) {
        notify(downloadText::notDownloaded(QFileInfo(result.targetPath).fileName(), result.errorText));
    }
    Q_EMIT downloadFinished(result);
}

QString WebBrowser::downloadInTheWayOf(const QString& path, const DownloadJob* except) const
{
    // A running download holds two names, its target and its .part: a new one
    // may take neither, nor a name whose .part is one of them, or the later
    // rename of one would land on the other's file. Names are compared as the
    // places they are, so a linked folder is no way round.
    const QString wanted = placeOnDisk(path);
    const QString wantedPart = DownloadJob::partPathFor(wanted);
    for (const DownloadJob* job : m_jobs) {
        if (!job->isRunning() || job == except)
            continue;
        const QString target = placeOnDisk(job->targetPath());
        const QString part = placeOnDisk(job->partPath());
        if (wanted == target || wanted == part || wantedPart == target || wantedPart == part)
            return job->targetPath();
    }
    return QString();
}

qint64 WebBrowser::freeSpace(const QString& folder) const
{
    if (m_freeSpace)
        return m_freeSpace(folder);
    const QStorageInfo storage(folder);
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

void WebBrowser::notify(const QString& text)
{
    MessagePresenter::current().showMessage(this, text, noticeTitle(), MsgBoxStyle::Critical);
}
