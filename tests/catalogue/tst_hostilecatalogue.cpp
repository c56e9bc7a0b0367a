// SPDX-License-Identifier: GPL-3.0-or-later
// Catalogue files as they turn up in the wild: cut short, with foreign line
// ends and code pages, with bytes no editor shows, and in places that are no
// file at all. A bad one must be refused with a message that names the file,
// the line and the fault, and must leave the catalogue already shown alone.

#include "catalogue/Catalogue.h"
#include "failure/Failure.h"
#include "tests/support/CatalogueGenerator.h"
#include "tests/support/ChildProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ORVEK_MEMORY_IS_MEASURABLE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVEK_MEMORY_IS_MEASURABLE 0
#endif
#endif
#ifndef ORVEK_MEMORY_IS_MEASURABLE
#define ORVEK_MEMORY_IS_MEASURABLE 1
#endif

namespace {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"), or -1.
qint64 memoryFigure(const std::string& name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ':', 0) == 0)
            return std::stoll(line.substr(name.size() + 1)) * 1024;
    }
    return -1;
}

// Starts measuring the peak anew from what the process holds now; false when
// the system does not let it.
bool resetPeakMemory()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good() && memoryFigure("VmHWM") >= 0;
}

// As standard strings, so that a failure prints the texts instead of bytes.
std::string str(const QString& text)
{
    return text.toStdString();
}

struct Entry
{
    QString heading;
    QString subheading;
    QString fileName;
    QString description;
};

void expectEntry(const FileEntry& actual, const Entry& expected, int slot)
{
    EXPECT_EQ(str(actual.Heading), str(expected.heading)) << "slot " << slot;
    EXPECT_EQ(str(actual.Subheading), str(expected.subheading)) << "slot " << slot;
    EXPECT_EQ(str(actual.FileName), str(expected.fileName)) << "slot " << slot;
    EXPECT_EQ(str(actual.Description), str(expected.description)) << "slot " << slot;
}

QString withNul(const char* before, const char* after)
{
    return QString::fromUtf8(before) + QChar(u'\0') + QString::fromUtf8(after);
}

// Everything the main window could show or search from the store.
struct StoreState
{
    qint16 totFiles = 0;
    qint16 tmpTotFiles = 0;
    std::string extension;
    std::vector<std::string> files;    // heading, subheading, file name and description of slots 0 to 3
    std::vector<std::string> lines;    // the result list
    std::vector<std::string> selected; // the selection texts of every listed line

    friend bool operator==(const StoreState&, const StoreState&) = default;
};

void PrintTo(const StoreState& state, std::ostream* os)
{
    *os << "TotFiles " << state.totFiles << ", tmpTotFiles " << state.tmpTotFiles << ", prefix \"" << state.extension
        << "\", " << state.lines.size() << " lines";
    for (const std::string& line : state.lines)
        *os << " [" << line << ']';
}

StoreState captureStore(const Catalogue& catalogue)
{
    StoreState state{catalogue.TotFiles(), catalogue.tmpTotFiles(), str(catalogue.Extension()), {}, {}, {}};
    for (int slot = 0; slot <= 3; ++slot) {
        const FileEntry& entry = catalogue.Files(slot);
        for (const QString* field : {&entry.Heading, &entry.Subheading, &entry.FileName, &entry.Description})
            state.files.push_back(str(*field));
    }
    const ResultLines lines = catalogue.UpdateFiles();
    for (int i = 0; i < lines.size(); ++i) {
        state.lines.push_back(str(lines.at(i)));
        const SelectionTexts texts = catalogue.selectionTexts(i);
        state.selected.push_back(str(texts.description + u'|' + texts.address));
    }
    return state;
}

const QByteArray kGoodCatalogue = "2\r\n"
                                  "http://good.example/\r\n"
                                  "Photo Lab,edits pictures,photo.zip,A picture editor.\r\n"
                                  "Sound Desk,records audio,desk.zip,Mixes sound.\r\n";

