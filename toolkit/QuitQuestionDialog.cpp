// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/QuitQuestionDialog.h"

#include "downloads/job/DownloadText.h"
#include "toolkit/ButtonTabOrder.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QuitQuestionDialog::QuitQuestionDialog(int unfinished, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("QuitQuestionDialog"));
    setWindowTitle(downloadText::quitTitle());
    setModal(true);

    auto* text = new QLabel(downloadText::unfinishedOnQuit(unfinished), this);
    text->setObjectName(QStringLiteral("questionLabel"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    auto* resumeLater = buttons->addButton(downloadText::resumeLater(), QDialogButtonBox::AcceptRole);
    resumeLater->setObjectName(QStringLiteral("resumeLaterButton"));
    auto* cancel = buttons->addButton(downloadText::cancelDownloads(), QDialogButtonBox::DestructiveRole);
    cancel->setObjectName(QStringLiteral("cancelDownloadsButton"));
    auto* stay = buttons->addButton(downloadText::dontQuit(), QDialogButtonBox::RejectRole);
    stay->setObjectName(QStringLiteral("dontQuitButton"));
    connect(resumeLater, &QPushButton::clicked, this, [this] {
        m_answer = QuitAnswer::ResumeLater;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_answer = QuitAnswer::CancelDownloads;
        accept();
    });
    connect(stay, &QPushButton::clicked, this, &QDialog::reject);
    keepEveryButtonInTabReach(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(buttons);
    // Keeping the downloads loses nothing, so it is what Enter gives. Where
    // the desktop's order puts another button first, that one would take the
    // focus when the question opens, so Resume Later takes it here.
    resumeLater->setDefault(true);
    resumeLater->setFocus();
    setMinimumWidth(360);
}
