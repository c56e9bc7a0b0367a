// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/EntryTexts.h"

EntryTexts::EntryTexts(qsizetype expectedBytes, int expectedEntries)
{
    // Room reserved and never written costs no memory; the starts grown one
    // by one would be copied a dozen times on the way to ten thousand entries.
    m_bytes.reserve(expectedBytes);
    m_starts.reserve(static_cast<std::size_t>(qMax(0, expectedEntries)) * kFields + 1);
}

void EntryTexts::append(QByteArrayView bytes)
{
    m_bytes.append(bytes);
    m_starts.push_back(m_bytes.size());
}

void EntryTexts::finish(TextEncoding encoding)
{
    m_encoding = encoding;
    m_bytes.squeeze();
    m_starts.shrink_to_fit();
}

QByteArrayView EntryTexts::bytes(int entry, Field field) const
{
    const std::size_t at = static_cast<std::size_t>(entry) * kFields + field;
    return QByteArrayView(m_bytes).sliced(m_starts[at], m_starts[at + 1] - m_starts[at]);
}

QString EntryTexts::text(int entry, Field field) const
{
    return decodeText(bytes(entry, field), m_encoding);
}

QString EntryTexts::line(int entry) const
{
    return text(entry, Heading) + QStringLiteral(" - ") + text(entry, Subheading);
}
