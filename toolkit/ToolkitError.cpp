/*
 * Carries one text twice: as UTF-8 for what(), unchanged for message().
 */
#include "toolkit/ToolkitError.h"

ToolkitError::ToolkitError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

QString ToolkitError::message() const
{
    return m_message;
}
