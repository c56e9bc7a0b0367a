// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/verification/ReleasePins.h"

#include <QString>

#include <optional>

// The pins file of the catalogue, read at the first download of a catalogue
// file rather than when the program starts, then kept for the program's run.
// A missing file pins nothing; a file that cannot be read or breaks the rules
// is refused, so no catalogue file can be saved until it is mended.
class CataloguePins
{
public:
    explicit CataloguePins(QString path);

    // Reads the file the first time; afterwards the same answer.
    void load();

    // The pins, or nothing when the file was refused (problem() says why).
    const ReleasePins* pins() const { return m_pins ? &*m_pins : nullptr; }
    // There was no pins file: everything is unpinned.
    bool isMissing() const { return m_missing; }
    // Why the file was refused, naming it (and the line, when one is to blame).
    const QString& problem() const { return m_problem; }
    const QString& path() const { return m_path; }

private:
    QString m_path;
    bool m_loaded = false;
    bool m_missing = false;
    std::optional<ReleasePins> m_pins;
    QString m_problem;
};
