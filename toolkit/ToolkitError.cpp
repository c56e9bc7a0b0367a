#include "toolkit/ToolkitError.h"

ToolkitError::ToolkitError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

QString ToolkitError::message() const
{
    return QString::fromUtf8(what());
}
