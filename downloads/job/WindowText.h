// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/job/SignIn.h"

#include <QString>

// The words of the download windows and dialogs: titles, questions, field
// names, buttons, the names screen readers give their parts, and what the
// desktop's opener came to.
namespace downloadText {

// The progress window's title while the download runs, once it failed for
// good, and once it is complete; the last two are also the summaries of the
// desktop's notice of a download that ended out of the user's sight.
QString downloadingTitle(const QString& fileName);
QString failedTitle(const QString& fileName);
QString downloadedTitle(const QString& fileName);

// What the desktop's opener (xdg-open) came to when asked to open a file
// or a folder with the desktop's default program for it.
struct OpenerOutcome
{
    enum class Result {
        Opened,
        NotInstalled, // no opener on this system
        Failed,       // it ran and gave up: exitStatus, said
        NotRun,       // it is there but could not be started, or crashed: said
    };
    Result result = Result::Opened;
    int exitStatus = 0;
    QString said; // its last line on standard error, or why it did not run
};

// "Show in Folder" found no file manager, and the opener did not open the
// folder of the saved file at path.
QString folderNotShown(const QString& path, const OpenerOutcome& opener);
// "Open" did not open the saved file at path.
QString fileNotOpened(const QString& path, const OpenerOutcome& opener);

// The question asked when the user quits with downloads not yet over, and
// its three answers.
QString quitTitle();
QString unfinishedOnQuit(int count);
QString resumeLater();
QString cancelDownloads();
QString dontQuit();

// The window that offers the downloads an earlier run kept: its title,
// heading, columns and answers.
QString unfinishedDownloadsTitle();
QString unfinishedDownloadsHeading(int count);
QString unfinishedListName();
QString fileColumn();
QString folderColumn();
QString downloadedColumn();
QString fromColumn();
QString resumeAll();
QString discardAll();
QString notNow();

// The prompt that asks whether to save a file: its title, question, the
// names of its fields and its answers.
QString promptTitle();
QString promptQuestion();
QString nameField();
QString typeField();
QString sizeField();
QString fromField();
QString saveFileButton();
QString cancelButton();

// The progress window: which file from where, the folder it goes to, the
// names screen readers give its parts, and its buttons.
QString fileFrom(const QString& fileName, const QString& host);
QString savingTo(const QString& folder);
QString progressName();
QString statusName();
QString receiptName();
QString retryButton();
QString pauseButton();
QString resumeButton();
QString showInFolderButton();
QString openButton();
QString closeButton();
// The receipt of a saved file: where, how large, its SHA-256, and the line
// saying how it was checked.
QString receipt(const QString& targetPath, qint64 size, const QString& sha256, const QString& checkedLine);
// The sign-in dialog's title, what it says is asking, and what the user
// must know before answering (a refusal, a password sent in the clear);
// empty when nothing.
QString signInTitle();
QString signInPrompt(const SignInRequest& request);
QString signInWarning(const SignInRequest& request);
// Its fields' labels, with their mnemonics, and the names a screen reader
// gives the fields.
QString userNameField();
QString passwordField();
QString userNameName();
QString passwordName();
QString signInButton();

} // namespace downloadText
