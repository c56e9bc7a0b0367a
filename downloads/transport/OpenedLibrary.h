// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A system library opened with dlopen at the first use of what it offers,
// instead of linked: what it would bring to every start (its own libraries,
// their relocations and set-up) is paid only by a run that downloads. It is
// kept open for the rest of the run. Its functions are looked up by name into
// pointers typed after their real prototypes; the first thing missing is
// named in problem().
class OpenedLibrary final
{
    Q_DISABLE_COPY_MOVE(OpenedLibrary)

public:
    // `package` is the Debian package to install when the file is missing.
    OpenedLibrary(const char* fileName, const char* package);

    template<typename Function>
    void resolve(const char* name, Function& function)
    {
        function = reinterpret_cast<Function>(symbol(name));
    }

    // Why the library or one of the functions asked for is not there;
    // empty when everything was found.
    const QString& problem() const { return m_problem; }

private:
    void* symbol(const char* name);

    const char* m_fileName;
    void* m_handle = nullptr;
    QString m_problem;
};
