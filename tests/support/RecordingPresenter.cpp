// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/RecordingPresenter.h"

// Takes the place of the dialogs for code that waits for a return value. Each call is noted in
// m_order and in a list for its kind, and a question then returns the next answer from the queue
// for its kind, or that of a user who backs out. The queues are independent, so a test may fill
// them in any order between kinds, but within one kind answers go out first in, first out.
void RecordingPresenter::showMessage(QWidget* parent, const QString& text, const QString& title, int style)
{
    m_order.append(Kind::Message);
    m_messages.append(Message{text, title, style, parent});
}

DownloadAnswer RecordingPresenter::askDownload(QWidget*, const DownloadRequest& request)
{
    m_order.append(Kind::DownloadPrompt);
    m_downloadPrompts.append(request);
    return m_downloadAnswers.isEmpty() ? DownloadAnswer::Cancel : m_downloadAnswers.dequeue();
}

DownloadAnswer RecordingPresenter::askDownloadOrResume(QWidget* parent, const DownloadRequest& request,
                                                       const QString& resumeChoice)
{
    // Only the resume choice is recorded here. askDownload() adds the single order entry and the
    // prompt, and answers from the same queue as a plain download, so adding them here too would
    // count the prompt twice.
    m_resumeChoices.append(resumeChoice);
    return askDownload(parent, request);
}

std::optional<QString> RecordingPresenter::askSaveFileName(QWidget*, const QString& suggestedPath)
{
    m_order.append(Kind::SaveFileDialog);
    m_saveFileSuggestions.append(suggestedPath);
    // A queued nullopt and an empty queue both mean that no file was chosen.
    return m_saveFileNames.isEmpty() ? std::nullopt : m_saveFileNames.dequeue();
}

bool RecordingPresenter::askReplace(QWidget*, const QString& path)
{
    m_order.append(Kind::ReplaceQuestion);
    m_replaceQuestions.append(path);
    return m_replaceAnswers.isEmpty() ? false : m_replaceAnswers.dequeue();
}

QuitAnswer RecordingPresenter::askQuit(QWidget*, int unfinished)
{
    m_order.append(Kind::QuitQuestion);
    m_quitQuestions.append(unfinished);
    return m_quitAnswers.isEmpty() ? QuitAnswer::DontQuit : m_quitAnswers.dequeue();
}

UnfinishedAnswer RecordingPresenter::offerUnfinished(QWidget*, const QList<UnfinishedDownload>& downloads)
{
    m_order.append(Kind::UnfinishedOffer);
    m_unfinishedOffers.append(downloads);
    return m_unfinishedAnswers.isEmpty() ? UnfinishedAnswer::NotNow : m_unfinishedAnswers.dequeue();
}

std::optional<Credentials> RecordingPresenter::askCredentials(QWidget*, const SignInRequest& request)
{
    m_order.append(Kind::SignInQuestion);
    m_signInQuestions.append(request);
    return m_credentials.isEmpty() ? std::nullopt : m_credentials.dequeue();
}

// Empties the unused answers as well as the records, so an answer left from one step cannot reply
// to a question in the next.
void RecordingPresenter::clear()
{
    m_credentials.clear();
    m_signInQuestions.clear();
    m_downloadAnswers.clear();
    m_saveFileNames.clear();
    m_replaceAnswers.clear();
    m_quitAnswers.clear();
    m_unfinishedAnswers.clear();
    m_order.clear();
    m_messages.clear();
    m_downloadPrompts.clear();
    m_saveFileSuggestions.clear();
    m_resumeChoices.clear();
    m_replaceQuestions.clear();
    m_quitQuestions.clear();
    m_unfinishedOffers.clear();
}
