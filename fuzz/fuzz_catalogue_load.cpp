// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the catalogue loader as Pimbro.dat, then searches
// what loaded with needles taken from the input and checks every answer
// against the literal search. Any disagreement or broken promise aborts.

#include "catalogue/Catalogue.h"
#include "failure/Failure.h"
#include "tests/support/LiteralSearch.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Each run writes the input to one file and loads it into a new catalogue. A load that fails must
// name the file and leave the catalogue empty; one that succeeds goes to checkLoaded(), which
// copies the entries, runs searches and has checkView() compare each resulting view with the slots
// expected. Choices come from a Chooser seeded with the input, so a failing input fails again when
// replayed. Every broken rule ends in broken(), whose abort the fuzzer records as a crash; it
// never returns, so later code may rely on what was checked.
[[noreturn]] void broken(const char* what, const QString& detail = QString())
{
    std::fprintf(stderr, "fuzz_catalogue_load: %s %s\n", what, qPrintable(detail));
    std::abort();
}

// Picks positions from the input itself, so the same input always takes the
// same path.
class Chooser
{
public:
    explicit Chooser(const QByteArray& bytes)
    {
        // The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which
        // would make the path differ between platforms.
        for (const char byte : bytes)
            m_state = (m_state ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
    }

    // Gives a value from 0 to bound - 1, or 0 when bound is 0, where the remainder would be
    // undefined. The state moves on either way.
    quint64 next(quint64 bound)
    {
        // The shifts bring high bits down, because a multiplication only carries upwards and a
        // small bound such as 2 looks at the lowest bits alone.
        m_state ^= m_state >> 29;
        m_state *= 0xBF58476D1CE4E5B9ull;
        m_state ^= m_state >> 32;
        return bound == 0 ? 0 : m_state % bound;
    }

private:
    quint64 m_state = 14695981039346656037ull;
};

QString slice(const QString& text, Chooser& chooser)
{
    if (text.isEmpty())
        return text;
    // The start is always inside the text and the length is 1 to 8, so the slice is never empty;
    // mid() cuts it at the end. With 5 characters, start 3 and length 8 give 2 characters.
    const qsizetype start = static_cast<qsizetype>(chooser.next(static_cast<quint64>(text.size())));
    const qsizetype length = 1 + static_cast<qsizetype>(chooser.next(8));
    return text.mid(start, length);
}

QString lineOf(const FileEntry& entry)
{
    return entry.Heading + QStringLiteral(" - ") + entry.Subheading;
}

// `total` is what tmpTotFiles must say: the number of slots shown, except
// that a whole view of a catalogue with a negative count keeps that count.
void checkView(const Catalogue& catalogue, const std::vector<int>& expected, qint16 total, const QString& needle)
{
    if (catalogue.tmpTotFiles() != total)
        broken("the search found a different number of entries for", needle);
    const ResultLines lines = catalogue.UpdateFiles();
    // Must come before the loop, which indexes `lines` by the positions of `expected`.
    if (lines.size() != static_cast<int>(expected.size()))
        broken("the list shows a different number of lines for", needle);
    for (std::size_t k = 0; k < expected.size(); ++k) {
        // Two ways of counting meet here: `expected` holds slot numbers from 1 and tmpFiles() also
        // counts from 1, while list lines and selections count from 0.
        const FileEntry& wanted = catalogue.Files(expected[k]);
        if (!(catalogue.tmpFiles(static_cast<int>(k) + 1) == wanted))
            broken("the view holds another entry for", needle);
        if (lines.at(static_cast<int>(k)) != lineOf(wanted))
            broken("a list line is not heading - subheading for", needle);
        const SelectionTexts texts = catalogue.selectionTexts(static_cast<int>(k));
        if (texts.description != wanted.Description || texts.address != catalogue.Extension() + wanted.FileName)
            broken("the selection texts are not the entry's for", needle);
    }
}

void checkLoaded(Catalogue& catalogue, const QByteArray& input)
{
    const int total = catalogue.TotFiles();
    if (total > Catalogue::kCapacity)
        broken("more entries loaded than the catalogue holds");
    if (catalogue.tmpTotFiles() != catalogue.TotFiles())
        broken("the view is not the whole catalogue after a load");
    // The loaded count may be negative; as a size it would turn into a huge number, so it is taken
    // as no entries.
    const int count = qMax(0, total);
    std::vector<FileEntry> files;
    files.reserve(static_cast<std::size_t>(count));
    // Copied before any search, as the reference literalSearch() works on. Slot 1 lands at index
    // 0.
    for (int slot = 1; slot <= count; ++slot)
        files.push_back(catalogue.Files(slot));
    if (!(catalogue.Files(0) == FileEntry{}) || !(catalogue.tmpFiles(0) == FileEntry{}))
        broken("slot 0 is not empty");
    // Index -1 stands for no selection and must give slot 0's texts: no description, and the
    // extension alone as the address.
    const SelectionTexts none = catalogue.selectionTexts(-1);
    if (!none.description.isEmpty() || none.address != catalogue.Extension())
        broken("no selection does not show the empty slot");

    std::vector<int> all(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        all[static_cast<std::size_t>(i)] = i + 1;
    // Passes TotFiles(), not the size of `all`: with a count of -3 the view has no lines but must
    // still report -3.
    checkView(catalogue, all, catalogue.TotFiles(), QStringLiteral("(the loaded view)"));

    Chooser chooser(input);
    // The empty needle comes first, so it is tried even when nothing was loaded.
    std::vector<QString> needles = {QString()};
    for (int i = 0; i < 4 && count > 0; ++i) {
        const FileEntry& entry = files[chooser.next(static_cast<quint64>(count))];
        const QString* fields[] = {&entry.Heading, &entry.Subheading, &entry.Description, &entry.FileName};
        QString needle = slice(*fields[chooser.next(4)], chooser);
        // The search box may hold capitals; they must find the same entries.
        if (chooser.next(2) == 0)
            needle = needle.toUpper();
        needles.push_back(needle);
    }
    // Raw bytes from the end of the input, as if pasted into the search box.
    const qsizetype tail = qMin<qsizetype>(input.size(), 1 + static_cast<qsizetype>(chooser.next(6)));
    // The same bytes are decoded twice: as UTF-8, where invalid ones become replacement
    // characters, and as Latin-1, where each byte is one character.
    needles.push_back(QString::fromUtf8(input.right(tail)));
    needles.push_back(QString::fromLatin1(input.right(tail)));

    for (const QString& needle : needles) {
        for (const int descriptionsToo : {0, 1, -1}) {
            catalogue.SearchFiles(needle, descriptionsToo);
            const std::vector<int> expected = literalSearch(files, needle, descriptionsToo);
            // After a search the total is the number of matches, even for the empty needle, so a
            // negative count is not expected here.
            checkView(catalogue, expected, static_cast<qint16>(expected.size()), needle);
        }
    }
    catalogue.resetView();
    checkView(catalogue, all, catalogue.TotFiles(), QStringLiteral("(the reset view)"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Static, so all runs in a process share one folder and overwrite the same file.
    static QTemporaryDir folder;
    if (!folder.isValid())
        broken("no temporary folder");
    const QString path = QDir(folder.path()).filePath(QStringLiteral("Pimbro.dat"));
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    {
        // The inner block closes the file, and so flushes it, before the loader opens it.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input) != input.size())
            broken("cannot write", path);
    }

    Catalogue catalogue;
    // Only Failure is an accepted way to reject input; any other exception escapes and ends the
    // run as a crash.
    try {
        catalogue.LoadPimbro(folder.path());
    } catch (const Failure& error) {
        if (!error.message().contains(path))
            broken("the message does not name the file:", error.message());
        if (catalogue.TotFiles() != 0 || catalogue.tmpTotFiles() != 0 || !catalogue.Extension().isEmpty()
            || catalogue.UpdateFiles().size() != 0)
            broken("a failed load left part of the catalogue behind");
        return 0;
    }
    checkLoaded(catalogue, input);
    return 0;
}
