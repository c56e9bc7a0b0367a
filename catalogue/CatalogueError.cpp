#include "catalogue/CatalogueError.h"

CatalogueError::CatalogueError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

QString CatalogueError::message() const
{
    return QString::fromUtf8(what());
}
