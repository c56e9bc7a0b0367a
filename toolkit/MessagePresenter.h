// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/job/DownloadRequest.h"
#include "downloads/job/SignIn.h"
#include "toolkit/UnfinishedDownload.h"

#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace MsgBoxStyle {
inline constexpr int OkOnly = 0;
inline constexpr int Critical = 16;
} // namespace MsgBoxStyle

enum class DownloadAnswer {
    SaveFile,
    Cancel,
    Resume, // the download an earlier run kept, from where it stopped
};

enum class QuitAnswer {
    ResumeLater, // quit, keeping each unfinished download
    CancelDownloads,
    DontQuit,
};

// Every modal question and message box of the program goes through the
// installed presenter, so a test can answer them without a person and read
// back what would have been shown.
class MessagePresenter
{
public:
    MessagePresenter() = default;
    virtual ~MessagePresenter() = default;
    Q_DISABLE_COPY_MOVE(MessagePresenter)

    // A modal message box (style 0: OK, no icon; 16: OK with the critical-error
    // icon); returns when it is dismissed.
    virtual void showMessage(QWidget* parent, const QString& text, const QString& title, int style) = 0;

    // The download control's prompt: the file's name, type, size and host, with
    // Save File and Cancel.
    virtual DownloadAnswer askDownload(QWidget* parent, const DownloadRequest& request) = 0;
    // The same prompt for a file whose download an earlier run kept, with
    // resumeChoice ("Resume (412.0 MB of 1.2 GB)") beside Save File, which
    // starts it over.
    virtual DownloadAnswer askDownloadOrResume(QWidget* parent, const DownloadRequest& request,
                                               const QString& resumeChoice) = 0;

    // A save-file dialog opened on suggestedPath; no value when the user cancels.
    // It does not ask about replacing a file: askReplace does.
    virtual std::optional<QString> askSaveFileName(QWidget* parent, const QString& suggestedPath) = 0;

    // Whether an existing file at path may be replaced.
    virtual bool askReplace(QWidget* parent, const QString& path) = 0;

    // The user quits with `unfinished` downloads not over: Resume Later (the
    // default), Cancel Downloads or Don't Quit.
    virtual QuitAnswer askQuit(QWidget* parent, int unfinished) = 0;

    // The Unfinished Downloads window over the downloads an earlier run kept.
    virtual UnfinishedAnswer offerUnfinished(QWidget* parent, const QList<UnfinishedDownload>& downloads) = 0;
    // The user name and password a proxy or site asks for (CredentialsDialog);
    // no value when the user cancels.
    virtual std::optional<Credentials> askCredentials(QWidget* parent, const SignInRequest& request) = 0;

    static MessagePresenter& current();
    // Installs p (not owned); nullptr restores the presenter that shows real dialogs.
    static void install(MessagePresenter* p);
};

// A message box through the current presenter; an empty title is replaced by
// the application's name.
void MsgBox(QWidget* parent, const QString& text, int style = MsgBoxStyle::OkOnly, const QString& title = QString());
