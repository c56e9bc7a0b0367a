// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "toolkit/MessagePresenter.h"

#include <memory>

// Answers each MessagePresenter call by opening a modal dialog, waiting until it closes and
// turning its outcome into the return value. The calling code is blocked meanwhile, though events
// are still handled. Nothing is remembered from one call to the next.
class QMessageBox;

// The presenter a user sees: real, modal Qt dialogs.
class DialogPresenter final : public MessagePresenter
{
public:
    DialogPresenter() = default;
    ~DialogPresenter() override = default;
    Q_DISABLE_COPY_MOVE(DialogPresenter)

    void showMessage(QWidget* parent, const QString& text, const QString& title, int style) override;
    DownloadAnswer askDownload(QWidget* parent, const DownloadRequest& request) override;
    DownloadAnswer askDownloadOrResume(QWidget* parent, const DownloadRequest& request,
                                       const QString& resumeChoice) override;
    // Cancelling gives nullopt. A path that already exists is returned without a question, which
    // is left to askReplace.
    std::optional<QString> askSaveFileName(QWidget* parent, const QString& suggestedPath) override;
    bool askReplace(QWidget* parent, const QString& path) override;
    QuitAnswer askQuit(QWidget* parent, int unfinished) override;
    UnfinishedAnswer offerUnfinished(QWidget* parent, const QList<UnfinishedDownload>& downloads) override;
    std::optional<Credentials> askCredentials(QWidget* parent, const SignInRequest& request) override;

    // The box showMessage would show, not yet shown.
    static std::unique_ptr<QMessageBox> createMessageBox(QWidget* parent, const QString& text, const QString& title,
                                                         int style);
};
