// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/CommandLine.h"

#include "toolkit/CatalogueLocation.h"

#include <QDir>

#include <algorithm>
#include <array>
#include <optional>

namespace {

// QGuiApplication's, QApplication's and the X11 platform's own options, as
// they document them; each may be written with one dash or two.
constexpr std::array<QStringView, 15> kQtOptionsWithValue = {
    u"platform",        u"platformpluginpath",
    u"platformtheme",   u"plugin",
    u"qwindowgeometry", u"qwindowicon",
    u"qwindowtitle",    u"session",
    u"display",         u"name",
    u"geometry",        u"title",
    u"style",           u"stylesheet",
    u"visual",
};
// Flags stand alone, so parse refuses one written with '=', except qmljsdebugger, whose settings
// follow its '='. Names are listed without dashes because parse strips them first.
constexpr std::array<QStringView, 7> kQtFlags = {
    u"reverse", u"widgetcount", u"nograb", u"dograb", u"testability", u"sync", u"qmljsdebugger",
};

bool contains(const auto& names, QStringView name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Starts from a fresh CommandLine, so nothing earlier arguments had set, such as a catalogue,
// survives next to the problem.
CommandLine invalid(const QString& problem)
{
    CommandLine line;
    line.request = CommandLine::Request::Invalid;
    line.problem = problem;
    return line;
}

} // namespace

// Walks the arguments from left to right and stops at the first request for help or the version,
// or at the first mistake. What comes later is not looked at: "--help --bogus" gives Help, but
// "--bogus --help" gives Invalid.
CommandLine CommandLine::parse(const QStringList& arguments)
{
    CommandLine line;
    // The index is also moved on inside the body, by takeValue and by the signature of --verify,
    // so an argument used as a value is not read again as an option.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // Only the exact spellings count: "--help=x" and "-help" fall through to the unknown
        // option at the end.
        if (argument == u"--help" || argument == u"-h") {
            line.request = Request::Help;
            return line;
        }
        if (argument == u"--version") {
            line.request = Request::Version;
            return line;
        }

        // A word without a dash loses its first letter here, which does no harm: the branches for
        // the program's own options ask for "--", and such a word is refused before the Qt tables
        // are searched.
        QStringView name = QStringView(argument).mid(argument.startsWith(u"--") ? 2 : 1);
        // The first '=' ends the name, so "--catalogue=a=b" names the option catalogue and gives
        // it the value "a=b".
        const qsizetype equals = name.indexOf(u'=');
        const bool hasInlineValue = equals >= 0;
        if (hasInlineValue)
            name = name.left(equals);
        // The value of an option that takes one: after its '=' or the next argument.
        const auto takeValue = [&]() -> std::optional<QString> {
            if (hasInlineValue)
                return argument.mid(argument.indexOf(u'=') + 1);
            // The next argument is taken even when it begins with a dash: "--catalogue --verify"
            // asks for a catalogue file called "--verify".
            if (++i >= arguments.size())
                return std::nullopt;
            return arguments.at(i);
        };

        // The program's own options are written with two dashes only.
        if (argument.startsWith(u"--") && name == u"catalogue") {
            const std::optional<QString> file = takeValue();
            // Covers both a last argument "--catalogue" with nothing after it and an empty
            // "--catalogue=".
            if (!file || file->isEmpty())
                return invalid(QStringLiteral("option '--catalogue' needs a file"));
            // When the option is repeated, the last file wins.
            line.catalogue = *file;
            continue;
        }
        if (argument.startsWith(u"--") && name == u"verify") {
            // The request can only be Verify here if an earlier --verify set it, so no separate
            // flag is needed.
            if (line.request == Request::Verify)
                return invalid(QStringLiteral("option '--verify' is given twice"));
            const std::optional<QString> file = takeValue();
            if (!file || file->isEmpty())
                return invalid(QStringLiteral("option '--verify' needs a file"));
            line.request = Request::Verify;
            line.verifyFile = *file;
            // A signature's name that begins with a dash is written ./-NAME.
            const bool signatureFollows = i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(u'-');
            // In "--verify a.zip a.sig" the second name is consumed as the signature; in "--verify
            // a.zip --catalogue c" it stays empty and the loop goes on with --catalogue.
            if (signatureFollows)
                line.verifySignature = arguments.at(++i);
            continue;
        }
        // Must come before the Qt tables are searched, since a word such as "xsync" would be cut
        // to "sync" and pass as a flag. A lone "-" has no name and is refused too.
        if (!argument.startsWith(u'-') || argument == u"-")
            return invalid(QStringLiteral("unexpected argument '%1': the program takes no files or words, only "
                                          "options")
                               .arg(argument));
        // Accepted flags are only stepped over. One with an unwanted value, such as "-sync=1", is
        // in neither branch and ends as an unknown option.
        if (contains(kQtFlags, name) && (!hasInlineValue || name == u"qmljsdebugger"))
            continue;
        if (contains(kQtOptionsWithValue, name)) {
            // Unlike the program's own options, an empty value as in "-style=" is accepted; only a
            // missing one is a mistake.
            const std::optional<QString> value = takeValue();
            if (!value)
                return invalid(QStringLiteral("option '%1' needs a value").arg(argument));
            // The other values are dropped, but they had to be consumed, or "fusion" in "-style
            // fusion" would be refused as an unexpected word.
            if (name == u"platform")
                line.platform = *value;
            else if (name == u"display")
                line.display = *value;
            continue;
        }
        return invalid(QStringLiteral("unknown option '%1'").arg(argument));
    }
    // Reached when every argument was understood; the request is then Verify, or still Run, as for
    // an empty list.
    return line;
}

