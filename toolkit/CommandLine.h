// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// What the command line asks of the program. Its own options are --help,
// --version, --catalogue and --verify; the options Qt applications take (-platform,
// -style and the rest) are left in place for QApplication, which removes them
// from argv. Anything else is a mistake the program reports instead of
// starting.
struct CommandLine
{
    enum class Request {
        Run,     // start the window
        Help,    // print the usage and end
        Version, // print the version and end
        Verify,  // check `verifyFile` against the catalogue's pins and end
        Invalid, // print `problem` on standard error and end with kUsageError
    };
    static constexpr int kUsageError = 2;

    Request request = Request::Run;
    QString problem;   // names the argument that was not understood
    QString catalogue; // the file of --catalogue FILE, as written; empty without one
    // The FILE and SIGNATURE of --verify FILE [SIGNATURE], as written; the
    // signature is empty when not given.
    QString verifyFile;
    QString verifySignature;
    // The values of Qt's -platform and -display, which say which display
    // the application object opens; empty when not given.
    QString platform;
    QString display;

    // `arguments` without the program's own name. Reads no files and needs no
    // display, so it runs before the application object exists.
    static CommandLine parse(const QStringList& arguments);
};

class CatalogueLocation;

// The --help text: how to start the program and which files it reads from
// where. `catalogue` is the one this start would read, chosen from
// `userFolder` and `programFolder`, which also holds the skins; downloads are
// offered to `downloadFolder`.
QString usageText(const QString& programName, const CatalogueLocation& catalogue, const QString& userFolder,
                  const QString& programFolder, const QString& downloadFolder);
