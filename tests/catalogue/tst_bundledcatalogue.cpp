// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue the program ships with (assets/Pimbro.dat, written by
// scripts/make-gnu-catalogue), read by the program's own loader.

#include "catalogue/Catalogue.h"
#include "catalogue/ItemReader.h"
#include "failure/Failure.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const QString kFolder = QStringLiteral(ORVEK_SOURCE_DIR "/assets");
const QString kPrefix = QStringLiteral("https://ftp.gnu.org/gnu/");

// Loads the shipped catalogue afresh for each test, so a search made in one test cannot narrow the
// view seen by another.
class BundledCatalogue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        try {
            catalogue.LoadPimbro(kFolder);
        } catch (const Failure& error) {
            // A fatal failure in SetUp keeps the test body from running on a catalogue that did
            // not load.
            FAIL() << error.message().toStdString();
        }
    }

    // As standard strings, so that a failure prints them readably.
    std::vector<std::string> viewHeadings() const
    {
        std::vector<std::string> headings;
        // Slots of the view count from 1, so the last one is the count itself.
        for (int i = 1; i <= catalogue.tmpTotFiles(); ++i)
            headings.push_back(catalogue.tmpFiles(i).Heading.toStdString());
        return headings;
    }

    Catalogue catalogue;
};

TEST_F(BundledCatalogue, ListsEveryEntryUnderTheArchivePrefix)
{
    EXPECT_GE(catalogue.TotFiles(), 60);
    EXPECT_LE(catalogue.TotFiles(), Catalogue::kCapacity);
    // A load leaves the view unfiltered, so the store, the view and the list lines all have the
    // same length.
    EXPECT_EQ(catalogue.tmpTotFiles(), catalogue.TotFiles());
    EXPECT_EQ(catalogue.UpdateFiles().size(), catalogue.TotFiles());
    EXPECT_EQ(catalogue.Extension().toStdString(), kPrefix.toStdString());
}

// The loader stops after the announced count, so a count that is too small
// would hide entries without any error.
TEST_F(BundledCatalogue, HoldsNothingAfterTheAnnouncedEntries)
{
    // The items are read directly here, since Catalogue would stop at the count and could not show
    // what follows it.
    ItemReader reader(kFolder + QStringLiteral("/Pimbro.dat"));
    const int count = reader.readInteger(u"the entry count");
    reader.readText(u"the address prefix");
    // An entry is four items: a count of 60 means 240 reads after the prefix. The next read has to
    // hit the end of the file.
    for (int i = 0; i < 4 * count; ++i)
        reader.readText(u"an entry's item");
    EXPECT_THROW(reader.readText(u"an item after the last entry"), Failure);
}

TEST_F(BundledCatalogue, EveryEntryNamesAReleaseTarballOfItsPackage)
{
    // A release Debian verified is listed with the compression Debian
    // checked; any other one as .tar.gz. Its file is <name>-<version>, or
    // the version written between words (gnubg-release-1.07.001-sources),
    // in the folder of its name or of the project that publishes it
    // (libidn/libidn2-2.3.3, chess/gnuchess-6.2.7).
    static const QRegularExpression tarball(
        QStringLiteral(R"(^([a-z0-9][a-z0-9+._-]*)/([a-z0-9][a-z0-9+._-]*)\.tar\.(?:gz|xz|bz2)$)"));
    static const QRegularExpression version(QStringLiteral(R"(^[0-9]+(?:\.[0-9]+)*$)"));
    // An invalid pattern matches nothing, which would look like a fault in the first entry.
    ASSERT_TRUE(tarball.isValid());
    for (int slot = 1; slot <= catalogue.TotFiles(); ++slot) {
        const FileEntry& entry = catalogue.Files(slot);
        SCOPED_TRACE("entry " + std::to_string(slot) + ": " + entry.Heading.toStdString());
        EXPECT_FALSE(entry.Heading.isEmpty());
        EXPECT_FALSE(entry.Description.isEmpty());

        const QRegularExpressionMatch match = tarball.match(entry.FileName);
        // The captures are used below, so a file name of another shape ends the test here instead
        // of causing follow-up failures.
        ASSERT_TRUE(match.hasMatch()) << entry.FileName.toStdString();
        const QString folder = match.captured(1);
        // Three folders are accepted: the heading itself, a beginning of it (libidn for libidn2),
        // or the heading without its leading gnu (chess for gnuchess).
        EXPECT_TRUE(folder == entry.Heading || entry.Heading.startsWith(folder)
                    || entry.Heading == QStringLiteral("gnu") + folder)
            << entry.FileName.toStdString();
        // The subheading opens with the release's version, then says what it is.
        const QString release = entry.Subheading.section(QStringLiteral(", "), 0, 0);
        EXPECT_TRUE(version.match(release).hasMatch()) << entry.Subheading.toStdString();
        // The 2 is the length of the separator, so at least one character has to follow it.
        EXPECT_GT(entry.Subheading.size(), release.size() + 2) << entry.Subheading.toStdString();
        // Escaping makes the dots of a version, or a plus sign in a name, match only themselves.
        // Heading gnubg with release 1.07.001 accepts gnubg-release-1.07.001-sources, where
        // release- and -sources are the optional words.
        const QRegularExpression stem(
            QStringLiteral("^%1-(?:[a-z]+-)?%2(?:-[a-z]+)?$")
                .arg(QRegularExpression::escape(entry.Heading), QRegularExpression::escape(release)));
        EXPECT_TRUE(stem.match(match.captured(2)).hasMatch()) << entry.FileName.toStdString();

        // List lines count from 0 and slots from 1. The view is unfiltered here, so line slot - 1
        // shows the entry in that slot.
        EXPECT_EQ(catalogue.selectionTexts(slot - 1).address.toStdString(), (kPrefix + entry.FileName).toStdString());
    }
}

