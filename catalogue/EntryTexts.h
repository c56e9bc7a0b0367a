// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/HeldFile.h"
#include "catalogue/TextEncoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <vector>

// The texts of a catalogue's entries, kept as the file holds them: in a
// single buffer, with where each one starts and ends. The buffer is either
// the file's own bytes held whole, the texts left in place, or the texts
// copied one after another. A text becomes a QString only when it is asked
// for, so ten thousand entries cost little more than their bytes.
class EntryTexts final
{
public:
    // In the order of the catalogue file.
    enum Field { Heading, Subheading, FileName, Description };
    static constexpr int kFields = 4;

    // Texts copied as they are appended.
    explicit EntryTexts(qsizetype expectedBytes = 0, int expectedEntries = 0);
    // Texts left in place in `source`: every view appended lies inside it.
    EntryTexts(std::shared_ptr<const HeldFile> source, int expectedEntries);

    // Adds the next field: an entry's four fields come one after another.
    void append(QByteArrayView bytes);
    // The texts are complete; `encoding` says how to read them.
    void finish(TextEncoding encoding);

    int count() const { return static_cast<int>(boundCount() / (2 * kFields)); }
    TextEncoding encoding() const { return m_encoding; }

    // Entries count from 0.
    QByteArrayView bytes(int entry, Field field) const;
    QString text(int entry, Field field) const;
    // The result list's line for the entry: heading, " - ", subheading.
    QString line(int entry) const;

private:
    void addBounds(qsizetype start, qsizetype end);
    std::size_t boundCount() const { return m_wide ? m_wideBounds.size() : m_bounds.size(); }
    QByteArrayView all() const { return m_source ? m_source->bytes() : QByteArrayView(m_bytes); }

    QByteArray m_bytes; // the copied texts
    std::shared_ptr<const HeldFile> m_source;
    // Field i occupies [bounds[2i], bounds[2i + 1]). Four bytes a bound, half
    // the index of eight: a file held whole is far below 4 GiB, and only the
    // copied texts of a file read piece by piece could pass that, whose
    // bounds then move to eight bytes each.
    std::vector<quint32> m_bounds;
    std::vector<qsizetype> m_wideBounds;
    bool m_wide = false;
    TextEncoding m_encoding = TextEncoding::Utf8;
};
