#include "catalogue/SearchIndex.h"

#include <QStringMatcher>

#include <algorithm>

namespace {

constexpr QChar kFieldEnd = u'\0';

} // namespace

void SearchIndex::build(std::span<const FileEntry> entries)
{
    m_titles = {};
    m_all = {};
    m_fieldLengths.assign(entries.size(), {});

    qsizetype titleChars = 0;
    qsizetype descriptionChars = 0;
    for (const FileEntry& entry : entries) {
        titleChars += entry.Heading.size() + entry.Subheading.size() + 2;
        descriptionChars += entry.Description.size() + 1;
    }
    m_titles.text.reserve(titleChars);
    m_all.text.reserve(titleChars + descriptionChars);
    m_titles.starts.reserve(entries.size() + 1);
    m_all.starts.reserve(entries.size() + 1);

    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FileEntry& entry = entries[i];
        const QString heading = entry.Heading.toLower();
        const QString subheading = entry.Subheading.toLower();
        const QString description = entry.Description.toLower();

        m_titles.starts.push_back(m_titles.text.size());
        m_titles.text += heading + kFieldEnd + subheading + kFieldEnd;

        m_all.starts.push_back(m_all.text.size());
        m_all.text += heading + kFieldEnd + subheading + kFieldEnd + description + kFieldEnd;

        m_fieldLengths[i] = {heading.size(), subheading.size(), description.size()};
    }
    m_titles.starts.push_back(m_titles.text.size());
    m_all.starts.push_back(m_all.text.size());
}

qsizetype SearchIndex::find(const QString& loweredNeedle, bool descriptions, qint16* out) const
{
    if (loweredNeedle.isEmpty())
        return findEmpty(descriptions, out);
    if (loweredNeedle.contains(kFieldEnd))
        return findInFields(loweredNeedle, descriptions, out);

    const Layout& layout = descriptions ? m_all : m_titles;
    const QStringView text = layout.text;
    const auto& starts = layout.starts;
    const QStringMatcher matcher(loweredNeedle);
    const bool singleChar = loweredNeedle.size() == 1;
    const QChar first = loweredNeedle.front();

    qsizetype count = 0;
    auto entry = starts.begin();
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype hit = singleChar ? text.indexOf(first, from) : matcher.indexIn(text, from);
        if (hit < 0)
            break;
        // The entry that holds the hit; hits only move forward, so the search
        // for it starts at the previous one.
        entry = std::upper_bound(entry, starts.end(), hit) - 1;
        const auto index = entry - starts.begin();
        out[++count] = static_cast<qint16>(index + 1);
        ++entry;
        from = *entry;
    }
    return count;
}

qsizetype SearchIndex::findEmpty(bool descriptions, qint16* out) const
{
    qsizetype count = 0;
    for (std::size_t i = 0; i < m_fieldLengths.size(); ++i) {
        const FieldLengths& lengths = m_fieldLengths[i];
        if (lengths.heading > 0 || lengths.subheading > 0 || (descriptions && lengths.description > 0))
            out[++count] = static_cast<qint16>(i + 1);
    }
    return count;
}

// A needle holding a NUL could straddle two fields in the buffers, so it is
// looked for in each field on its own.
qsizetype SearchIndex::findInFields(QStringView needle, bool descriptions, qint16* out) const
{
    const QStringView text = m_all.text;
    qsizetype count = 0;
    for (std::size_t i = 0; i < m_fieldLengths.size(); ++i) {
        const FieldLengths& lengths = m_fieldLengths[i];
        const qsizetype start = m_all.starts[i];
        const QStringView heading = text.sliced(start, lengths.heading);
        const QStringView subheading = text.sliced(start + lengths.heading + 1, lengths.subheading);
        const QStringView description
            = text.sliced(start + lengths.heading + lengths.subheading + 2, lengths.description);
        if (subheading.contains(needle) || (descriptions && description.contains(needle)) || heading.contains(needle))
            out[++count] = static_cast<qint16>(i + 1);
    }
    return count;
}