QString usageText(const QString& programName, const CatalogueLocation& catalogue, const QString& userFolder,
                  const QString& programFolder, const QString& downloadFolder)
{
    const QDir folder(programFolder);
    // All the values go into one arg() call, which fills the places in a single pass. With chained
    // calls, a folder whose name contains "%3" would have that part replaced as well. The order of
    // the values must match %1 to %7.
    return QStringLiteral("Usage: %1 [--catalogue FILE] [Qt options such as -platform NAME or -style NAME]\n"
                          "       %1 [--catalogue FILE] --verify FILE [SIGNATURE]\n"
                          "       %1 --help | --version\n"
                          "\n"
                          "Opens a window that searches an online archive's catalogue and downloads\n"
                          "the file you pick.\n"
                          "\n"
                          "Options:\n"
                          "  -h, --help        show this text and end\n"
                          "      --version     show the program's version and end\n"
                          "      --catalogue FILE\n"
                          "                    search the catalogue FILE; its pins and keys are the\n"
                          "                    ones in FILE's folder\n"
                          "      --verify FILE [SIGNATURE]\n"
                          "                    check FILE against the catalogue's pins, by its name,\n"
                          "                    size and SHA-256, and SIGNATURE (FILE.sig unless\n"
                          "                    given) against the pinned keys, without a window;\n"
                          "                    ends with 0 when FILE is the pinned release, 1 when\n"
                          "                    it is not, 2 when no pin names it or it cannot be\n"
                          "                    read or checked\n"
                          "\n"
                          "Files it reads:\n"
                          "  catalogue   the FILE of --catalogue; else your own\n"
                          "              %2\n"
                          "              when it exists; else the program's\n"
                          "              %3\n"
                          "  pins        %4\n"
                          "              (beside the catalogue: sizes, checksums and signing keys of\n"
                          "              files in the catalogue)\n"
                          "  keys        %5\n"
                          "              (beside the catalogue: the signers' public keys, one .asc file\n"
                          "              per package)\n"
                          "  skins       %6\n"
                          "              (the skin is named by skininfo.dat in the folder the program\n"
                          "              is started from, or else in the program's folder)\n"
                          "\n"
                          "Downloads are offered to %7; the save dialog can choose any other\n"
                          "folder.\n")
        .arg(programName, CatalogueLocation::inFolder(userFolder).file(),
             CatalogueLocation::inFolder(programFolder).file(), catalogue.pinsFile(), catalogue.keysFolder() + u'/',
             folder.filePath(QStringLiteral("skins")) + QStringLiteral("/NAME/"), downloadFolder);
}
