// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/job/DownloadRequest.h"

#include <QDialog>

// The download control's own prompt: what is offered, with Save File and Cancel.
class DownloadPromptDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadPromptDialog)

public:
    explicit DownloadPromptDialog(const DownloadRequest& request, QWidget* parent = nullptr);
    ~DownloadPromptDialog() override = default;
};
