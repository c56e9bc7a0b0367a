// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/job/SignIn.h"

#include <QDialog>

class QLineEdit;

// Asks for the user name and password a proxy or a site wants, naming it
// (and its realm), with Sign In and Cancel; what the user must know first
// (a refusal, a password sent in the clear) is said above the fields.
class CredentialsDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CredentialsDialog)

public:
    explicit CredentialsDialog(const SignInRequest& request, QWidget* parent = nullptr);
    ~CredentialsDialog() override = default;

    // What was typed; meaningful once accepted.
    Credentials credentials() const;

private:
    QLineEdit* m_user;
    QLineEdit* m_password;
};
