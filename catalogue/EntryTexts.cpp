// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/EntryTexts.h"

#include <limits>

EntryTexts::EntryTexts(qsizetype expectedBytes, int expectedEntries)
{
    // Room reserved and never written costs no memory; the starts grown one
    // by one would be copied a dozen times on the way to ten thousand entries.
    m_bytes.reserve(expectedBytes);
    // Each entry adds eight bounds, a start and an end for each of four fields; a negative count
    // reserves nothing.
    m_bounds.reserve(static_cast<std::size_t>(qMax(0, expectedEntries)) * kFields * 2);
}

EntryTexts::EntryTexts(std::shared_ptr<const HeldFile> source, int expectedEntries)
    : m_source(std::move(source))
{
    m_bounds.reserve(static_cast<std::size_t>(qMax(0, expectedEntries)) * kFields * 2);
}

void EntryTexts::append(QByteArrayView bytes)
{
    if (m_source) {
        const QByteArrayView source = m_source->bytes();
        const qsizetype start = bytes.data() - source.data();
        Q_ASSERT(bytes.isEmpty() || (start >= 0 && start + bytes.size() <= source.size()));
        // An empty text may be a view of nothing at all.
        const qsizetype at = bytes.isEmpty() ? 0 : start;
        addBounds(at, at + bytes.size());
        return;
    }
    // Offsets are kept, not pointers, since appending may move the buffer.
    const qsizetype start = m_bytes.size();
    m_bytes.append(bytes);
    addBounds(start, m_bytes.size());
}

void EntryTexts::addBounds(qsizetype start, qsizetype end)
{
    // Tested before the cast below, which would cut off the high bits. The bounds so far all fit
    // and are copied over in order, so their indexes stay the same; the switch to the wide list is
    // never undone.
    if (!m_wide && end > std::numeric_limits<quint32>::max()) {
        m_wideBounds.assign(m_bounds.begin(), m_bounds.end());
        m_bounds = {};
        m_wide = true;
    }
    if (m_wide) {
        m_wideBounds.push_back(start);
        m_wideBounds.push_back(end);
    } else {
        m_bounds.push_back(static_cast<quint32>(start));
        m_bounds.push_back(static_cast<quint32>(end));
    }
}

// Gives back room reserved beyond what was used. Texts are to be decoded only after this call,
// since until then the encoding is the default UTF-8.
void EntryTexts::finish(TextEncoding encoding)
{
    m_encoding = encoding;
    m_bytes.squeeze();
    m_bounds.shrink_to_fit();
    m_wideBounds.shrink_to_fit();
}

QByteArrayView EntryTexts::bytes(int entry, Field field) const
{
    // Two bounds a field, four fields an entry: FileName (2) of entry 1 gives (1 * 4 + 2) * 2 =
    // 12, so its bounds are elements 12 and 13.
    const std::size_t at = (static_cast<std::size_t>(entry) * kFields + field) * 2;
    const qsizetype start = m_wide ? m_wideBounds[at] : m_bounds[at];
    const qsizetype end = m_wide ? m_wideBounds[at + 1] : m_bounds[at + 1];
    return all().sliced(start, end - start);
}

QString EntryTexts::text(int entry, Field field) const
{
    return decodeText(bytes(entry, field), m_encoding);
}

QString EntryTexts::line(int entry) const
{
    return text(entry, Heading) + QStringLiteral(" - ") + text(entry, Subheading);
}
