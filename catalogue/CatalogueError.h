#pragma once

#include <QString>

#include <stdexcept>

// A data file that cannot be read as the program expects. The message names
// the file, the place and what was wrong, so the user can mend the file.
class CatalogueError : public std::runtime_error
{
public:
    explicit CatalogueError(const QString& message);

    QString message() const;

private:
    // Kept as given: what() is a C string, which ends at the first NUL a
    // quoted item from a data file may hold.
    QString m_message;
};
