// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>

// Whether a shared library whose file name starts with `fileName` (such as
// "libcurl.so") is in this process: for the tests of what is opened only at
// the first download.
inline bool isMappedLibrary(const QByteArray& fileName)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/" + fileName);
}
