// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/transport/OpenedLibrary.h"

OpenedLibrary::OpenedLibrary(const char* name, int version, const char* package)
    : m_library(QString::fromLatin1(name), version)
    , m_name(name)
    , m_version(version)
    , m_package(package)
{
    m_library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!m_library.load())
        noteMissing();
}

void OpenedLibrary::noteMissing()
{
    // The first fault is the one to tell: once the file is missing, every
    // function is too.
    if (!m_problem.isEmpty())
        return;
    // QLibrary tries the name with and without "lib" and the version, and
    // tells only of the last try, a file name no one asked for: the file
    // meant is named here instead.
    m_problem = m_library.isLoaded()
                    ? m_library.errorString()
                    : QStringLiteral("lib%1.so.%2 could not be loaded; install the %3 package")
                          .arg(QString::fromLatin1(m_name), QString::number(m_version), QString::fromLatin1(m_package));
}
