// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/job/DownloadRequest.h"
#include "toolkit/MessagePresenter.h"

#include <QDialog>

// The download control's own prompt: what is offered, with Save File and
// Cancel, and with a Resume choice first when an earlier run kept the download.
class DownloadPromptDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadPromptDialog)

public:
    explicit DownloadPromptDialog(const DownloadRequest& request, QWidget* parent = nullptr,
                                  const QString& resumeChoice = QString());
    ~DownloadPromptDialog() override = default;

    // The button that closed it; Cancel when it was closed otherwise.
    DownloadAnswer answer() const { return result() == QDialog::Accepted ? m_accepted : DownloadAnswer::Cancel; }

private:
    DownloadAnswer m_accepted = DownloadAnswer::SaveFile;
};
