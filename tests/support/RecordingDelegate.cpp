// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/RecordingDelegate.h"

// Plays the user for code that asks its questions through callbacks. Each question is first
// recorded, in m_order and in a list for its kind, then passed to ask() as a closure, which runs
// at once or, while held, joins m_pending. The closure takes its answer from the test's queue only
// when it runs, so an answer queued after the question but before answerPending() still counts.
void RecordingDelegate::ask(std::function<void()> answer)
{
    if (m_held)
        m_pending.enqueue(std::move(answer));
    else
        answer();
}

// Takes the closure off the queue before running it, so a callback that asks again while held puts
// its new question at the back. Releasing the hold runs nothing by itself: questions already
// waiting still need one call here each.
void RecordingDelegate::answerPending()
{
    if (!m_pending.isEmpty())
        m_pending.dequeue()();
}

void RecordingDelegate::askDownload(const DownloadRequest& request, Answer<bool> save)
{
    m_order.append(Kind::DownloadPrompt);
    m_downloadPrompts.append(request);
    ask([this, save] { save(m_downloadAnswers.isEmpty() ? false : m_downloadAnswers.dequeue()); });
}

void RecordingDelegate::askDownloadOrResume(const DownloadRequest& request, const KeptDownload& kept,
                                            Answer<KeptChoice> choice)
{
    // Shares its Kind with askDownload(), but takes its answer from m_keptChoices, not
    // m_downloadAnswers.
    m_order.append(Kind::DownloadPrompt);
    m_downloadPrompts.append(request);
    m_resumeOffers.append(kept);
    ask([this, choice] { choice(m_keptChoices.isEmpty() ? KeptChoice::Cancel : m_keptChoices.dequeue()); });
}

void RecordingDelegate::askSaveName(const QString& suggestedPath, Answer<const std::optional<QString>&> chosen)
{
    m_order.append(Kind::SaveFileDialog);
    m_saveFileSuggestions.append(suggestedPath);
    // A queued nullopt reads the same to the caller as an empty queue: no file chosen.
    ask([this, chosen] { chosen(m_saveFileNames.isEmpty() ? std::nullopt : m_saveFileNames.dequeue()); });
}

void RecordingDelegate::askReplace(const QString& path, Answer<bool> replace)
{
    m_order.append(Kind::ReplaceQuestion);
    m_replaceQuestions.append(path);
    ask([this, replace] { replace(m_replaceAnswers.isEmpty() ? false : m_replaceAnswers.dequeue()); });
}

void RecordingDelegate::askToQuit(int unfinished, Answer<QuitAnswer> answer)
{
    m_order.append(Kind::QuitQuestion);
    m_quitQuestions.append(unfinished);
    ask([this, answer] { answer(m_quitAnswers.isEmpty() ? QuitAnswer::DontQuit : m_quitAnswers.dequeue()); });
}

void RecordingDelegate::offerUnfinished(const QList<KeptDownload>& kept, Answer<KeptAnswer> answer)
{
    m_order.append(Kind::UnfinishedOffer);
    m_unfinishedOffers.append(kept);
    ask([this, answer] { answer(m_keptAnswers.isEmpty() ? KeptAnswer::NotNow : m_keptAnswers.dequeue()); });
}

void RecordingDelegate::report(const downloadText::Notice& notice)
{
    m_order.append(Kind::Notice);
    m_notices.append(notice);
}

void RecordingDelegate::downloadStarted(DownloadJob* job)
{
    m_started.append(job);
}

void RecordingDelegate::downloadEnded(DownloadJob* job, const DownloadResult& result)
{
    // Compares the pointer only; a job that is not in the list changes nothing.
    m_started.removeOne(job);
    m_ended.append(result);
}

QStringList RecordingDelegate::texts() const
{
    QStringList words;
    for (const downloadText::Notice& notice : m_notices)
        words.append(downloadText::notice(notice));
    return words;
}

// Waiting questions are dropped, so their callbacks never run. The hold, the started jobs and the
// ended results stay as they are.
void RecordingDelegate::clear()
{
    m_downloadAnswers.clear();
    m_saveFileNames.clear();
    m_replaceAnswers.clear();
    m_quitAnswers.clear();
    m_keptAnswers.clear();
    m_keptChoices.clear();
    m_resumeOffers.clear();
    m_pending.clear();
    m_order.clear();
    m_notices.clear();
    m_downloadPrompts.clear();
    m_saveFileSuggestions.clear();
    m_replaceQuestions.clear();
    m_quitQuestions.clear();
    m_unfinishedOffers.clear();
}
