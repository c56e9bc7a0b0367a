// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/DownloadPromptDialog.h"

#include "downloads/job/DownloadText.h"
#include "toolkit/PlainLabel.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Every text here comes from the server; it may be copied from.
QLabel* serverText(const QString& objectName, const QString& text, QWidget* parent)
{
    QLabel* label = plainLabel(objectName, text, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

DownloadPromptDialog::DownloadPromptDialog(const DownloadRequest& request, QWidget* parent, const QString& resumeChoice)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DownloadPromptDialog"));
    setWindowTitle(downloadText::promptTitle());
    setModal(true);

    auto* heading = new QLabel(downloadText::promptQuestion(), this);
    heading->setObjectName(QStringLiteral("headingLabel"));

    auto* details = new QFormLayout;
    details->addRow(downloadText::nameField(), serverText(QStringLiteral("fileNameLabel"), request.fileName, this));
    details->addRow(
        downloadText::typeField(),
        serverText(QStringLiteral("typeLabel"), downloadText::type(request.contentType, request.fileName), this));
    details->addRow(downloadText::sizeField(),
                    serverText(QStringLiteral("sizeLabel"), downloadText::size(request.size), this));
    details->addRow(downloadText::fromField(), serverText(QStringLiteral("hostLabel"), request.host(), this));

    auto* buttons = new QDialogButtonBox(this);
    auto* save = buttons->addButton(downloadText::saveFileButton(), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("saveFileButton"));
    save->setDefault(true);
    // Enter presses the button with the focus. Where the desktop's order puts
    // Cancel first (GNOME), Cancel would take the focus when the prompt opens,
    // so Save File takes it here.
    save->setFocus();
    auto* cancel = buttons->addButton(downloadText::cancelButton(), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // What was kept is what the user most likely came back for: it takes the
    // default, and Save File starts the download over.
    if (!resumeChoice.isEmpty()) {
        auto* resume = buttons->addButton(resumeChoice, QDialogButtonBox::AcceptRole);
        resume->setObjectName(QStringLiteral("resumeButton"));
        save->setDefault(false);
        resume->setDefault(true);
        resume->setFocus();
        connect(resume, &QPushButton::clicked, this, [this] { m_accepted = DownloadAnswer::Resume; });
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(details);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}
