// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/Catalogue.h"

#include "catalogue/ItemReader.h"
#include "failure/Failure.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

Catalogue::Catalogue()
    : m_texts(std::make_shared<EntryTexts>())
    , m_view(1, 0)
{
}

void Catalogue::LoadPimbro(const QString& programFolder)
{
    loadFile(QDir(programFolder).filePath(QStringLiteral("Pimbro.dat")));
}

void Catalogue::loadFile(const QString& path)
{
    // Read into a fresh store so that a file that fails half-way leaves
    // nothing half-loaded behind.
    // A catalogue is held whole (mapped) and its texts stay where the file's
    // bytes are; only a file that is mostly what follows its last entry,
    // which is never read, would hold much that is not shown, so a file of
    // more than 64 MB is read piece by piece and its texts copied.
    constexpr qint64 kWholeLimit = qint64(64) << 20;
    const qint64 fileSize = QFileInfo(path).size();
    const bool whole = fileSize <= kWholeLimit;
    Catalogue loaded;
    ItemReader reader(path, whole ? ItemReader::Reading::Whole : ItemReader::Reading::Pieces);

    const int countLine = reader.lineNumber();
    loaded.m_totFiles = reader.readInteger(u"the entry count");
    if (loaded.m_totFiles > kCapacity) {
        throw Failure(
            QStringLiteral("%1, line %2: the file announces %3 entries, but a catalogue holds "
                           "at most %4 entries.")
                .arg(path, QString::number(countLine), QString::number(loaded.m_totFiles), QString::number(kCapacity)));
    }
    // The prefix is turned into characters once the file's encoding is known.
    const QByteArray prefix = reader.readTextBytes(u"the download address prefix").toByteArray();

    // The file's size bounds the texts copied.
    const int total = loaded.m_totFiles;
    auto texts = whole ? std::make_shared<EntryTexts>(reader.heldFile(), total)
                       : std::make_shared<EntryTexts>(kWholeLimit, total);
    // Named once: a view of a literal made in the loop would measure the
    // literal at every item.
    static constexpr QStringView kHeading = u"its heading";
    static constexpr QStringView kSubheading = u"its subheading";
    static constexpr QStringView kFileName = u"its file name";
    static constexpr QStringView kDescription = u"its description";
    // One context for every entry, which reads the entry being read only when
    // a message needs it.
    int i = 0;
    reader.setContext([&i, total] { return QStringLiteral("entry %1 of %2").arg(i).arg(total); });
    for (i = 1; i <= total; ++i) {
        texts->append(reader.readTextBytes(kHeading));
        texts->append(reader.readTextBytes(kSubheading));
        texts->append(reader.readTextBytes(kFileName));
        texts->append(reader.readTextBytes(kDescription));
    }
    reader.setContext(QString()); // not left pointing at the count
    const TextEncoding encoding = reader.encoding();
    reader.close();
    texts->finish(encoding);

    loaded.m_extension = decodeText(prefix, encoding);
    loaded.m_texts = std::move(texts);
    // Only the slots a view of this catalogue can fill: the slots past them
    // read as never written, and a 10,000-slot view of a catalogue of a few
    // hundred would be pages written for nothing.
    loaded.m_view.assign(std::size_t(std::max(total, 0)) + 1, 0);
    loaded.resetView();

    *this = std::move(loaded);
}

ResultLines Catalogue::UpdateFiles() const
{
    const int count = qMax<int>(0, m_tmpTotFiles);
    return ResultLines(m_texts, std::vector<qint16>(m_view.begin() + 1, m_view.begin() + 1 + count));
}

void Catalogue::SearchFiles(const QString& searchText, int descriptionsToo)
{
    if (!m_searchBuilt) {
        m_search.build(*m_texts);
        m_searchBuilt = true;
    }
    m_tmpTotFiles = static_cast<qint16>(m_search.find(searchText.toLower(), descriptionsToo != 0, m_view.data()));
}

void Catalogue::resetView()
{
    m_tmpTotFiles = m_totFiles;
    for (int i = 1; i <= m_totFiles; ++i)
        m_view[i] = static_cast<qint16>(i);
}

SelectionTexts Catalogue::selectionTexts(int listIndex) const
{
    const int slot = viewSlot(listIndex + 1);
    if (slot == 0)
        return {QString(), m_extension};
    return {m_texts->text(slot - 1, EntryTexts::Description),
            m_extension + m_texts->text(slot - 1, EntryTexts::FileName)};
}

int Catalogue::viewSlot(int slot) const
{
    checkedSlot(slot);
    return std::size_t(slot) < m_view.size() ? m_view[std::size_t(slot)] : 0;
}

int Catalogue::checkedSlot(int slot) const
{
    if (slot < 0 || slot >= kSlots)
        throw Failure(
            QStringLiteral("Slot %1 is outside the catalogue, which has slots 0 to %2.").arg(slot).arg(kCapacity));
    return slot;
}

FileEntry Catalogue::Files(int slot) const
{
    const int entry = checkedSlot(slot) - 1;
    if (entry < 0 || entry >= m_texts->count())
        return {};
    return FileEntry{m_texts->text(entry, EntryTexts::Subheading), m_texts->text(entry, EntryTexts::FileName),
                     m_texts->text(entry, EntryTexts::Description), m_texts->text(entry, EntryTexts::Heading)};
}

FileEntry Catalogue::tmpFiles(int slot) const
{
    return Files(viewSlot(slot));
}
