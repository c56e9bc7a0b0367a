// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/EntryTexts.h"

EntryTexts::EntryTexts(qsizetype expectedBytes, int expectedEntries)
{
    // Room reserved and never written costs no memory; the starts grown one
    // by one would be copied a dozen times on the way to ten thousand entries.
    m_bytes.reserve(expectedBytes);
    m_bounds.reserve(static_cast<std::size_t>(qMax(0, expectedEntries)) * kFields * 2);
}

EntryTexts::EntryTexts(const QByteArray& source, int expectedEntries)
    : m_bytes(source)
    , m_inPlace(true)
{
    m_bounds.reserve(static_cast<std::size_t>(qMax(0, expectedEntries)) * kFields * 2);
}

void EntryTexts::append(QByteArrayView bytes)
{
    if (m_inPlace) {
        const qsizetype start = bytes.data() - m_bytes.constData();
        Q_ASSERT(bytes.isEmpty() || (start >= 0 && start + bytes.size() <= m_bytes.size()));
        // An empty text may be a view of nothing at all.
        const qsizetype at = bytes.isEmpty() ? 0 : start;
        m_bounds.push_back(at);
        m_bounds.push_back(at + bytes.size());
        return;
    }
    m_bounds.push_back(m_bytes.size());
    m_bytes.append(bytes);
    m_bounds.push_back(m_bytes.size());
}

void EntryTexts::finish(TextEncoding encoding)
{
    m_encoding = encoding;
    if (!m_inPlace)
        m_bytes.squeeze();
    m_bounds.shrink_to_fit();
}

QByteArrayView EntryTexts::bytes(int entry, Field field) const
{
    const std::size_t at = (static_cast<std::size_t>(entry) * kFields + field) * 2;
    return QByteArrayView(m_bytes).sliced(m_bounds[at], m_bounds[at + 1] - m_bounds[at]);
}

QString EntryTexts::text(int entry, Field field) const
{
    return decodeText(bytes(entry, field), m_encoding);
}

QString EntryTexts::line(int entry) const
{
    return text(entry, Heading) + QStringLiteral(" - ") + text(entry, Subheading);
}
