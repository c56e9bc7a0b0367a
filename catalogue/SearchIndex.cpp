/*
 * Lower-cases each catalogue entry into two UTF-8 buffers, one without and one with the
 * description, and answers searches with entry numbers counted from 1. build() fills the buffers,
 * notes where each entry starts and then indexes their short byte runs; it has to run before
 * find(). A needle of up to three bytes is answered from the index alone, a longer one by checking
 * the entries on its shortest run list. Empty needles and those that cannot be matched as bytes
 * take separate routes over the stored field lengths.
 */
#include "catalogue/SearchIndex.h"

#include "catalogue/ByteSearch.h"

#include <QByteArray>
#include <QStringDecoder>

namespace {

constexpr char kFieldEnd = '\0';

void append(std::string& text, const QByteArray& field)
{
    text.append(field.constData(), static_cast<std::size_t>(field.size()));
    text.push_back(kFieldEnd);
}

} // namespace

void SearchIndex::build(std::span<const FileEntry> entries)
{
    m_titles = {};
    m_all = {};
    // The lengths are kept because a field may itself hold a NUL: findInFields() cuts fields by
    // length, not by looking for the separator.
    m_fieldLengths.assign(entries.size(), {});
    m_titles.starts.reserve(entries.size() + 1);
    m_all.starts.reserve(entries.size() + 1);

    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FileEntry& entry = entries[i];
        const QByteArray heading = entry.Heading.toLower().toUtf8();
        const QByteArray subheading = entry.Subheading.toLower().toUtf8();
        const QByteArray description = entry.Description.toLower().toUtf8();

        // The offset is taken before the entry's fields are appended, so it points at the first
        // byte of its heading.
        m_titles.starts.push_back(m_titles.text.size());
        append(m_titles.text, heading);
        append(m_titles.text, subheading);

        m_all.starts.push_back(m_all.text.size());
        append(m_all.text, heading);
        append(m_all.text, subheading);
        append(m_all.text, description);

        m_fieldLengths[i] = {static_cast<std::size_t>(heading.size()), static_cast<std::size_t>(subheading.size()),
                             static_cast<std::size_t>(description.size())};
    }
    // One closing offset past the last entry, so that starts[entry + 1] exists for the last entry
    // too.
    m_titles.starts.push_back(m_titles.text.size());
    m_all.starts.push_back(m_all.text.size());
    m_titles.grams.build(m_titles.text, m_titles.starts);
    m_all.grams.build(m_all.text, m_all.starts);
}

qsizetype SearchIndex::find(const QString& loweredNeedle, bool descriptions, qint16* out) const
{
    if (loweredNeedle.isEmpty())
        return findEmpty(descriptions, out);

    const QByteArray needle = loweredNeedle.toUtf8();
    // A NUL could join two fields in the buffer, and a lone surrogate has no
    // UTF-8 form of its own: such needles are looked for field by field.
    if (needle.contains(kFieldEnd) || !QStringView(loweredNeedle).isValidUtf16())
        return findInFields(loweredNeedle, descriptions, out);

    const Layout& layout = descriptions ? m_all : m_titles;
    const std::string_view bytes(needle.constData(), static_cast<std::size_t>(needle.size()));
    // No candidate check is needed here: the index list for the whole needle is already the
    // answer.
    if (bytes.size() <= 3) {
        const std::span<const qint16> holders = layout.grams.entries(bytes);
        for (std::size_t i = 0; i < holders.size(); ++i)
            out[i + 1] = static_cast<qint16>(holders[i] + 1);
        return static_cast<qsizetype>(holders.size());
    }

    // Only entries that hold every three-byte run of the needle can hold the
    // needle; those on the shortest list of them are checked one by one,
    // first where that run first stands in the entry, which is usually where
    // the needle is.
    std::size_t rarest = 0;
    std::span<const qint16> candidates;
    // Takes each overlapping run of three bytes: "abcde" gives "abc", "bcd" and "cde" at offsets
    // 0, 1 and 2. A run that no entry holds ends the search at once.
    for (std::size_t at = 0; at + 3 <= bytes.size(); ++at) {
        const std::span<const qint16> holders = layout.grams.entries(bytes.substr(at, 3));
        if (holders.empty())
            return 0;
        // Candidates are empty only in the first round, since an empty list has already returned
        // above.
        if (candidates.empty() || holders.size() < candidates.size()) {
            candidates = holders;
            rarest = at;
        }
    }
    const std::span<const quint16> firstAt = layout.grams.firstPositions(bytes.substr(rarest, 3));
    const ByteSearch search(needle.toStdString());
    const std::string_view text = layout.text;
    qsizetype count = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const qint16 entry = candidates[i];
        const std::size_t start = layout.starts[entry];
        const std::string_view fields = text.substr(start, layout.starts[entry + 1] - start);
        // The guess is the run's offset within the entry. If the rarest run is "cde" at offset 2
        // of "abcde" and first stands at 7, the needle is compared at 5. The test against `rarest`
        // keeps that subtraction from wrapping below zero; a wrong guess only costs the full
        // search.
        const std::size_t guess = firstAt[i];
        const bool atGuess = guess != GramIndex::kFar && guess >= rarest
            && fields.substr(guess - rarest, bytes.size()) == bytes;
        if (atGuess || search.occursIn(fields))
            out[++count] = static_cast<qint16>(entry + 1);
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

qsizetype SearchIndex::findInFields(const QString& needle, bool descriptions, qint16* out) const
{
    // A field may begin with U+FEFF, which a plain UTF-8 decode would drop
    // as a byte-order mark.
    const auto field = [this](std::size_t start, std::size_t length) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return QString(utf8.decode(QByteArrayView(m_all.text.data() + start, static_cast<qsizetype>(length))));
    };
    qsizetype count = 0;
    for (std::size_t i = 0; i < m_fieldLengths.size(); ++i) {
        const FieldLengths& lengths = m_fieldLengths[i];
        // Each NUL adds one to the offsets: with a heading of 4 bytes and a subheading of 3, the
        // subheading starts at 5 and the description at 4 + 3 + 2 = 9.
        const std::size_t start = m_all.starts[i];
        const bool found = field(start + lengths.heading + 1, lengths.subheading).contains(needle)
            || (descriptions && field(start + lengths.heading + lengths.subheading + 2, lengths.description).contains(needle))
            || field(start, lengths.heading).contains(needle);
        if (found)
            out[++count] = static_cast<qint16>(i + 1);
    }
    return count;
}
