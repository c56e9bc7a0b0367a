// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/UnfinishedDownloadsDialog.h"

#include "downloads/job/DownloadText.h"
#include "toolkit/ButtonTabOrder.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

UnfinishedDownloadsDialog::UnfinishedDownloadsDialog(const QList<UnfinishedDownload>& downloads, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("UnfinishedDownloadsDialog"));
    setWindowTitle(downloadText::unfinishedDownloadsTitle());
    setModal(true);

    auto* heading = new QLabel(downloadText::unfinishedDownloadsHeading(int(downloads.size())), this);
    heading->setObjectName(QStringLiteral("headingLabel"));
    heading->setWordWrap(true);

    auto* list = m_list = new QTreeWidget(this);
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

void UnfinishedDownloadsDialog::showEvent(QShowEvent* event)
{
    // Sized before QDialog's own handler centres the window over its parent.
    if (!event->spontaneous() && !m_fitted) {
        m_fitted = true;
        fitColumns();
    }
    QDialog::showEvent(event);
}

void UnfinishedDownloadsDialog::fitColumns()
{
    // What the columns need is known only once the list has the style's font
    // and metrics, which it has from its first show on, not while it is built.
    ensurePolished();
    const QHeaderView* header = m_list->header();
    int columns = 0;
    for (int column = 0; column < header->count(); ++column) {
        m_list->resizeColumnToContents(column);
        columns += header->sectionSize(column);
    }
    // Room for the vertical scroll bar too, so that a list longer than its
    // window does not push the last column behind a horizontal one.
    const int list = columns + 2 * m_list->frameWidth()
                     + m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list->verticalScrollBar());
    const QMargins margins = layout()->contentsMargins();
    int wanted = list + margins.left() + margins.right();
    // Where the platform already knows the frame, it takes screen room too.
    if (const QScreen* shown = screen())
        wanted = std::min(wanted, shown->availableGeometry().width() - (frameGeometry().width() - width()));
    resize(std::max(width(), wanted), height());
}
