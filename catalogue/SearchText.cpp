// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/SearchText.h"

#include "catalogue/ByteSearch.h"

#include <QStringView>

namespace {

constexpr char kFieldEnd = '\0';

} // namespace

std::string_view SearchText::Buffer::field(std::size_t entry, std::size_t index) const
{
    // Texts are numbered straight through the buffer: with two texts per entry, text 1 of entry 3
    // is number 7 and runs from starts[7] to one byte before starts[8], which leaves out its NUL.
    // The view points into the buffer, so it ends with the next build().
    const std::size_t at = entry * textsPerEntry + index;
    return std::string_view(text).substr(starts[at], starts[at + 1] - starts[at] - 1);
}

void SearchText::build(const EntryTexts& texts)
{
    // Must be set before the buffers are filled, because the lower-casing below reads it.
    m_encoding = texts.encoding();
    const auto count = static_cast<std::size_t>(texts.count());
    const auto fill = [&](Buffer& buffer, std::initializer_list<EntryTexts::Field> fields) {
        // Assigning a new Buffer brings back the single 0 in `starts`, which the loop relies on:
        // it pushes only ends, and each end is the next text's start. "Ab" and "c" give the text
        // "ab", NUL, "c", NUL and the starts 0, 3, 5.
        buffer = {};
        buffer.textsPerEntry = fields.size();
        buffer.starts.reserve(count * fields.size() + 1);
        std::size_t bytes = 0;
        for (std::size_t entry = 0; entry < count; ++entry) {
            for (const EntryTexts::Field field : fields)
                bytes += static_cast<std::size_t>(texts.bytes(static_cast<int>(entry), field).size()) + 1;
        }
        // Counted from the texts before lower-casing, which can change a UTF-8 text's length, so
        // this is an estimate; what is left over is given back at the end.
        buffer.text.reserve(bytes);
        for (std::size_t entry = 0; entry < count; ++entry) {
            for (const EntryTexts::Field field : fields) {
                appendLowered(buffer.text, texts.bytes(static_cast<int>(entry), field), m_encoding);
                buffer.text.push_back(kFieldEnd);
                buffer.starts.push_back(buffer.text.size());
            }
        }
        buffer.text.shrink_to_fit();
    };
    fill(m_titles, {EntryTexts::Heading, EntryTexts::Subheading});
    fill(m_descriptions, {EntryTexts::Description});
}

qsizetype SearchText::find(const QString& loweredNeedle, bool descriptions, qint16* out) const
{
    // Tested first, as an empty needle has its own rule: it matches by whether a field has
    // content, not by a search.
    if (loweredNeedle.isEmpty())
        return findEmpty(descriptions, out);
    // A lone surrogate has no UTF-8 form of its own, and a NUL could join two
    // texts in the buffers: such needles are looked for text by text.
    if (!QStringView(loweredNeedle).isValidUtf16() || loweredNeedle.contains(QChar(u'\0')))
        return findInFields(loweredNeedle, descriptions, out);
    const std::optional<std::string> needle = encodeText(loweredNeedle, m_encoding);
    if (!needle)
        return 0;

    // Both scans mark the same array, so an entry that matches in its title and its description is
    // listed once, and the pass below yields catalogue order.
    std::vector<char> marked(entries(), 0);
    scan(m_titles, *needle, marked);
    if (descriptions)
        scan(m_descriptions, *needle, marked);
    // Counting up before writing leaves out[0] untouched; the caller's array needs room for one
    // more than the number of entries.
    qsizetype count = 0;
    for (std::size_t entry = 0; entry < marked.size(); ++entry) {
        if (marked[entry])
            out[++count] = static_cast<qint16>(entry + 1);
    }
    return count;
}

void SearchText::scan(const Buffer& buffer, const std::string& needle, std::vector<char>& marked) const
{
    ByteSearch(needle).markRecords(buffer.text, buffer.starts.data(), buffer.textsPerEntry, marked);
}

qsizetype SearchText::findEmpty(bool descriptions, qint16* out) const
{
    qsizetype count = 0;
    for (std::size_t entry = 0; entry < entries(); ++entry) {
        if (!m_titles.field(entry, 0).empty() || !m_titles.field(entry, 1).empty()
            || (descriptions && !m_descriptions.field(entry, 0).empty()))
            out[++count] = static_cast<qint16>(entry + 1);
    }
    return count;
}

qsizetype SearchText::findInFields(const QString& needle, bool descriptions, qint16* out) const
{
    // Decodes the stored lower-cased bytes back to characters for each comparison. This is slower
    // than a byte scan but can match half of a surrogate pair or a NUL inside a text.
    const auto holds = [&](std::string_view field) {
        return decodeText(QByteArrayView(field.data(), static_cast<qsizetype>(field.size())), m_encoding)
            .contains(needle);
    };
    qsizetype count = 0;
    for (std::size_t entry = 0; entry < entries(); ++entry) {
        if (holds(m_titles.field(entry, 1)) || (descriptions && holds(m_descriptions.field(entry, 0)))
            || holds(m_titles.field(entry, 0)))
            out[++count] = static_cast<qint16>(entry + 1);
    }
    return count;
}
