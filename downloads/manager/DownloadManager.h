// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/job/DownloadRequest.h"
#include "downloads/job/DownloadResult.h"
#include "downloads/job/DownloadSettings.h"
#include "downloads/job/FilePlacement.h"
#include "downloads/job/NavigationProbe.h"
#include "downloads/manager/DownloadDelegate.h"
#include "downloads/manager/DownloadRecords.h"
#include "downloads/manager/QuitPolicy.h"
#include "downloads/manager/RecordKeeper.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class DownloadJob;
class HttpTransfer;

// The downloads of this run and the rules they follow: a navigation is
// probed, a file it finds is offered, and the name the user picks must be
// free of other downloads, of a folder, of a file nobody agreed to replace,
// of a left-over .part and of a full disk; then the job runs (with its
// retries) until it ends. Every question and notice goes through the
// delegate, whose answers may come later; nothing here waits for one.
// Each running download has a record from the moment its .part exists until
// it completes or is cancelled, so that a later run finds it however this
// one ends, a crash included, and offers to resume it.
class DownloadManager final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadManager)

public:
    enum class Navigation { Page, DownloadPrompt, Refused, Failed };
    Q_ENUM(Navigation)

    static constexpr std::chrono::milliseconds kDefaultTransferTimeout{30'000};
    static constexpr int kMaxRedirects = 10;

    // Free bytes in a folder, or -1 when not known.
    using FreeSpaceProbe = std::function<qint64(const QString& folder)>;
    // The folder the first save question opens in, and the one to remember
    // once a name is chosen there.
    using SaveFolder = std::function<QString()>;
    using RememberFolder = std::function<void(const QString& folder)>;

    // The delegate must outlive the manager.
    explicit DownloadManager(DownloadDelegate& delegate, QObject* parent = nullptr);
    ~DownloadManager() override;

    DownloadSettings& settings() { return m_settings; }
    const DownloadSettings& settings() const { return m_settings; }
    // The most of a page out of sight that is read before it is dropped; < 0 leaves the probe's own.
    void setPageReadLimit(qint64 bytes) { m_pageReadLimit = bytes; }
    // nullptr restores the real one.
    void setFreeSpaceProbe(FreeSpaceProbe probe) { m_freeSpace = std::move(probe); }
    void setSaveFolder(SaveFolder folder, RememberFolder remember);
    // Where the records of unfinished downloads are kept; DownloadRecords::defaultFolder() unless set.
    void setRecordsFolder(const QString& folder) { m_keeper.setFolder(folder); }
    QString recordsFolder() const { return m_keeper.folder(); }
    // Whether downloads are recorded as they run (they are unless told
    // otherwise); without, what the records cost can be measured.
    void setRecordsKept(bool kept) { m_keeper.setKept(kept); }

    // Offers the downloads an earlier run kept (or lost in a crash): records
    // that cannot be read are named in a notice, a .part another running
    // copy holds is left to it, and one that is gone is forgotten. With no
    // records it costs one look at the folder, and creates nothing.
    void offerKeptDownloads();

    // Never throws for a bad address: the delegate is told.
    void navigate(const QString& address);

    QList<DownloadJob*> activeDownloads() const { return m_jobs; }
    // Cancels every running download; each removes its .part.
    void cancelAllDownloads();
    // The downloads quitting would end.
    int unfinishedCount() const;
    // Ends every unfinished download with its .part kept for a later run.
    void keepAllDownloads();
    // Whether the program may quit: with downloads unfinished the delegate
    // asks (Resume Later keeps them, Cancel Downloads removes them, Don't
    // Quit leaves them running); with none, nothing is asked. Once the
    // program is ending it may quit, whatever the answer. mayQuit gets the
    // answer, unless the manager is gone by then.
    void requestQuit(std::function<void(bool mayQuit)> mayQuit);
    // The program is ending with nobody to answer (a termination signal, a
    // failure): every unfinished download is kept, as Resume Later keeps
    // them, and no quit is asked about from now on.
    void programEnding();

Q_SIGNALS:
    // A navigation's answer has been told apart (or the address refused).
    void navigated(DownloadManager::Navigation outcome, const QUrl& url);
    void downloadFinished(const DownloadResult& result);

private:
    struct Target
    {
        QString path;
        std::optional<FileIdentity> replaceable; // the file there the user agreed to replace
        bool startOverLeftPart = false;          // a .part left behind may go
    };
    // One round of asking for a name: for a new download, or for a running
    // one (renaming) whose name was taken while it ran.
    struct TargetQuestion
    {
        DownloadRequest request;
        QString suggestion;
        QPointer<DownloadJob> renaming;
        bool forRunningJob = false;
    };
    using TargetChosen = std::function<void(const std::optional<Target>& target)>;

    void onClassified(NavigationProbe* probe, NavigationProbe::Kind kind);
    void offerDownload(NavigationProbe* probe);
    void onSaveAnswered(NavigationProbe* probe, const DownloadRequest& request, bool save);
    // The download of this address an earlier run kept, when it can be resumed now.
    std::optional<DownloadRecords::Kept> keptDownloadOf(const QUrl& chosenUrl);
    KeptDownload shownAs(const DownloadRecords::Kept& kept);
    // Records that could not be read were set aside: the user is told which.
    void reportProblems(const QList<DownloadRecords::Problem>& problems);
    // Asks until a name passes every rule or the user backs out; done gets
    // the answer, unless the manager is gone by then.
    void chooseTarget(TargetQuestion question, TargetChosen done);
    void checkTarget(TargetQuestion question, const QString& chosen, TargetChosen done);
    void checkLeftPart(TargetQuestion question, Target target, TargetChosen done);
    void checkSpace(TargetQuestion question, Target target, TargetChosen done);
    void startDownload(std::unique_ptr<HttpTransfer> transfer, const DownloadRequest& request, const Target& target);
    void onNameTaken(DownloadJob* job);
    void onDownloadFinished(DownloadJob* job, const DownloadResult& result);
    // The signals every download is followed by, a new one or a kept one.
    void watch(DownloadJob* job);
    void resumeKept(const DownloadRecords::Kept& kept);
    // The target of a running download that saving to path would clash with
    // (the same file, or one's .part the other's file); empty when none would.
    QString downloadInTheWayOf(const QString& path, const DownloadJob* except) const;
    qint64 freeSpace(const QString& folder) const;

    DownloadDelegate& m_delegate;
    QPointer<NavigationProbe> m_currentProbe;
    QList<DownloadJob*> m_jobs;
    DownloadSettings m_settings;
    qint64 m_pageReadLimit = -1;
    FreeSpaceProbe m_freeSpace;
    SaveFolder m_saveFolder;
    RememberFolder m_rememberFolder;
    RecordKeeper m_keeper;
    // Made last: it reaches the downloads and the delegate.
    QuitPolicy m_quit{*this, m_delegate};
};
