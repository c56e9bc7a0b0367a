// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLibrary>
#include <QString>

// A system library opened at the first use of what it offers, instead of
// linked: what it would bring to every start (its own libraries, their
// relocations and set-up) is paid only by a run that downloads. QLibrary
// opens it, never to be unloaded: the functions taken from it are kept for
// the rest of the run. Each is looked up by name into a pointer typed after
// its real prototype; the first thing missing is named in problem(), with
// the Debian package that brings the file.
class OpenedLibrary final
{
    Q_DISABLE_COPY_MOVE(OpenedLibrary)

public:
    // `name` and `version` as QLibrary takes them: ("curl", 4) is libcurl.so.4.
    OpenedLibrary(const char* name, int version, const char* package);

    template<typename Function>
    void resolve(const char* name, Function& function)
    {
        // QLibrary would try to open a missing file again at each look-up.
        function = m_library.isLoaded() ? reinterpret_cast<Function>(m_library.resolve(name)) : nullptr;
        if (!function)
            noteMissing();
    }

    // Why the library or one of the functions asked for is not there;
    // empty when everything was found.
    const QString& problem() const { return m_problem; }

private:
    void noteMissing();

    QLibrary m_library;
    const char* m_name;
    int m_version;
    const char* m_package;
    QString m_problem;
};
