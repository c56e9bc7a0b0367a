#include "toolkit/WebBrowser.h"

#include "downloads/DownloadJob.h"
#include "toolkit/DownloadProgressWindow.h"
#include "downloads/DownloadText.h"
#include "toolkit/MessagePresenter.h"
#include "downloads/NavigationAddress.h"
#include "downloads/NavigationProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QStorageInfo>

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

} // namespace

WebBrowser::WebBrowser(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::TabFocus);
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    if (QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &WebBrowser::cancelAllDownloads);
    }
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
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    return QDir::homePath();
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

void WebBrowser::Navigate(const QString& address)
{
    const std::optional<QUrl> url = navigationUrl(address);
    if (!url) {
        notify(QStringLiteral("The address \"%1\" cannot be opened. Only web addresses (http or https) can be "
                              "downloaded from.")
                   .arg(address));
        Q_EMIT navigated(Navigation::Refused, QUrl());
        return;
    }

    // A new navigation replaces one whose answer has not come yet, as in any
    // browser; downloads already under way go on.
    if (m_currentProbe) {
        m_currentProbe->abort();
        m_currentProbe->deleteLater();
    }

    QNetworkRequest request(*url);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    // A compressed transfer would be unpacked on the fly, and its length would no
    // longer tell whether every byte arrived.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply* reply = m_network.get(request);
    reply->setReadBufferSize(kReadBufferBytes);

    auto* probe = new NavigationProbe(reply, m_transferTimeout, this);
    m_currentProbe = probe;
    connect(probe, &NavigationProbe::classified, this,
            [this, probe](NavigationProbe::Kind kind) { onClassified(probe, static_cast<int>(kind)); });
    connect(probe, &NavigationProbe::pageLoaded, probe, &QObject::deleteLater);
}

void WebBrowser::onClassified(NavigationProbe* probe, int kind)
{
    switch (static_cast<NavigationProbe::Kind>(kind)) {
    case NavigationProbe::Kind::Page:
        Q_EMIT navigated(Navigation::Page, probe->url());
        return;
    case NavigationProbe::Kind::Failed:
        if (m_currentProbe == probe)
            m_currentProbe = nullptr;
        probe->deleteLater();
        notify(QStringLiteral("Could not open \"%1\".\n\n%2").arg(probe->url().toDisplayString(), probe->failureText()));
        Q_EMIT navigated(Navigation::Failed, probe->url());
        return;
    case NavigationProbe::Kind::Download:
        if (m_currentProbe == probe)
            m_currentProbe = nullptr;
        Q_EMIT navigated(Navigation::DownloadPrompt, probe->url());
        // The prompt is modal; it runs from the event loop, not from inside the
        // reply's own signal.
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
    const std::optional<QString> target = save && self ? chooseTarget(request) : std::nullopt;
    // The program may have ended while the dialogs were open.
    if (!self || !guardedProbe)
        return;
    if (!target) {
        probe->deleteLater();
        return;
    }
    QNetworkReply* reply = probe->takeReply();
    probe->deleteLater();
    if (reply)
        startDownload(reply, request, *target);
}

std::optional<QString> WebBrowser::chooseTarget(const DownloadRequest& request)
{
    MessagePresenter& presenter = MessagePresenter::current();
    QString suggestion = QDir(downloadFolder()).filePath(request.fileName);
    for (;;) {
        const std::optional<QString> chosen = presenter.askSaveFileName(this, suggestion);
        if (!chosen || chosen->isEmpty())
            return std::nullopt;
        const QFileInfo target(*chosen);
        const QString path = target.absoluteFilePath();
        suggestion = path;

        if (target.isDir()) {
            notify(QStringLiteral("\"%1\" is a folder. Choose a file name to save to.").arg(path));
            continue;
        }
        if (const QString running = downloadInTheWayOf(path); !running.isEmpty()) {
            if (placeOnDisk(running) == placeOnDisk(path))
                notify(QStringLiteral("\"%1\" is already being downloaded. Choose another name.").arg(path));
            else
                notify(QStringLiteral("\"%1\" cannot be used while \"%2\" is being downloaded. Choose another name.")
                           .arg(path, running));
            continue;
        }
        if (target.exists() && !presenter.askReplace(this, path))
            continue;
        if (request.size >= 0) {
            const qint64 available = freeSpace(target.absolutePath());
            if (available >= 0 && available < request.size) {
                notify(QStringLiteral("There is not enough free space in %1 to save \"%2\": it needs %3, and %4 "
                                      "is free. Choose another place, or make room first.")
                           .arg(target.absolutePath(), target.fileName(), downloadText::byteSize(request.size),
                                downloadText::byteSize(available)));
                continue;
            }
        }
        return path;
    }
}

void WebBrowser::startDownload(QNetworkReply* reply, const DownloadRequest& request, const QString& targetPath)
{
    auto* job = new DownloadJob(reply, request, targetPath, m_transferTimeout, this);
    auto* window = new DownloadProgressWindow(request, targetPath, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_jobs.append(job);

    connect(job, &DownloadJob::progress, window, &DownloadProgressWindow::setProgress);
    connect(window, &DownloadProgressWindow::cancelRequested, job, &DownloadJob::cancel);
    QPointer<DownloadProgressWindow> guardedWindow(window);
    connect(job, &DownloadJob::finished, this, [this, job, guardedWindow](const DownloadResult& result) {
        onDownloadFinished(job, guardedWindow, result);
    });

    window->show();
    Q_EMIT downloadStarted(job);
    job->start();
}

void WebBrowser::onDownloadFinished(DownloadJob* job, DownloadProgressWindow* window, const DownloadResult& result)
{
    m_jobs.removeOne(job);
    job->deleteLater();
    if (window) {
        window->markFinished();
        window->close();
    }
    if (result.status == DownloadResult::Status::Failed) {
        notify(QStringLiteral("Could not download \"%1\".\n\n%2")
                   .arg(QFileInfo(result.targetPath).fileName(), result.errorText));
    }
    Q_EMIT downloadFinished(result);
}

QString WebBrowser::downloadInTheWayOf(const QString& path) const
{
    // A running download holds two names, its target and its .part: a new one
    // may take neither, nor a name whose .part is one of them, or the later
    // rename of one would land on the other's file. Names are compared as the
    // places they are, so a linked folder is no way round.
    const QString wanted = placeOnDisk(path);
    const QString wantedPart = DownloadJob::partPathFor(wanted);
    for (const DownloadJob* job : m_jobs) {
        if (!job->isRunning())
            continue;
        const QString target = placeOnDisk(job->targetPath());
        if (wanted == target || wanted == DownloadJob::partPathFor(target) || wantedPart == target)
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
