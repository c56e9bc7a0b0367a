// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/CredentialsDialog.h"

#include "downloads/job/DownloadText.h"
#include "toolkit/PlainLabel.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Builds a small sign-in form and hands back what was typed into it. The constructor takes its
// texts from downloadText, some of them worded for the request, and does not keep the request. The
// button box closes the dialog as accepted or rejected, and the two line edits, owned by the
// dialog, hold the input until then. The caller reads credentials() after an accepted exec() and
// before the dialog is destroyed.
CredentialsDialog::CredentialsDialog(const SignInRequest& request, QWidget* parent)
    : QDialog(parent)
    , m_user(new QLineEdit(this))
    , m_password(new QLineEdit(this))
{
    setObjectName(QStringLiteral("CredentialsDialog"));
    setWindowTitle(downloadText::signInTitle());
    setModal(true);

    auto* prompt = plainLabel(QStringLiteral("promptLabel"), downloadText::signInPrompt(request), this);
    prompt->setWordWrap(true);
    const QString warning = downloadText::signInWarning(request);
    auto* warningLabel = plainLabel(QStringLiteral("warningLabel"), warning, this);
    warningLabel->setWordWrap(true);
    // An empty warning hides the label, so the layout leaves no gap between the prompt and the
    // fields.
    warningLabel->setVisible(!warning.isEmpty());

    m_user->setObjectName(QStringLiteral("userNameEdit"));
    m_user->setAccessibleName(downloadText::userNameName());
    m_password->setObjectName(QStringLiteral("passwordEdit"));
    m_password->setAccessibleName(downloadText::passwordName());
    m_password->setEchoMode(QLineEdit::Password);
    auto* fields = new QFormLayout;
    fields->addRow(downloadText::userNameField(), m_user);
    fields->addRow(downloadText::passwordField(), m_password);

    auto* buttons = new QDialogButtonBox(this);
    auto* signIn = buttons->addButton(downloadText::signInButton(), QDialogButtonBox::AcceptRole);
    signIn->setObjectName(QStringLiteral("signInButton"));
    // Enter in either field signs in, whatever order the desktop gives the buttons.
    signIn->setDefault(true);
    auto* cancel = buttons->addButton(downloadText::cancelButton(), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // The box emits accepted or rejected according to each button's role, so these two connections
    // serve the buttons whatever their captions.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(warningLabel);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    setMinimumWidth(360);
    m_user->setFocus();
}

Credentials CredentialsDialog::credentials() const
{
    Credentials given;
    given.user = m_user->text();
    // text() gives the real characters, although the field shows them masked; neither value is
    // trimmed.
    given.password = m_password->text();
    return given;
}
