// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/manager/DownloadManager.h"

#include "downloads/job/DownloadJob.h"
#include "downloads/job/DownloadText.h"
#include "downloads/manager/DownloadDelegate.h"
#include "downloads/transport/HttpTransfer.h"
#include "downloads/transport/NavigationAddress.h"
#include "downloads/verification/FailureText.h"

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

bool existsOrDangles(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

downloadText::Notice notice(downloadText::Notice::Cause cause, const QString& path)
{
    downloadText::Notice notice;
    notice.cause = cause;
    notice.path = path;
    return notice;
}

} // namespace

DownloadManager::DownloadManager(DownloadDelegate& delegate, QObject* parent)
    : QObject(parent)
    , m_delegate(delegate)
{
    m_settings.http.stallTimeout = kDefaultTransferTimeout;
    m_settings.http.maxRedirects = kMaxRedirects;
    m_settings.http.readBufferBytes = kReadBufferBytes;
    // What the user gives for a proxy or site lasts as long as the manager.
    m_settings.http.credentials = std::make_shared<CredentialStore>();
    m_settings.askSignIn = [this](const SignInRequest& request, SignInAnswer answer) {
        m_delegate.askSignIn(request, std::move(answer));
    };
}

DownloadManager::~DownloadManager()
{
    // Each job removes its own .part as it goes, and its record goes with it.
    const QList<DownloadJob*> jobs = m_jobs;
    m_jobs.clear();
    for (DownloadJob* job : jobs) {
        const bool recorded = m_keeper.isRecorded(job) && job->isRunning();
        const QString part = job->partPath();
        delete job;
        if (recorded)
            m_keeper.forget(part);
    }
}

void DownloadManager::setSaveFolder(SaveFolder folder, RememberFolder remember)
{
    m_saveFolder = std::move(folder);
    m_rememberFolder = std::move(remember);
}

void DownloadManager::cancelAllDownloads()
{
    const QList<DownloadJob*> jobs = m_jobs;
    for (DownloadJob* job : jobs)
        job->cancel();
}

int DownloadManager::unfinishedCount() const
{
    return int(std::count_if(m_jobs.cbegin(), m_jobs.cend(), [](const DownloadJob* job) { return job->isRunning(); }));
}

void DownloadManager::keepAllDownloads()
{
    const QList<DownloadJob*> jobs = m_jobs;
    for (DownloadJob* job : jobs)
        job->keepForLater();
}

void DownloadManager::requestQuit(std::function<void(bool mayQuit)> mayQuit)
{
    m_quit.requestQuit(std::move(mayQuit));
}

void DownloadManager::programEnding()
{
    m_quit.programEnding();
}


