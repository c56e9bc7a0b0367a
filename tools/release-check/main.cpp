// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the download side's release check on one file and its signature:
//
//     orvek-release-check --pin LINE --keys KEYS.asc FILE SIGNATURE
//
// LINE is one line as Pimbro.pins writes it, KEYS.asc the armored keys that
// would sit in keys/ beside it. Prints "signed: RECEIPT" and exits 0 when the
// file is the pinned one and signed by a pinned key, prints "refused: WHY"
// and exits 1 when it is not; anything else (bad arguments, an unreadable
// file, a pin line that does not parse) goes to stderr with exit 2.
#include "downloads/verification/ReleaseCheck.h"
#include "downloads/verification/ReleaseOnDisk.h"
#include "downloads/verification/ReleasePins.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

namespace {

constexpr int kSigned = 0;
constexpr int kRefused = 1;
constexpr int kCannotCheck = 2;

int cannotCheck(const QString& text)
{
    std::fprintf(stderr, "orvek-release-check: %s\n", qUtf8Printable(text));
    return kCannotCheck;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Checks one release file against its pin and signature."));
    parser.addHelpOption();
    const QCommandLineOption pinOption(QStringLiteral("pin"), QStringLiteral("One line of a pins file."),
                                       QStringLiteral("line"));
    const QCommandLineOption keysOption(QStringLiteral("keys"), QStringLiteral("The armored signing keys."),
                                        QStringLiteral("file"));
    parser.addOption(pinOption);
    parser.addOption(keysOption);
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The release file."));
    parser.addPositionalArgument(QStringLiteral("signature"), QStringLiteral("Its detached signature."));
    parser.process(app);
    const QStringList files = parser.positionalArguments();
    if (!parser.isSet(pinOption) || !parser.isSet(keysOption) || files.size() != 2)
        return cannotCheck(QStringLiteral("usage: orvek-release-check --pin LINE --keys KEYS.asc FILE SIGNATURE"));

    // The check reads its pins and keys as the program does, from a pins
    // file with a keys folder beside it: make that folder for the one line.
    QTemporaryDir folder;
    if (!folder.isValid())
        return cannotCheck(QStringLiteral("cannot make a temporary folder: %1").arg(folder.errorString()));
    const QString pinsPath = folder.filePath(ReleasePins::kFileName.toString());
    QString error;
    const std::optional<ReleasePins> pins = ReleasePins::fromText(parser.value(pinOption).toUtf8(), pinsPath, &error);
    if (!pins)
        return cannotCheck(error);
    if (pins->count() != 1)
        return cannotCheck(QStringLiteral("--pin must hold exactly one pin"));
    const QString fileName = parser.value(pinOption).simplified().section(u' ', 0, 0);
    if (!QDir(folder.path()).mkpath(ReleasePins::kKeysFolder.toString())
        || !QFile::copy(parser.value(keysOption), pins->keysFile(fileName)))
        return cannotCheck(QStringLiteral("cannot read the keys %1").arg(parser.value(keysOption)));

    // The file and its signature are read as --verify reads them, and checked
    // by the same code.
    const std::optional<FetchedSignature> signature = ReleaseOnDisk::readSignature(files.at(1), &error);
    if (!signature || !signature->fetched)
        return cannotCheck(error);
    const std::optional<ReleaseFile> release = ReleaseOnDisk::measure(files.at(0), fileName, &error);
    if (!release)
        return cannotCheck(error);

    const ReleaseVerdict verdict = ReleaseOnDisk::check(*pins, *release, *signature);
    const bool isSigned = verdict.outcome() == ReleaseVerdict::Outcome::Signed;
    const QString words = verdict.accepted() ? verdict.receipt() : verdict.failure();
    std::printf("%s: %s\n", isSigned ? "signed" : "refused", qUtf8Printable(words));
    return isSigned ? kSigned : kRefused;
}
