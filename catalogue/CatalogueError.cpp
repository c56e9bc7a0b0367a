/*
 * Keeps the message twice, as UTF-8 for what() and as given.
 */
#include "catalogue/CatalogueError.h"

CatalogueError::CatalogueError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

QString CatalogueError::message() const
{
    return m_message;
}