void DownloadManager::navigate(const QString& address)
{
    const std::optional<QUrl> url = navigationUrl(address);
    if (!url) {
        m_delegate.report(notice(downloadText::Notice::Cause::AddressRefused, address));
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
    probe->setSignInQuestion(m_settings.askSignIn);
    m_currentProbe = probe;
    connect(probe, &NavigationProbe::classified, this,
            [this, probe](NavigationProbe::Kind kind) { onClassified(probe, kind); });
    connect(probe, &NavigationProbe::pageLoaded, probe, &QObject::deleteLater);
}

void DownloadManager::onClassified(NavigationProbe* probe, NavigationProbe::Kind kind)
{
    switch (kind) {
    case NavigationProbe::Kind::Page:
        Q_EMIT navigated(Navigation::Page, probe->url());
        return;
    case NavigationProbe::Kind::Failed: {
        if (m_currentProbe == probe)
            m_currentProbe = nullptr;
        probe->deleteLater();
        downloadText::Notice failed;
        failed.cause = downloadText::Notice::Cause::NotOpened;
        failed.url = probe->url();
        failed.navigation = probe->failure();
        m_delegate.report(failed);
        Q_EMIT navigated(Navigation::Failed, probe->url());
        return;
    }
    case NavigationProbe::Kind::Download:
        if (m_currentProbe == probe)
            m_currentProbe = nullptr;
        Q_EMIT navigated(Navigation::DownloadPrompt, probe->url());
        // A delegate may answer from a modal dialog; it runs from the event
        // loop, not from inside the transfer's own signal.
        QMetaObject::invokeMethod(
            probe, [this, probe] { offerDownload(probe); }, Qt::QueuedConnection);
        return;
    }
}

void DownloadManager::offerDownload(NavigationProbe* probe)
{
    QPointer<NavigationProbe> guardedProbe(probe);
    QPointer<DownloadManager> self(this);
    const DownloadRequest request = probe->downloadRequest();

    if (const std::optional<DownloadRecords::Kept> kept = keptDownloadOf(request.requestedUrl)) {
        m_delegate.askDownloadOrResume(
            request, shownAs(*kept), [this, self, guardedProbe, request, kept](DownloadDelegate::KeptChoice choice) {
                if (!self || !guardedProbe)
                    return;
                if (choice != DownloadDelegate::KeptChoice::Resume) {
                    onSaveAnswered(guardedProbe, request, choice == DownloadDelegate::KeptChoice::StartOver);
                    return;
                }
                // The answer in hand is the whole file; the rest is asked for anew.
                guardedProbe->abort();
                guardedProbe->deleteLater();
                resumeKept(*kept);
            });
        return;
    }
    m_delegate.askDownload(request, [this, self, guardedProbe, request](bool save) {
        if (self && guardedProbe)
            onSaveAnswered(guardedProbe, request, save);
    });
}

void DownloadManager::onSaveAnswered(NavigationProbe* probe, const DownloadRequest& request, bool save)
{
    if (!save) {
        probe->deleteLater();
        return;
    }
    QPointer<NavigationProbe> guardedProbe(probe);
    QPointer<DownloadManager> self(this);
    const QString folder = m_saveFolder ? m_saveFolder() : QDir::homePath();
    chooseTarget({request, QDir(folder).filePath(request.fileName), nullptr, false},
                 [this, self, guardedProbe, request](const std::optional<Target>& target) {
                     if (!self || !guardedProbe)
                         return;
                     std::unique_ptr<HttpTransfer> transfer = target ? guardedProbe->takeTransfer() : nullptr;
                     guardedProbe->deleteLater();
                     if (transfer)
                         startDownload(std::move(transfer), request, *target);
                 });
}

std::optional<DownloadRecords::Kept> DownloadManager::keptDownloadOf(const QUrl& chosenUrl)
{
    const QUrl wanted = DownloadRecord::withoutCredentials(chosenUrl);
    const DownloadRecords::Found found = m_keeper.load();
    reportProblems(found.problems);
    for (const DownloadRecords::Kept& kept : found.kept) {
        if (kept.record.chosenUrl == wanted && downloadInTheWayOf(kept.record.targetPath, nullptr).isEmpty())
            return kept;
    }
    return std::nullopt;
}

void DownloadManager::reportProblems(const QList<DownloadRecords::Problem>& problems)
{
    for (const DownloadRecords::Problem& problem : problems) {
        downloadText::Notice unreadable = notice(downloadText::Notice::Cause::RecordSetAside, problem.recordPath);
        unreadable.other = problem.setAsidePath;
        m_delegate.report(unreadable);
    }
}

KeptDownload DownloadManager::shownAs(const DownloadRecords::Kept& kept)
{
    return {kept.record.targetPath, m_keeper.trustOf(kept).length, kept.record.total, kept.record.chosenUrl};
}

void DownloadManager::chooseTarget(TargetQuestion question, TargetChosen done)
{
    QPointer<DownloadManager> self(this);
    const QString suggestion = question.suggestion;
    m_delegate.askSaveName(suggestion, [this, self, question, done](const std::optional<QString>& chosen) {
        if (!self)
            return;
        if (!chosen || chosen->isEmpty()) {
            done(std::nullopt);
            return;
        }
        checkTarget(question, *chosen, done);
    });
}

void DownloadManager::checkTarget(TargetQuestion question, const QString& chosen, TargetChosen done)
{
    const QFileInfo file(chosen);
    Target target;
    target.path = file.absoluteFilePath();
    question.suggestion = target.path;

    if (file.isDir()) {
        m_delegate.report(notice(downloadText::Notice::Cause::IsAFolder, target.path));
        chooseTarget(question, done);
        return;
    }
    if (const QString running = downloadInTheWayOf(target.path, question.renaming); !running.isEmpty()) {
        if (placeOnDisk(running) == placeOnDisk(target.path)) {
            m_delegate.report(notice(downloadText::Notice::Cause::AlreadyDownloading, target.path));
        } else {
            downloadText::Notice inTheWay = notice(downloadText::Notice::Cause::InTheWayOf, target.path);
            inTheWay.other = running;
            m_delegate.report(inTheWay);
        }
        chooseTarget(question, done);
        return;
    }
    if (!existsOrDangles(target.path)) {
        checkLeftPart(question, target, done);
        return;
    }
    // Taken now, so that only this file is replaced, not whatever has the
    // name by the time the download ends.
    target.replaceable = fileIdentity(target.path);
    QPointer<DownloadManager> self(this);
    m_delegate.askReplace(target.path, [this, self, question, target, done](bool replace) {
        if (!self)
            return;
        if (replace)
            checkLeftPart(question, target, done);
        else
            chooseTarget(question, done);
    });
}

void DownloadManager::checkLeftPart(TargetQuestion question, Target target, TargetChosen done)
{
    const QString part = DownloadJob::partPathFor(target.path);
    if (!existsOrDangles(part)) {
        checkSpace(question, target, done);
        return;
    }
    if (isHeldByAnotherDownload(part)) {
        m_delegate.report(notice(downloadText::Notice::Cause::HeldByAnotherProgram, target.path));
        chooseTarget(question, done);
        return;
    }
    // Left by a program that ended mid-way: it may be started over.
    QPointer<DownloadManager> self(this);
    m_delegate.askReplace(part, [this, self, question, target, done](bool replace) mutable {
        if (!self)
            return;
        if (!replace) {
            chooseTarget(question, done);
            return;
        }
        target.startOverLeftPart = true;
        checkSpace(question, target, done);
    });
}

void DownloadManager::checkSpace(TargetQuestion question, Target target, TargetChosen done)
{
    const QFileInfo file(target.path);
    // A running download's name was taken after its bytes were all on disk:
    // what it needs is no longer free space.
    if (question.request.size >= 0 && !question.forRunningJob) {
        const qint64 available = freeSpace(file.absolutePath());
        if (available >= 0 && available < question.request.size) {
            downloadText::Notice full = notice(downloadText::Notice::Cause::NotEnoughSpace, target.path);
            full.needed = question.request.size;
            full.available = available;
            m_delegate.report(full);
            chooseTarget(question, done);
            return;
        }
    }
    if (m_rememberFolder)
        m_rememberFolder(file.absolutePath());
    done(target);
}

void DownloadManager::startDownload(std::unique_ptr<HttpTransfer> transfer, const DownloadRequest& request,
                                    const Target& target)
{
    DownloadRequest withMirrors = request;
    if (m_settings.mirrorFinder) {
        const MirrorList mirrors = m_settings.mirrorFinder(request.requestedUrl);
        withMirrors.mirrors = mirrors.addresses;
        withMirrors.mirrorsProblem = mirrors.problem;
    }
    auto* job = new DownloadJob(std::move(transfer), withMirrors, target.path, m_settings, this);
    job->setReplaceable(target.replaceable);
    job->setStartOverLeftPart(target.startOverLeftPart);
    watch(job);
    m_delegate.downloadStarted(job);
    job->start();
}

void DownloadManager::watch(DownloadJob* job)
{
    m_jobs.append(job);
    connect(job, &DownloadJob::nameTaken, this, [this, job] {
        // A delegate may answer from a modal dialog; it runs from the event loop.
        QMetaObject::invokeMethod(
            job, [this, job] { onNameTaken(job); }, Qt::QueuedConnection);
    });
    connect(job, &DownloadJob::finished, this,
            [this, job](const DownloadResult& result) { onDownloadFinished(job, result); });
    // Only once the .part is there, and this job's (a record of one that
    // could not be made, or that is someone else's, would speak for them),
    // and before its first byte, which a kill may follow at once.
    connect(job, &DownloadJob::partHeld, this, [this, job] { m_keeper.write(job); });
    // The record follows what a crash would leave: the bytes synced, and
    // the validators of the answer they came from (a download started over
    // cuts its synced length back, which rewrites it). A pause or a give-up
    // may outlast the program.
    connect(job, &DownloadJob::partSynced, this, [this, job] { m_keeper.write(job); });
    connect(job, &DownloadJob::pausedChanged, this, [this, job] { m_keeper.write(job); });
    connect(job, &DownloadJob::gaveUp, this, [this, job] { m_keeper.write(job); });
}

void DownloadManager::offerKeptDownloads()
{
    const DownloadRecords::Found found = m_keeper.load();
    reportProblems(found.problems);
    QList<DownloadRecords::Kept> offered;
    QList<KeptDownload> shown;
    for (const DownloadRecords::Kept& kept : found.kept) {
        // Already taken up again in this run.
        if (!downloadInTheWayOf(kept.record.targetPath, nullptr).isEmpty())
            continue;
        offered.append(kept);
        shown.append(shownAs(kept));
    }
    if (offered.isEmpty())
        return;
    QPointer<DownloadManager> self(this);
    m_delegate.offerUnfinished(shown, [this, self, offered](DownloadDelegate::KeptAnswer answer) {
        if (!self)
            return;
        switch (answer) {
        case DownloadDelegate::KeptAnswer::ResumeAll:
            for (const DownloadRecords::Kept& kept : offered)
                resumeKept(kept);
            return;
        case DownloadDelegate::KeptAnswer::DiscardAll:
            for (const DownloadRecords::Kept& kept : offered)
                m_keeper.discard(kept);
            return;
        case DownloadDelegate::KeptAnswer::NotNow:
            return;
        }
    });
}

void DownloadManager::resumeKept(const DownloadRecords::Kept& offered)
{
    const DownloadRecord& record = offered.record;
    // The answer may come long after the offer: the .part as it is now.
    DownloadRecords::Kept kept = offered;
    const QFileInfo part(record.partPath);
    if (!part.exists()) {
        m_keeper.forget(record.partPath);
        return;
    }
    kept.partSize = part.size();
    if (!downloadInTheWayOf(record.targetPath, nullptr).isEmpty()) {
        m_delegate.report(notice(downloadText::Notice::Cause::AlreadyDownloading, record.targetPath));
        return;
    }

    const PartTrust trust = m_keeper.trustOf(kept);
    DownloadJob::KeptPart from;
    from.total = record.total;
    from.syncedLength = record.syncedLength;
    if (trust.verdict == PartTrust::Verdict::StartOver) {
        // Nothing of it can be built on: the whole file again, from the
        // address the user chose, as a new download would.
        from.sourceUrl = record.chosenUrl;
    } else {
        from.sourceUrl = record.sourceUrl;
        from.etag = record.etag;
        from.lastModified = record.lastModified;
        from.trustedLength = trust.length;
    }
    DownloadRequest request;
    request.url = from.sourceUrl;
    request.requestedUrl = record.chosenUrl;
    request.fileName = QFileInfo(record.targetPath).fileName();
    request.size = record.total;

    // A file that has the target's name by the end is asked about then: the
    // earlier run's agreement to replace one is not kept.
    auto* job = new DownloadJob(request, record.targetPath, from, m_settings, this);
    watch(job);
    m_delegate.downloadStarted(job);
    job->start();
}

void DownloadManager::onNameTaken(DownloadJob* job)
{
    if (job->state() != DownloadJob::State::NameTaken)
        return;
    QPointer<DownloadJob> guarded(job);
    QPointer<DownloadManager> self(this);
    const QString taken = job->targetPath();
    // The answers may come after the user has cancelled the download meanwhile.
    const auto stillAsking = [self, guarded] {
        return self && guarded && guarded->state() == DownloadJob::State::NameTaken;
    };
    m_delegate.askReplace(taken, [this, guarded, taken, stillAsking](bool replace) {
        if (!stillAsking())
            return;
        if (replace) {
            guarded->replaceTakenName();
            return;
        }
        chooseTarget({guarded->request(), taken, guarded, true},
                     [guarded, stillAsking](const std::optional<Target>& target) {
                         if (!stillAsking())
                             return;
                         if (!target) {
                             guarded->cancel();
                             return;
                         }
                         guarded->setReplaceable(target->replaceable);
                         guarded->saveAs(target->path);
                     });
    });
}

void DownloadManager::onDownloadFinished(DownloadJob* job, const DownloadResult& result)
{
    m_jobs.removeOne(job);
    m_keeper.ended(job, result.status);
    job->deleteLater();
    m_delegate.downloadEnded(job, result);
    if (result.status == DownloadResult::Status::Failed) {
        downloadText::Notice failed = notice(downloadText::Notice::Cause::NotDownloaded, result.targetPath);
        failed.why = downloadText::downloadFailure(result.failure);
        m_delegate.report(failed);
    }
    Q_EMIT downloadFinished(result);
}

QString DownloadManager::downloadInTheWayOf(const QString& path, const DownloadJob* except) const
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

qint64 DownloadManager::freeSpace(const QString& folder) const
{
    if (m_freeSpace)
        return m_freeSpace(folder);
    const QStorageInfo storage(folder);
    return storage.isValid() ? storage.bytesAvailable() : -1;
}
