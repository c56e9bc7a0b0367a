// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "toolkit/MessagePresenter.h"

#include <QList>
#include <QQueue>
#include <QStringList>

// A presenter for tests: records everything it is asked to show, in order, and
// answers from queues the test fills. It never blocks; with an empty queue it
// answers as a user who backs out would (Cancel, no file, do not replace,
// do not quit, not now).
class RecordingPresenter final : public MessagePresenter
{
public:
    enum class Kind {
        Message,
        DownloadPrompt,
        SaveFileDialog,
        ReplaceQuestion,
        QuitQuestion,
        UnfinishedOffer,
        SignInQuestion
    };

    struct Message
    {
        QString text;
        QString title;
        int style = 0;
        QWidget* parent = nullptr; // only compared, never dereferenced

        friend bool operator==(const Message&, const Message&) = default;
    };

    RecordingPresenter() = default;
    ~RecordingPresenter() override = default;
    Q_DISABLE_COPY_MOVE(RecordingPresenter)

    void showMessage(QWidget* parent, const QString& text, const QString& title, int style) override;
    DownloadAnswer askDownload(QWidget* parent, const DownloadRequest& request) override;
    // Recorded as a download prompt, its resume choice in resumeChoices().
    DownloadAnswer askDownloadOrResume(QWidget* parent, const DownloadRequest& request,
                                       const QString& resumeChoice) override;
    std::optional<QString> askSaveFileName(QWidget* parent, const QString& suggestedPath) override;
    bool askReplace(QWidget* parent, const QString& path) override;
    QuitAnswer askQuit(QWidget* parent, int unfinished) override;
    UnfinishedAnswer offerUnfinished(QWidget* parent, const QList<UnfinishedDownload>& downloads) override;
    std::optional<Credentials> askCredentials(QWidget* parent, const SignInRequest& request) override;

    void setNextDownloadAnswer(DownloadAnswer answer) { m_downloadAnswers.enqueue(answer); }
    void setNextSaveFileName(const std::optional<QString>& path) { m_saveFileNames.enqueue(path); }
    void setNextReplaceAnswer(bool replace) { m_replaceAnswers.enqueue(replace); }
    void setNextQuitAnswer(QuitAnswer answer) { m_quitAnswers.enqueue(answer); }
    void setNextUnfinishedAnswer(UnfinishedAnswer answer) { m_unfinishedAnswers.enqueue(answer); }
    // No value answers Cancel.
    void setNextCredentials(const std::optional<Credentials>& credentials) { m_credentials.enqueue(credentials); }

    // What was asked, in the order it was asked.
    const QList<Kind>& order() const { return m_order; }
    const QList<Message>& messages() const { return m_messages; }
    const QList<DownloadRequest>& downloadPrompts() const { return m_downloadPrompts; }
    const QStringList& saveFileSuggestions() const { return m_saveFileSuggestions; }
    const QStringList& resumeChoices() const { return m_resumeChoices; }
    const QStringList& replaceQuestions() const { return m_replaceQuestions; }
    // The count of unfinished downloads each quit question named.
    const QList<int>& quitQuestions() const { return m_quitQuestions; }
    const QList<QList<UnfinishedDownload>>& unfinishedOffers() const { return m_unfinishedOffers; }
    const QList<SignInRequest>& signInQuestions() const { return m_signInQuestions; }

    void clear();

private:
    QQueue<DownloadAnswer> m_downloadAnswers;
    QQueue<std::optional<QString>> m_saveFileNames;
    QQueue<bool> m_replaceAnswers;
    QQueue<QuitAnswer> m_quitAnswers;
    QQueue<UnfinishedAnswer> m_unfinishedAnswers;
    QQueue<std::optional<Credentials>> m_credentials;

    QList<Kind> m_order;
    QList<Message> m_messages;
    QList<DownloadRequest> m_downloadPrompts;
    QStringList m_saveFileSuggestions;
    QStringList m_resumeChoices;
    QStringList m_replaceQuestions;
    QList<int> m_quitQuestions;
    QList<QList<UnfinishedDownload>> m_unfinishedOffers;
    QList<SignInRequest> m_signInQuestions;
};
