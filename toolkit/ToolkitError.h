#pragma once

#include <QString>

#include <stdexcept>

// The one failure the toolkit layer raises. Whoever finally catches it shows
// message() in a message box and ends the program.
class ToolkitError final : public std::runtime_error
{
public:
    explicit ToolkitError(const QString& message);

    QString message() const;

private:
    // Kept as given: what() is a C string, which ends at the first NUL a
    // quoted item from a data file may hold.
    QString m_message;
};
