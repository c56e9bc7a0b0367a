// SPDX-License-Identifier: GPL-3.0-or-later
#include "failure/Failure.h"

// Keeps the message twice: as UTF-8 for what(), whole for message().
Failure::Failure(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

QString Failure::message() const
{
    return m_message;
}
