#include "catalogue/Catalogue.h"

#include "failure/Failure.h"
#include "catalogue/ItemReader.h"

#include <QDir>

#include <numeric>
#include <span>

Catalogue::Catalogue()
    : m_files(kSlots)
    , m_view(kSlots, 0)
    , m_lines(std::make_shared<std::vector<QString>>(kSlots))
{
}

void Catalogue::LoadPimbro(const QString& programFolder)
{
    ItemReader::closeAll();
    loadFile(QDir(programFolder).filePath(QStringLiteral("Pimbro.dat")));
}

void Catalogue::loadFile(const QString& path)
{
    // Read into a fresh store so that a file that fails half-way leaves
    // nothing half-loaded behind.
    Catalogue loaded;
    ItemReader reader(path);

    const int countLine = reader.lineNumber();
    loaded.m_totFiles = reader.readInteger(u"the entry count");
    if (loaded.m_totFiles > kCapacity) {
        throw Failure(QStringLiteral("%1, line %2: the file announces %3 entries, but a catalogue holds "
                                            "at most %4 entries.")
                                 .arg(path, QString::number(countLine), QString::number(loaded.m_totFiles),
                                      QString::number(kCapacity)));
    }
    loaded.m_extension = reader.readText(u"the download address prefix");

    const QString total = QString::number(loaded.m_totFiles);
    for (int i = 1; i <= loaded.m_totFiles; ++i) {
        reader.setContext(QStringLiteral("entry %1 of %2").arg(i).arg(total));
        FileEntry& entry = loaded.m_files[i];
        entry.Heading = reader.readText(u"its heading");
        entry.Subheading = reader.readText(u"its subheading");
        entry.FileName = reader.readText(u"its file name");
        entry.Description = reader.readText(u"its description");
    }
    reader.close();

    const int count = qMax<int>(0, loaded.m_totFiles);
    for (int i = 1; i <= count; ++i)
        (*loaded.m_lines)[i] = loaded.m_files[i].Heading + QStringLiteral(" - ") + loaded.m_files[i].Subheading;
    loaded.m_index.build(std::span(loaded.m_files).subspan(1, count));
    loaded.resetView();

    *this = std::move(loaded);
}

ResultLines Catalogue::UpdateFiles() const
{
    const int count = qMax<int>(0, m_tmpTotFiles);
    return ResultLines(m_lines, std::vector<qint16>(m_view.begin() + 1, m_view.begin() + 1 + count));
}

void Catalogue::SearchFiles(const QString& searchText, int descriptionsToo)
{
    m_tmpTotFiles = static_cast<qint16>(m_index.find(searchText.toLower(), descriptionsToo != 0, m_view.data()));
}

void Catalogue::resetView()
{
    m_tmpTotFiles = m_totFiles;
    for (int i = 1; i <= m_totFiles; ++i)
        m_view[i] = static_cast<qint16>(i);
}

SelectionTexts Catalogue::selectionTexts(int listIndex) const
{
    const FileEntry& entry = tmpFiles(listIndex + 1);
    return {entry.Description, m_extension + entry.FileName};
}

int Catalogue::checkedSlot(int slot) const
{
    if (slot < 0 || slot >= kSlots)
        throw Failure(QStringLiteral("Slot %1 is outside the catalogue, which has slots 0 to %2.")
                                 .arg(slot)
                                 .arg(kCapacity));
    return slot;
}

const FileEntry& Catalogue::Files(int slot) const
{
    return m_files[checkedSlot(slot)];
}

const FileEntry& Catalogue::tmpFiles(int slot) const
{
    return m_files[m_view[checkedSlot(slot)]];
}
