// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "toolkit/UnfinishedDownload.h"

#include <QDialog>
#include <QList>

class QTreeWidget;

// The downloads an earlier run kept, each with its name, folder, how much of
// it has arrived and its host, with Resume All, Discard All and Not Now.
class UnfinishedDownloadsDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UnfinishedDownloadsDialog)

public:
    explicit UnfinishedDownloadsDialog(const QList<UnfinishedDownload>& downloads, QWidget* parent = nullptr);
    ~UnfinishedDownloadsDialog() override = default;

    // What the user chose; Not Now until a button says otherwise, so Escape
    // and the window's close button keep the downloads too.
    UnfinishedAnswer answer() const { return m_answer; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Widens the window until every column of the list shows whole, within
    // the screen.
    void fitColumns();

    QTreeWidget* m_list = nullptr;
    bool m_fitted = false;
    UnfinishedAnswer m_answer = UnfinishedAnswer::NotNow;
};
