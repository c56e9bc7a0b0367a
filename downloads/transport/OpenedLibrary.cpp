// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/transport/OpenedLibrary.h"

#include <dlfcn.h>

OpenedLibrary::OpenedLibrary(const char* fileName, const char* package)
    : m_fileName(fileName)
    , m_handle(dlopen(fileName, RTLD_NOW | RTLD_LOCAL))
{
    if (!m_handle)
        m_problem =
            QStringLiteral("%1 could not be loaded (%2); install the %3 package")
                .arg(QString::fromLatin1(fileName), QString::fromLocal8Bit(dlerror()), QString::fromLatin1(package));
}

void* OpenedLibrary::symbol(const char* name)
{
    if (!m_handle)
        return nullptr;
    void* const address = dlsym(m_handle, name);
    if (!address && m_problem.isEmpty())
        m_problem = QStringLiteral("%1 has no %2").arg(QString::fromLatin1(m_fileName), QString::fromLatin1(name));
    return address;
}
