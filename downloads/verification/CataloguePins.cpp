// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/verification/CataloguePins.h"

#include <QFileInfo>

CataloguePins::CataloguePins(QString path)
    : m_path(std::move(path))
{
}

void CataloguePins::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    // Only a name that is not there at all means "nothing pinned"; a dangling
    // link or a folder in its place is a pins file that cannot be read.
    if (!QFileInfo(m_path).isSymLink() && !QFileInfo::exists(m_path)) {
        m_missing = true;
        m_pins = ReleasePins();
        return;
    }
    m_pins = ReleasePins::load(m_path, &m_problem);
}