// A program folder with Pimbro.dat in it, and a catalogue that has already
// loaded a good file and narrowed its view, as it would be while the program
// runs.
class HostileFile : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }

    void useFolder(const QString& name)
    {
        folder = root.filePath(name);
        ASSERT_TRUE(QDir().mkpath(folder));
    }

    QString pimbroPath() const { return QDir(folder).filePath(QStringLiteral("Pimbro.dat")); }

    void write(const QByteArray& bytes) const
    {
        QFile file(pimbroPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << str(file.errorString());
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    void loadGoodCatalogue()
    {
        write(kGoodCatalogue);
        catalogue.LoadPimbro(folder);
        catalogue.SearchFiles(QStringLiteral("desk"), 0);
        ASSERT_EQ(catalogue.tmpTotFiles(), 1);
    }

    // The message of the failed load, or nothing when it loaded.
    std::optional<QString> loadFailure()
    {
        try {
            catalogue.LoadPimbro(folder);
        } catch (const Failure& error) {
            return error.message();
        }
        return std::nullopt;
    }

    // After a refused file the good catalogue is still there, whole: the same
    // view, the same lines, and a search still answered from its texts.
    void expectGoodCatalogueKept(const StoreState& before)
    {
        EXPECT_EQ(captureStore(catalogue), before);
        catalogue.SearchFiles(QStringLiteral("picture"), 1);
        ASSERT_EQ(catalogue.tmpTotFiles(), 1);
        EXPECT_EQ(str(catalogue.tmpFiles(1).Heading), "Photo Lab");
    }

    QTemporaryDir root;
    QString folder = root.path();
    Catalogue catalogue;
};

// ---- files that must be refused

struct RefusedCase
{
    std::string name;
    QByteArray bytes;
    QString message; // what follows the file's path
};

void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each refused file is tried in a plain folder and in one whose name holds
// what a message template would take for its own placeholders.
class RefusedFile : public HostileFile, public ::testing::WithParamInterface<std::tuple<RefusedCase, const char*>>
{
};

TEST_P(RefusedFile, NamesFileLineAndFaultAndKeepsTheShownCatalogue)
{
    const auto& [c, folderName] = GetParam();
    useFolder(QString::fromUtf8(folderName));
    loadGoodCatalogue();
    const StoreState before = captureStore(catalogue);

    write(c.bytes);
    const std::optional<QString> message = loadFailure();
    ASSERT_TRUE(message) << "the file loaded";
    EXPECT_EQ(str(*message), str(pimbroPath() + c.message));
    expectGoodCatalogueKept(before);
}

const QString kOutOfRange =
    QStringLiteral(", line 1: the entry count is 32768, which does not fit between -32768 and 32767");

INSTANTIATE_TEST_SUITE_P(
    Catalogue, RefusedFile,
    ::testing::Combine(
        ::testing::Values(
            RefusedCase{"ByteOrderMarkOnly", "\xef\xbb\xbf",
                        QStringLiteral(", line 1: the file ends before the entry count")},
            RefusedCase{"ByteOrderMarkThenTooLargeCount",
                        "\xef\xbb\xbf"
                        "32768\r\np\r\n",
                        kOutOfRange},
            // A byte that is no UTF-8 makes the file Windows-1252, where the
            // mark would be three letters glued to the count.
            RefusedCase{"ByteOrderMarkThenWindows1252",
                        "\xef\xbb\xbf"
                        "32768\r\nd\xe9j\xe0 vu\r\n",
                        kOutOfRange},
            RefusedCase{
                "CountAboveCapacityWithLineFeeds", "10001\np\n",
                QStringLiteral(
                    ", line 1: the file announces 10001 entries, but a catalogue holds at most 10000 entries.")},
            RefusedCase{"CarriageReturnsOnly", "2\rp\rh\rs\rf\rd\rh2\r",
                        QStringLiteral(", line 7: entry 2 of 2: the file ends before its subheading")},
            RefusedCase{"LineFeedsOnly", "2\np\nh\ns\nf\nd\nh2\ns2\n",
                        QStringLiteral(", line 8: entry 2 of 2: the file ends before its file name")},
            RefusedCase{"MixedLineEnds", "2\r\np\rh\ns\r\nf\rd\nh2",
                        QStringLiteral(", line 7: entry 2 of 2: the file ends before its subheading")},
            RefusedCase{"QuotedItemSpanningLinesThenShort", "1\n\"p\r\nq\"\rh\ns\r\n",
                        QStringLiteral(", line 5: entry 1 of 1: the file ends before its file name")},
            RefusedCase{"UnclosedQuoteSwallowsTheRest", "2\r\np\r\n\"h,s,f,d\r\nh2,s2,f2,d2\r\n",
                        QStringLiteral(", line 3: entry 1 of 2: the file ends inside the quoted text of its heading, "
                                       "which begins on this line")},
            RefusedCase{"EndsInsideAQuotedPrefix", "1\r\n\"http://x/\r\nh,s,f,d\r\n",
                        QStringLiteral(", line 2: the file ends inside the quoted text of the download address prefix, "
                                       "which begins on this line")},
            RefusedCase{"NulBytesThenShort", QByteArrayLiteral("1\r\np\0\r\nh\0,s\0\r\n"),
                        QStringLiteral(", line 3: entry 1 of 1: the file ends before its file name")},
            RefusedCase{"Windows1252ThenShort", "1\r\nhttp://x/\r\nCaf\xe9\r\n",
                        QStringLiteral(", line 3: entry 1 of 1: the file ends before its subheading")}),
        ::testing::Values("plain", "50%1 off %2")),
    [](const ::testing::TestParamInfo<std::tuple<RefusedCase, const char*>>& info) {
        return std::get<0>(info.param).name + (std::get<1>(info.param) == std::string("plain") ? "" : "_PercentFolder");
    });

// ---- files that load, however odd

struct LoadedCase
{
    std::string name;
    QByteArray bytes;
    qint16 count;
    QString prefix;
    std::vector<Entry> entries;
};

void PrintTo(const LoadedCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoadedFile : public HostileFile, public ::testing::WithParamInterface<LoadedCase>
{
};

TEST_P(LoadedFile, ReadsEveryItemAsWritten)
{
    const LoadedCase& c = GetParam();
    write(c.bytes);
    const std::optional<QString> failure = loadFailure();
    ASSERT_FALSE(failure) << str(*failure);

    EXPECT_EQ(catalogue.TotFiles(), c.count);
    EXPECT_EQ(catalogue.tmpTotFiles(), c.count);
    EXPECT_EQ(str(catalogue.Extension()), str(c.prefix));
    const ResultLines lines = catalogue.UpdateFiles();
    ASSERT_EQ(lines.size(), static_cast<int>(c.entries.size()));
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
        const int slot = static_cast<int>(i) + 1;
        expectEntry(catalogue.Files(slot), c.entries[i], slot);
        EXPECT_EQ(str(lines.at(slot - 1)), str(c.entries[i].heading + QStringLiteral(" - ") + c.entries[i].subheading));
    }
    expectEntry(catalogue.Files(static_cast<int>(c.entries.size()) + 1), Entry{},
                static_cast<int>(c.entries.size()) + 1);
}

const std::vector<Entry> kTwo = {
    {QStringLiteral("h1"), QStringLiteral("s1"), QStringLiteral("f1"), QStringLiteral("d1")},
    {QStringLiteral("h2"), QStringLiteral("s, 2"), QStringLiteral("f2"), QStringLiteral("d2")},
};

INSTANTIATE_TEST_SUITE_P(
    Catalogue, LoadedFile,
    ::testing::Values(
        LoadedCase{"CountMinusOne", "-1\r\np\r\nh,s,f,d\r\n", -1, QStringLiteral("p"), {}},
        LoadedCase{"SmallestCount", "-32768\r\np\r\n", -32768, QStringLiteral("p"), {}},
        LoadedCase{"CarriageReturnsOnly", "2\rp\rh1\rs1\rf1\rd1\rh2,\"s, 2\",f2,d2\r", 2, QStringLiteral("p"), kTwo},
        LoadedCase{"LineFeedsOnly", "2\np\nh1\ns1\nf1\nd1\nh2,\"s, 2\",f2,d2\n", 2, QStringLiteral("p"), kTwo},
        LoadedCase{"MixedLineEnds", "2\r\np\rh1\ns1\r\nf1\rd1\nh2,\"s, 2\",f2,d2", 2, QStringLiteral("p"), kTwo},
        LoadedCase{"ByteOrderMark",
                   "\xef\xbb\xbf"
                   "2\r\np\r\nh1,s1,f1,d1\r\nh2,\"s, 2\",f2,d2\r\n",
                   2, QStringLiteral("p"), kTwo},
        LoadedCase{"ByteOrderMarkThenWindows1252",
                   "\xef\xbb\xbf"
                   "1\r\np\r\nCaf\xe9,s,f,d\r\n",
                   1,
                   QStringLiteral("p"),
                   {{QString::fromUtf8("Café"), QStringLiteral("s"), QStringLiteral("f"), QStringLiteral("d")}}},
        LoadedCase{"Windows1252",
                   "1\r\nhttp://x/\xe9t\xe9/\r\nCaf\xe9 \x80,\x93quoted\x94,f\xe9.zip,na\xefve\r\n",
                   1,
                   QString::fromUtf8("http://x/été/"),
                   {{QString::fromUtf8("Café €"), QString::fromUtf8("“quoted”"), QString::fromUtf8("fé.zip"),
                     QString::fromUtf8("naïve")}}},
        // One stray byte makes the whole file Windows-1252, UTF-8 letters too.
        LoadedCase{"InvalidUtf8",
                   "1\r\np\r\ncaf\xc3\xa9,s\xff,f,d\r\n",
                   1,
                   QStringLiteral("p"),
                   {{QString::fromUtf8("cafÃ©"), QString::fromUtf8("sÿ"), QStringLiteral("f"), QStringLiteral("d")}}},
        LoadedCase{"NulBytesInItems",
                   QByteArrayLiteral("1\r\np\0x\r\nh\0h,\"s\0s\",f\0,\0d\r\n"),
                   1,
                   withNul("p", "x"),
                   {{withNul("h", "h"), withNul("s", "s"), withNul("f", ""), withNul("", "d")}}},
        // The count's text is no number, so it counts as none.
        LoadedCase{"NulInTheCount", QByteArrayLiteral("2\0\r\np\r\nh,s,f,d\r\n"), 0, QStringLiteral("p"), {}}),
    [](const ::testing::TestParamInfo<LoadedCase>& info) { return info.param.name; });

// ---- searching texts that came in oddly

struct SearchCase
{
    std::string name;
    QByteArray bytes;
    QString needle;
    int descriptionsToo;
    std::vector<std::string> headings; // of the entries found, in order
};

void PrintTo(const SearchCase& c, std::ostream* os)
{
    *os << c.name;
}

class SearchOddText : public HostileFile, public ::testing::WithParamInterface<SearchCase>
{
};

TEST_P(SearchOddText, FindsWhatTheListShows)
{
    const SearchCase& c = GetParam();
    write(c.bytes);
    catalogue.LoadPimbro(folder);
    catalogue.SearchFiles(c.needle, c.descriptionsToo);
    std::vector<std::string> found;
    for (int i = 1; i <= catalogue.tmpTotFiles(); ++i)
        found.push_back(str(catalogue.tmpFiles(i).Heading));
    EXPECT_EQ(found, c.headings);
}

const QByteArray kNulEntries = QByteArrayLiteral("3\r\np\r\nab\0,cd,f,d\r\nx\0y,z,f,d\r\nxy,z,f,w\0v\r\n");

INSTANTIATE_TEST_SUITE_P(
    Catalogue, SearchOddText,
    ::testing::Values(SearchCase{"Windows1252CaseFolded",
                                 "2\r\np\r\nCAF\xc9,s,f,d\r\nTea,s,f,d\r\n",
                                 QString::fromUtf8("café"),
                                 0,
                                 {"CAF\xc3\x89"}},
                      SearchCase{"Windows1252QuotesInDescriptions",
                                 "2\r\np\r\nA,s,f,\x93hi\x94\r\nB,s,f,hi\r\n",
                                 QString::fromUtf8("“hi"),
                                 1,
                                 {"A"}},
                      SearchCase{"NulSplitsNoNeedleWithoutOne", kNulEntries, QStringLiteral("xy"), 0, {"xy"}},
                      SearchCase{"NeedleHoldingANul", kNulEntries, withNul("x", "y"), 0, {str(withNul("x", "y"))}},
                      // The index ends each field with a NUL of its own: a needle with one
                      // must not reach from a heading into the next field.
                      SearchCase{"NulNeedleStaysInItsField", kNulEntries, withNul("", "c"), 1, {}},
                      SearchCase{"NulNeedleInADescription", kNulEntries, withNul("w", "v"), 1, {"xy"}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

// ---- places where the file is not a readable file

// Unblocks a reader stuck opening a pipe, so that a regression fails the test
// instead of hanging it.
class PipeUnblocker
{
public:
    explicit PipeUnblocker(const QString& path)
        : m_thread([this, bytes = QFile::encodeName(path)] {
            for (int i = 0; i < 100 && !m_done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (m_done)
                return;
            const int fd = ::open(bytes.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        })
    {
    }
    ~PipeUnblocker()
    {
        m_done = true;
        m_thread.join();
    }
    Q_DISABLE_COPY_MOVE(PipeUnblocker)

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

enum class Place { Missing, Folder, DanglingLink, Pipe, NoReadPermission };

struct PlaceCase
{
    std::string name;
    Place place;
    QString problem; // what follows "<path> cannot be opened: ", or empty when the system's words are used
};

void PrintTo(const PlaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnreadablePlace : public HostileFile, public ::testing::WithParamInterface<PlaceCase>
{
};

TEST_P(UnreadablePlace, IsRefusedNamingThePathAndKeepsTheShownCatalogue)
{
    const PlaceCase& c = GetParam();
    loadGoodCatalogue();
    const StoreState before = captureStore(catalogue);
    ASSERT_TRUE(QFile::remove(pimbroPath()));

    const QByteArray path = QFile::encodeName(pimbroPath());
    std::optional<PipeUnblocker> unblocker;
    switch (c.place) {
    case Place::Missing:
        break;
    case Place::Folder:
        ASSERT_TRUE(QDir().mkdir(pimbroPath()));
        break;
    case Place::DanglingLink:
        ASSERT_TRUE(QFile::link(QDir(folder).filePath(QStringLiteral("gone.dat")), pimbroPath()));
        break;
    case Place::Pipe:
        ASSERT_EQ(::mkfifo(path.constData(), 0644), 0);
        unblocker.emplace(pimbroPath());
        break;
    case Place::NoReadPermission: {
        write(kGoodCatalogue);
        ASSERT_TRUE(QFile::setPermissions(pimbroPath(), QFile::WriteOwner));
        // Root, and anyone else allowed to pass over permissions, reads it anyway.
        if (const int fd = ::open(path.constData(), O_RDONLY); fd >= 0) {
            ::close(fd);
            GTEST_SKIP() << "this user may read a file without read permission (running as root?), so the refusal "
                            "cannot be shown here";
        }
        break;
    }
    }

    const std::optional<QString> message = loadFailure();
    ASSERT_TRUE(message) << "the file loaded";
    const QString opening = pimbroPath() + QStringLiteral(" cannot be opened: ");
    if (c.problem.isEmpty())
        EXPECT_TRUE(message->startsWith(opening) && message->size() > opening.size()) << str(*message);
    else
        EXPECT_EQ(str(*message), str(opening + c.problem));
    expectGoodCatalogueKept(before);
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, UnreadablePlace,
    ::testing::Values(PlaceCase{"Missing", Place::Missing, QString()},
                      PlaceCase{"Folder", Place::Folder, QStringLiteral("it is a folder, not a file.")},
                      PlaceCase{"DanglingLink", Place::DanglingLink, QString()},
                      PlaceCase{"NamedPipe", Place::Pipe, QStringLiteral("it is not a plain file.")},
                      PlaceCase{"NoReadPermission", Place::NoReadPermission, QString()}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return info.param.name; });

// ---- one enormous item

TEST_F(HostileFile, FiftyMegabyteDescriptionLoadsWholeAndIsSearchedToItsEnd)
{
    constexpr qsizetype kSize = 50 * 1024 * 1024;
    const char* const words[] = {"amber ", "basalt ", "cobalt ", "dune ", "ember ", "fjord ", "granite ", "heath "};
    QByteArray description;
    description.reserve(kSize + 16);
    std::mt19937 random(6);
    while (description.size() < kSize)
        description += words[random() % std::size(words)];
    // Far past the first 64 KiB, where the index keeps no positions, and
    // the only place either word stands.
    description += "heath zebrafish";
    write("1\r\nhttp://big.example/\r\nBig Heading,sub,big.zip," + description + "\r\n");

    const bool peakMeasured = ORVEK_MEMORY_IS_MEASURABLE && resetPeakMemory();
    const qint64 heldBefore = memoryFigure("VmRSS");
    QElapsedTimer timer;
    timer.start();
    const std::optional<QString> failure = loadFailure();
    const qint64 elapsed = timer.elapsed();
    ASSERT_FALSE(failure) << str(*failure);
    // The text, its lower-cased copy and the piece being read: memory in
    // proportion to the file, never many times its size. (A sanitizer's
    // shadow memory would make the figure meaningless.)
    const qint64 growth = memoryFigure("VmHWM") - heldBefore;
    if (peakMeasured) {
        EXPECT_LT(growth, 3 * kSize + 16 * 1024 * 1024);
    }
    std::cout << "a 50 MB description loaded in " << elapsed << " ms, the peak memory grew by "
              << growth / (1024 * 1024) << " MB\n";
    RecordProperty("load_ms", static_cast<int>(elapsed));
    // Far more than it takes even in a sanitizer build; a load that grows
    // faster than the file does would take hours.
    EXPECT_LT(elapsed, 120'000);

    ASSERT_EQ(catalogue.TotFiles(), 1);
    const QString& loaded = catalogue.Files(1).Description;
    ASSERT_EQ(loaded.size(), description.size());
    EXPECT_TRUE(loaded == QString::fromLatin1(description)) << "the description differs from the file's";

    struct Probe
    {
        const char* needle;
        int descriptionsToo;
        qint16 found;
    };
    for (const Probe& probe : {Probe{"ZEBRAFISH", 1, 1}, Probe{"zebrafish", 0, 0}, Probe{"heath zebrafish", 1, 1},
                               Probe{"amber zebrafish", 1, 0}, Probe{"big heading", 0, 1}}) {
        catalogue.SearchFiles(QString::fromLatin1(probe.needle), probe.descriptionsToo);
        EXPECT_EQ(catalogue.tmpTotFiles(), probe.found) << probe.needle;
    }
}

// ---- a file changed while it is shown

enum class Change { CutShort, RewrittenInPlace };

struct ChangeCase
{
    const char* name;
    Change change;
    // Loaded by a user who may read root's file but not lease it, as an
    // installed catalogue is; root then changes it.
    bool readByAnotherUser = false;
};

// The user the child loads as: its real and effective ids, while root stays
// its saved id so that it may change the file afterwards.
constexpr uid_t kOtherUser = 65534;

class ChangedWhileShown : public HostileFile, public ::testing::WithParamInterface<ChangeCase>
{
};

// The catalogue's texts are the file's own bytes, mapped: a file cut short or
// rewritten in place after loading (another program saving over it) must not
// end the program nor change what it shows. Every text reads as it was
// loaded, and searches answer from those texts. It runs in a child process,
// which a fault would end.
TEST_P(ChangedWhileShown, EveryTextAndSearchStayAsLoaded)
{
    GeneratorOptions options;
    options.entries = 2000;
    options.commas = true;
    const std::vector<FileEntry> entries = generateEntries(options);
    write(writeCatalogue(options.prefix, entries));
    if (GetParam().readByAnotherUser) {
        if (geteuid() != 0)
            GTEST_SKIP() << "only root can hand its file to another user's reading";
        // Root's file, readable by everyone and writable only by root, in a
        // folder anyone may pass.
        ASSERT_EQ(chown(pimbroPath().toLocal8Bit().constData(), 0, 0), 0);
        ASSERT_EQ(chmod(pimbroPath().toLocal8Bit().constData(), 0644), 0);
        ASSERT_EQ(chmod(root.path().toLocal8Bit().constData(), 0755), 0);
    }
    enum Outcome { Kept, NotLoaded, NotChanged, TextChanged, SearchChanged, NoOtherUser };
    const childProcess::Ending ending = childProcess::run([&] {
        if (GetParam().readByAnotherUser
            && (setresgid(kOtherUser, kOtherUser, 0) != 0 || setresuid(kOtherUser, kOtherUser, 0) != 0))
            return NoOtherUser;
        if (loadFailure())
            return NotLoaded;
        if (GetParam().readByAnotherUser && (seteuid(0) != 0 || setegid(0) != 0))
            return NoOtherUser;
        catalogue.SearchFiles(QStringLiteral("server"), 1);
        const qint16 found = catalogue.tmpTotFiles();
        if (GetParam().change == Change::CutShort) {
            if (!QFile::resize(pimbroPath(), 4))
                return NotChanged;
        } else {
            QFile file(pimbroPath());
            const QByteArray other = writeCatalogue(options.prefix, generateEntries(GeneratorOptions{}));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(other) != other.size())
                return NotChanged;
        }
        for (int slot = 1; slot <= catalogue.TotFiles(); ++slot) {
            if (!(catalogue.Files(slot) == entries[static_cast<std::size_t>(slot - 1)]))
                return TextChanged;
        }
        catalogue.resetView();
        const ResultLines lines = catalogue.UpdateFiles();
        for (int i = 0; i < lines.size(); ++i) {
            const FileEntry& entry = entries[static_cast<std::size_t>(i)];
            if (lines.at(i) != entry.Heading + QStringLiteral(" - ") + entry.Subheading
                || catalogue.selectionTexts(i).address != options.prefix + entry.FileName)
                return TextChanged;
        }
        catalogue.SearchFiles(QStringLiteral("server"), 1);
        return found > 0 && catalogue.tmpTotFiles() == found ? Kept : SearchChanged;
    });
    EXPECT_TRUE(ending.exited && ending.code == Kept) << ending.describe();
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ChangedWhileShown,
                         ::testing::Values(ChangeCase{"CutShort", Change::CutShort},
                                           ChangeCase{"RewrittenInPlace", Change::RewrittenInPlace},
                                           ChangeCase{"RootsFileCutShort", Change::CutShort, true},
                                           ChangeCase{"RootsFileRewrittenInPlace", Change::RewrittenInPlace, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
