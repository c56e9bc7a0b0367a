// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/UnfinishedDownloadsDialog.h"

#include "downloads/job/DownloadText.h"
#include "toolkit/ButtonTabOrder.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

UnfinishedDownloadsDialog::UnfinishedDownloadsDialog(const QList<UnfinishedDownload>& downloads, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("UnfinishedDownloadsDialog"));
    setWindowTitle(downloadText::unfinishedDownloadsTitle());
    setModal(true);

    auto* heading = new QLabel(downloadText::unfinishedDownloadsHeading(int(downloads.size())), this);
    heading->setObjectName(QStringLiteral("headingLabel"));
    heading->setWordWrap(true);

    auto* list = new QTreeWidget(this);
    list->setObjectName(QStringLiteral("downloadList"));
    list->setAccessibleName(downloadText::unfinishedListName());
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setHeaderLabels({downloadText::fileColumn(), downloadText::folderColumn(), downloadText::downloadedColumn(),
                           downloadText::fromColumn()});
    for (const UnfinishedDownload& download : downloads) {
        // Names come from servers and the disk: QTreeWidgetItem shows them
        // as plain text.
        auto* item =
            new QTreeWidgetItem(list, {download.fileName, download.folder,
                                       downloadText::progress(download.received, download.total), download.host});
        item->setToolTip(1, download.folder);
    }
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    if (list->topLevelItemCount() > 0)
        list->setCurrentItem(list->topLevelItem(0));

    auto* buttons = new QDialogButtonBox(this);
    auto* resume = buttons->addButton(downloadText::resumeAll(), QDialogButtonBox::AcceptRole);
    resume->setObjectName(QStringLiteral("resumeAllButton"));
    auto* discard = buttons->addButton(downloadText::discardAll(), QDialogButtonBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("discardAllButton"));
    auto* notNow = buttons->addButton(downloadText::notNow(), QDialogButtonBox::RejectRole);
    notNow->setObjectName(QStringLiteral("notNowButton"));
    resume->setDefault(true);
    connect(resume, &QPushButton::clicked, this, [this] {
        m_answer = UnfinishedAnswer::ResumeAll;
        accept();
    });
    connect(discard, &QPushButton::clicked, this, [this] {
        m_answer = UnfinishedAnswer::DiscardAll;
        accept();
    });
    connect(notNow, &QPushButton::clicked, this, &QDialog::reject);
    keepEveryButtonInTabReach(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(list);
    layout->addWidget(buttons);
    // Where the desktop's order puts another button first, it would take the
    // focus when the window opens, so Resume All takes it here.
    resume->setFocus();
    setMinimumWidth(480);
}
