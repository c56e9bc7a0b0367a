// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/job/DownloadRequest.h"
#include "downloads/job/DownloadResult.h"
#include "downloads/job/DownloadText.h"
#include "downloads/job/SignIn.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class DownloadJob;

// A download an earlier run kept, as the user is shown it.
struct KeptDownload
{
    QString targetPath;
    qint64 received = 0; // the bytes a resume builds on
    qint64 total = -1;   // -1: the server did not say
    QUrl chosenUrl;

    friend bool operator==(const KeptDownload&, const KeptDownload&) = default;
};

// The windows' side of the download manager: the questions it asks the user
// and what it tells them. A question's answer may come at once or later, from
// a dialog's own signal; the manager never waits for it. Each question is
// given the continuation that takes its answer: call it once, or never when
// the question goes away unanswered. The manager checks, when it runs, that
// what it asked about is still there.
class DownloadDelegate
{
public:
    template<typename T>
    using Answer = std::function<void(T)>;
    enum class QuitAnswer {
        ResumeLater,     // quit, keeping each unfinished download for a later run
        CancelDownloads, // quit, removing them
        DontQuit,
    };
    enum class KeptAnswer {
        ResumeAll,
        DiscardAll, // removes each .part and its record
        NotNow,     // keeps them for a later start
    };
    enum class KeptChoice {
        Resume,
        StartOver, // as a new download of the file
        Cancel,
    };

    DownloadDelegate() = default;
    virtual ~DownloadDelegate() = default;
    Q_DISABLE_COPY_MOVE(DownloadDelegate)

    // The prompt for a file a navigation found: true saves it.
    virtual void askDownload(const DownloadRequest& request, Answer<bool> save) = 0;
    // The same prompt for a file whose download an earlier run kept, which
    // may be resumed instead.
    virtual void askDownloadOrResume(const DownloadRequest& request, const KeptDownload& kept,
                                     Answer<KeptChoice> choice) = 0;
    // The name to save to, starting at suggestedPath; no value (or an empty
    // one) backs out.
    virtual void askSaveName(const QString& suggestedPath, Answer<const std::optional<QString>&> chosen) = 0;
    // Whether the file (or left-over .part) at path may be replaced.
    virtual void askReplace(const QString& path, Answer<bool> replace) = 0;
    // The user name and password a proxy or site asks for; no value is
    // Cancel. A delegate with no way to ask declines.
    virtual void askSignIn(const SignInRequest&, Answer<const std::optional<Credentials>&> answer)
    {
        answer(std::nullopt);
    }
    // The program is asked to quit with `unfinished` downloads not over.
    virtual void askToQuit(int unfinished, Answer<QuitAnswer> answer) = 0;
    // Downloads an earlier run kept, offered once the program's window is up.
    virtual void offerUnfinished(const QList<KeptDownload>& kept, Answer<KeptAnswer> answer) = 0;
    // Something the user is told and acknowledges; worded by downloadText::notice().
    virtual void report(const downloadText::Notice& notice) = 0;
    // A download has begun, and its job may be shown; it ends with downloadEnded().
    virtual void downloadStarted(DownloadJob* job) = 0;
    // The job is gone by the next turn of the event loop.
    virtual void downloadEnded(DownloadJob* job, const DownloadResult& result) = 0;
};