TEST_F(BundledCatalogue, ListsEachPackageOnceInAlphabeticalOrder)
{
    QSet<QString> fileNames;
    for (int slot = 1; slot <= catalogue.TotFiles(); ++slot) {
        const FileEntry& entry = catalogue.Files(slot);
        // The set finds a repeated file name wherever it stands, not just next to its twin.
        EXPECT_FALSE(fileNames.contains(entry.FileName)) << "listed twice: " << entry.FileName.toStdString();
        fileNames.insert(entry.FileName);
        if (slot > 1) {
            const QString& previous = catalogue.Files(slot - 1).Heading;
            // QString compares by character code, so capitals would sort before small letters. The
            // comparison is strict, so two equal headings in a row fail as well.
            EXPECT_LT(previous, entry.Heading) << previous.toStdString() << " before " << entry.Heading.toStdString();
        }
    }
}

// Plain ASCII reads the same in every code page the reader may assume, and the
// reader expects CR LF line ends.
TEST_F(BundledCatalogue, IsAsciiWithCrLfLineEnds)
{
    QFile file(kFolder + QStringLiteral("/Pimbro.dat"));
    // Opened without the Text flag, so CR LF reaches the checks untranslated.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_TRUE(bytes.endsWith("\r\n"));
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Plain char may be signed; without the cast a byte from 0x80 up could be reported as a
        // negative number.
        const auto byte = static_cast<unsigned char>(bytes[i]);
        ASSERT_TRUE((byte >= 0x20 && byte < 0x7F) || byte == '\r' || byte == '\n')
            << "byte " << int(byte) << " at " << i;
        // The two checks together allow CR and LF only as a pair: one refuses a CR with no LF
        // after it, the other an LF with no CR before it.
        if (byte == '\r') {
            ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "CR without LF at " << i;
        }
        if (byte == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "LF without CR at " << i;
        }
    }
}

TEST_F(BundledCatalogue, SelectingALineGivesItsDownloadAddress)
{
    catalogue.SearchFiles(QStringLiteral("hello"), 0);
    ASSERT_EQ(viewHeadings(), std::vector<std::string>{"hello"});
    const SelectionTexts texts = catalogue.selectionTexts(0);
    EXPECT_EQ(texts.address.toStdString(), "https://ftp.gnu.org/gnu/hello/hello-2.10.tar.gz");
    EXPECT_EQ(texts.description.toStdString(), catalogue.tmpFiles(1).Description.toStdString());
    EXPECT_FALSE(texts.description.isEmpty());
}

// One search and the headings it has to leave in the view.
struct SearchCase
{
    // Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    std::string name;
    QString needle;
    // 0 searches headings and subheadings; 1 searches the descriptions as well.
    int descriptionsToo;
    std::vector<std::string> headings; // the view, in list order
};

// GoogleTest finds this function through the type's namespace and prints the case's name instead
// of its raw bytes.
void PrintTo(const SearchCase& c, std::ostream* os)
{
    *os << c.name;
}

class BundledCatalogueSearch : public BundledCatalogue, public ::testing::WithParamInterface<SearchCase>
{
};

TEST_P(BundledCatalogueSearch, FindsThePackagesThatSayIt)
{
    const SearchCase& c = GetParam();
    catalogue.SearchFiles(c.needle, c.descriptionsToo);
    EXPECT_EQ(viewHeadings(), c.headings);
    // The list lines have to follow the filtered view, not the full store.
    EXPECT_EQ(catalogue.UpdateFiles().size(), static_cast<int>(c.headings.size()));
}

// Some cases work in pairs. "touch typing" finds nothing with 0 and gtypist with 1, so the words
// stand only in the description. "kerberos" gives shishi from its subheading, and gsasl joins it
// only when descriptions count. These results depend on the wording of the shipped catalogue, so a
// change to its entries can require a change here.
INSTANTIATE_TEST_SUITE_P(
    Needles, BundledCatalogueSearch,
    ::testing::Values(SearchCase{"PackageNameInCapitals", QStringLiteral("GZIP"), 0, {"gzip"}},
                      SearchCase{"WhatItIs", QStringLiteral("typing tutor"), 0, {"gtypist"}},
                      SearchCase{"VersionAndWhatItIs", QStringLiteral("1.34, the tape"), 0, {"tar"}},
                      SearchCase{"DescriptionWordWithoutTheBox", QStringLiteral("touch typing"), 0, {}},
                      SearchCase{"DescriptionWordWithTheBox", QStringLiteral("touch typing"), 1, {"gtypist"}},
                      SearchCase{"SubheadingOnly", QStringLiteral("kerberos"), 0, {"shishi"}},
                      SearchCase{"SubheadingsAndDescriptions", QStringLiteral("kerberos"), 1, {"gsasl", "shishi"}},
                      SearchCase{"FileNamesAreNotSearched", QStringLiteral(".tar.gz"), 1, {}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

} // namespace
