// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/job/DownloadText.h"
#include "downloads/manager/DownloadDelegate.h"

#include <QList>
#include <QQueue>
#include <QStringList>

#include <functional>

// The download manager's delegate for tests: records every question and
// notice, in order, and answers from queues the test fills, at once; with an
// empty queue it answers as a user who backs out would (Cancel, no file, do
// not replace). Held, it keeps each question unanswered until the test
// answers it, as a dialog that is still open would.
class RecordingDelegate final : public DownloadDelegate
{
public:
    enum class Kind { Notice, DownloadPrompt, SaveFileDialog, ReplaceQuestion, QuitQuestion, UnfinishedOffer };

    RecordingDelegate() = default;
    ~RecordingDelegate() override = default;
    Q_DISABLE_COPY_MOVE(RecordingDelegate)

    void askDownload(const DownloadRequest& request, Answer<bool> save) override;
    // Recorded as a download prompt, with the kept download it offered; with an empty queue: Cancel.
    void askDownloadOrResume(const DownloadRequest& request, const KeptDownload& kept,
                             Answer<KeptChoice> choice) override;
    void askSaveName(const QString& suggestedPath, Answer<const std::optional<QString>&> chosen) override;
    void askReplace(const QString& path, Answer<bool> replace) override;
    // With an empty queue: Don't Quit.
    void askToQuit(int unfinished, Answer<QuitAnswer> answer) override;
    // With an empty queue: Not Now.
    void offerUnfinished(const QList<KeptDownload>& kept, Answer<KeptAnswer> answer) override;
    void report(const downloadText::Notice& notice) override;
    void downloadStarted(DownloadJob* job) override;
    void downloadEnded(DownloadJob* job, const DownloadResult& result) override;

    void setNextDownloadAnswer(bool save) { m_downloadAnswers.enqueue(save); }
    void setNextSaveFileName(const std::optional<QString>& path) { m_saveFileNames.enqueue(path); }
    void setNextReplaceAnswer(bool replace) { m_replaceAnswers.enqueue(replace); }
    void setNextQuitAnswer(QuitAnswer answer) { m_quitAnswers.enqueue(answer); }
    void setNextKeptAnswer(KeptAnswer answer) { m_keptAnswers.enqueue(answer); }
    void setNextKeptChoice(KeptChoice choice) { m_keptChoices.enqueue(choice); }

    // While held, questions wait in pending(); answerPending() then answers
    // the oldest from the queues, as if its dialog closed only now.
    void setHeld(bool held) { m_held = held; }
    int pending() const { return int(m_pending.size()); }
    void answerPending();

    const QList<Kind>& order() const { return m_order; }
    const QList<downloadText::Notice>& notices() const { return m_notices; }
    // The notices as the user reads them.
    QStringList texts() const;
    const QList<DownloadRequest>& downloadPrompts() const { return m_downloadPrompts; }
    // The kept download each prompt offered to resume.
    const QList<KeptDownload>& resumeOffers() const { return m_resumeOffers; }
    const QStringList& saveFileSuggestions() const { return m_saveFileSuggestions; }
    const QStringList& replaceQuestions() const { return m_replaceQuestions; }
    // The unfinished downloads each quit question named.
    const QList<int>& quitQuestions() const { return m_quitQuestions; }
    // The downloads each offer of kept ones listed.
    const QList<QList<KeptDownload>>& unfinishedOffers() const { return m_unfinishedOffers; }
    // The jobs started, in order, while each runs.
    const QList<DownloadJob*>& started() const { return m_started; }
    // The results of the downloads that ended, in order.
    const QList<DownloadResult>& ended() const { return m_ended; }
    void clear();

private:
    void ask(std::function<void()> answer);

    QQueue<bool> m_downloadAnswers;
    QQueue<std::optional<QString>> m_saveFileNames;
    QQueue<bool> m_replaceAnswers;
    QQueue<QuitAnswer> m_quitAnswers;
    QQueue<KeptAnswer> m_keptAnswers;
    QQueue<KeptChoice> m_keptChoices;
    QList<KeptDownload> m_resumeOffers;
    bool m_held = false;
    QQueue<std::function<void()>> m_pending;
    QList<Kind> m_order;
    QList<downloadText::Notice> m_notices;
    QList<DownloadRequest> m_downloadPrompts;
    QStringList m_saveFileSuggestions;
    QStringList m_replaceQuestions;
    QList<int> m_quitQuestions;
    QList<QList<KeptDownload>> m_unfinishedOffers;
    QList<DownloadJob*> m_started;
    QList<DownloadResult> m_ended;
};
