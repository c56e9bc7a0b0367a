// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/CommandLine.h"

#include "downloads/verification/ReleasePins.h"

#include <QDir>

#include <algorithm>
#include <array>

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
// These do not consume the next argument. A name moved between the two tables would make parse
// either swallow an unrelated argument or refuse an option's value.
constexpr std::array<QStringView, 7> kQtFlags = {
    u"reverse", u"widgetcount", u"nograb", u"dograb", u"testability", u"sync", u"qmljsdebugger",
};

// Names are compared exactly, including case, and the tables hold them without dashes, so the
// caller strips those first.
bool contains(const auto& names, QStringView name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

CommandLine invalid(const QString& problem)
{
    CommandLine line;
    line.request = CommandLine::Request::Invalid;
    line.problem = problem;
    return line;
}

} // namespace

// The list must not include the program's own name, which would be refused as a stray word. The
// first argument that settles the matter wins: "--help --bogus" asks for help, "--bogus --help" is
// invalid. Qt's options are only checked and stepped over, not stored.
CommandLine CommandLine::parse(const QStringList& arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == u"--help" || argument == u"-h") {
            CommandLine line;
            line.request = Request::Help;
            return line;
        }
        if (argument == u"--version") {
            CommandLine line;
            line.request = Request::Version;
            return line;
        }
        // An empty argument has no leading dash and is refused here too.
        if (!argument.startsWith(u'-') || argument == u"-")
            return invalid(QStringLiteral("unexpected argument '%1': the program takes no files or words, only "
                                          "options")
                               .arg(argument));

        QStringView name = QStringView(argument).mid(argument.startsWith(u"--") ? 2 : 1);
        // Only the first "=" separates name from value, so "-title=a=b" is the option "title".
        const qsizetype equals = name.indexOf(u'=');
        const bool hasInlineValue = equals >= 0;
        if (hasInlineValue)
            name = name.left(equals);
        // A flag given a value, such as "-sync=1", falls through to the unknown option message;
        // qmljsdebugger is accepted with or without one.
        if (contains(kQtFlags, name) && (!hasInlineValue || name == u"qmljsdebugger"))
            continue;
        if (contains(kQtOptionsWithValue, name)) {
            // The index moves on only when the value is a separate argument, and that value is not
            // examined: in "-title --help" the second word is the title, not a request for help.
            // An inline value, even an empty one, leaves the index alone.
            if (!hasInlineValue && ++i >= arguments.size())
                return invalid(QStringLiteral("option '%1' needs a value").arg(argument));
            continue;
        }
        return invalid(QStringLiteral("unknown option '%1'").arg(argument));
    }
    return {};
}

QString usageText(const QString& programName, const QString& programFolder, const QString& downloadFolder)
{
    const QDir folder(programFolder);
    // All six values go in through one arg() call, so a "%1" inside a folder name is not taken for
    // a placeholder, as it could be with chained calls. Their order must match the numbers in the
    // text. The paths are only joined to the program folder, without checking that they exist.
    return QStringLiteral("Usage: %1 [--help] [--version] [Qt options such as -platform NAME or -style NAME]\n"
                          "\n"
                          "Opens a window that searches an online archive's catalogue and downloads\n"
                          "the file you pick.\n"
                          "\n"
                          "Options:\n"
                          "  -h, --help     show this text and end\n"
                          "      --version  show the program's version and end\n"
                          "\n"
                          "Files it reads:\n"
                          "  catalogue   %2\n"
                          "  pins        %3\n"
                          "              (sizes, checksums and signing keys of files in the catalogue)\n"
                          "  keys        %4\n"
                          "              (the signers' public keys, one .asc file per package)\n"
                          "  skins       %5\n"
                          "              (the skin is named by skininfo.dat in the folder the program\n"
                          "              is started from)\n"
                          "\n"
                          "Downloads are offered to %6; the save dialog can choose any other\n"
                          "folder.\n")
        .arg(programName, folder.filePath(QStringLiteral("Pimbro.dat")),
             folder.filePath(ReleasePins::kFileName.toString()),
             folder.filePath(ReleasePins::kKeysFolder.toString()) + u'/',
             folder.filePath(QStringLiteral("skins")) + QStringLiteral("/NAME/"), downloadFolder);
}
