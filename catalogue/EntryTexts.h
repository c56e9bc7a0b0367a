// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/TextEncoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

// The texts of a catalogue's entries, kept as the file holds them: in a
// single buffer, with where each one starts and ends. The buffer is either
// the file's own bytes, the texts left in place, or the texts copied one
// after another. A text becomes a QString only when it is asked for, so ten
// thousand entries cost little more than their bytes.
class EntryTexts final
{
public:
    // In the order of the catalogue file.
    enum Field { Heading, Subheading, FileName, Description };
    static constexpr int kFields = 4;

    // Texts copied as they are appended.
    explicit EntryTexts(qsizetype expectedBytes = 0, int expectedEntries = 0);
    // Texts left in place in `source`: every view appended lies inside it.
    EntryTexts(const QByteArray& source, int expectedEntries);

    // Adds the next field: an entry's four fields come one after another.
    void append(QByteArrayView bytes);
    // The texts are complete; `encoding` says how to read them.
    void finish(TextEncoding encoding);

    int count() const { return static_cast<int>(m_bounds.size() / (2 * kFields)); }
    TextEncoding encoding() const { return m_encoding; }

    // Entries count from 0.
    QByteArrayView bytes(int entry, Field field) const;
    QString text(int entry, Field field) const;
    // The result list's line for the entry: heading, " - ", subheading.
    QString line(int entry) const;

private:
    QByteArray m_bytes;
    bool m_inPlace = false;
    std::vector<qsizetype> m_bounds; // field i occupies [m_bounds[2i], m_bounds[2i + 1])
    TextEncoding m_encoding = TextEncoding::Utf8;
};
