// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <stdexcept>

// The program's one failure: a data file, a skin or a picture it cannot use.
// The message names the file, the place and what was wrong, so the user can
// mend it. The catalogue and the windows raise it; the toolkit's
// reportFailures() is the one place that catches it and shows the message.
class Failure final : public std::runtime_error
{
public:
    explicit Failure(const QString& message);

    QString message() const;

private:
    // Kept as given: what() is a C string, which ends at the first NUL a
    // quoted item from a data file may hold.
    QString m_message;
};
