// SPDX-License-Identifier: GPL-3.0-or-later
// The program started from a terminal, as a child process with no display:
// what it prints, where, and the status it ends with.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

namespace {

// The environment of a terminal with no window system at all.
QProcessEnvironment withoutDisplay()
{
    // Starts from everything the test process itself has, so PATH and the like still reach the
    // child. The variables below are taken out because a test run inside a desktop, or with its
    // own QT_QPA_PLATFORM, would otherwise hand its display on to the program.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

// The same, with a data folder of its own for the user, so that no catalogue
// of whoever runs the test is found; `dataHome` is its XDG_DATA_HOME.
QProcessEnvironment withoutDisplay(const QString& dataHome)
{
    QProcessEnvironment environment = withoutDisplay();
    // insert() replaces an inherited XDG_DATA_HOME, so the value of whoever runs the test does not
    // survive.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    return environment;
}

// A catalogue that ends two entries short of its count: loading it fails on
// line 3, naming the file.
void writeBrokenCatalogue(const QString& path)
{
    // A failing QVERIFY records the failure but returns from this helper alone; the calling test
    // function runs on.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    // The destructor flushes and closes the file on return, so a child started afterwards reads
    // all of it.
    QFile catalogue(path);
    QVERIFY(catalogue.open(QIODevice::WriteOnly));
    catalogue.write(
        "3\r\nhttps://files.orvek.example/\r\nPhoto Lab,edits pictures,photo/lab.zip,A picture editor.\r\n");
}

// Writes `bytes` to a new file at `path`.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // write() returns the number of bytes taken, or -1 on an error, so a short count fails here
    // rather than as a puzzling result of the program.
    QCOMPARE(file.write(bytes), bytes.size());
}

// An empty result stands both for an empty file and for one that could not be opened. A caller
// that depends on the content has to check it, as verifyChecksAFileOnDisk() does with its
// fixtures.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The upstream signature with one bit of its signature value flipped, as
// the binary packet gpgv takes as readily as the armored one: a well-formed
// signature by the right key over other bytes.
QByteArray flippedSignature(const QByteArray& armored)
{
    // An armored block is a BEGIN line, optional header lines, a blank line, the base64 body, a
    // checksum line starting with '=' and an END line. The first blank line switches inBody on, so
    // neither the BEGIN line nor the headers get into the base64.
    QByteArray body;
    bool inBody = false;
    for (const QByteArray& line : armored.split('\n')) {
        // Tested before the line is added, so that the checksum, which is base64 of its own, is
        // not decoded as part of the packet.
        if (line.startsWith("-----END") || line.startsWith('='))
            break;
        if (inBody)
            body += line.trimmed();
        else if (line.trimmed().isEmpty())
            inBody = true;
    }
    QByteArray packet = QByteArray::fromBase64(body);
    // The flipped byte is the tenth from the end: in a packet of 100 bytes it is the one at index
    // 90. The framing and length fields at the front stay as they were, so the packet still parses
    // and only the check of its value fails. The size test keeps the index from going negative.
    if (packet.size() > 10)
        packet[packet.size() - 10] = char(packet.at(packet.size() - 10) ^ 0x01);
    return packet;
}

// Runs the program with `arguments` until it ends.
struct Finished
{
    // QProcess defines the exit code only for NormalExit, so compare this before exitCode.
    QProcess::ExitStatus exitStatus;
    int exitCode;
    // The two streams are kept apart, since the tests check which of them a message goes to.
    QString output;
    QString errors;
};

// Blocks the test until the child ends, so it does not suit a case where the program stays open,
// such as one showing a message box; those tests drive a QProcess of their own and send SIGTERM.
Finished run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(program, arguments);
    // QProcess goes on reading both streams while it waits, so a child that prints a lot does not
    // stall on a full pipe.
    if (!child.waitForFinished(30000))
        child.kill();
    return Finished{child.exitStatus(), child.exitCode(), QString::fromLocal8Bit(child.readAllStandardOutput()),
                    QString::fromLocal8Bit(child.readAllStandardError())};
}

} // namespace

// Starts the built program named by ORVEK_PROGRAM as a child and judges it from outside, by exit
// status and the two output streams. A slot with a _data twin runs once for each row of that twin,
// which holds both the inputs and the expected results; columns are fetched by name and type, so
// the two functions must be changed together.
class CommandLineTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void optionsEndWithoutADisplay_data();
    void optionsEndWithoutADisplay();
    void helpNamesThePinsAndKeysOfTheCatalogueInUse_data();
    void helpNamesThePinsAndKeysOfTheCatalogueInUse();
    void unreadableCatalogueIsNamedOnStandardError_data();
    void unreadableCatalogueIsNamedOnStandardError();
    void noDisplayIsOneLineAndStatusOne_data();
    void noDisplayIsOneLineAndStatusOne();
    void whatQtSaysWhileTheDisplayOpensIsKept();
    void verifyChecksAFileOnDisk_data();
    void verifyChecksAFileOnDisk();

private:
    // Shared by the tests that want the user to have no catalogue, and so has to stay without one.
    // A test that needs a catalogue in the user's data folder makes a temporary folder of its own,
    // which keeps the rows independent of their order.
    QTemporaryDir m_dataHome; // holds no catalogue
};

void CommandLineTest::optionsEndWithoutADisplay_data()
{
    // The two output columns are read differently when empty: an empty list or string demands that
    // the stream stays silent, while anything else has to occur somewhere in it.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("onStandardOutput");
    QTest::addColumn<QString>("onStandardError");

    // Links in the path are resolved, because the help text is expected to name the real folder of
    // the executable. For a program at /b/bin/x the catalogue line has to contain
    // /b/bin/Pimbro.dat.
    const QString folder = QFileInfo(QStringLiteral(ORVEK_PROGRAM)).canonicalPath();
    // Pieces of the help text, looked for one by one, so that its wording and layout can change
    // around them.
    const QStringList usage = {
        QStringLiteral("Usage: orvek-file-searcher"),         QStringLiteral("--version"),
        QStringLiteral("--verify FILE [SIGNATURE]"),          QDir(folder).filePath(QStringLiteral("Pimbro.dat")),
        QDir(folder).filePath(QStringLiteral("Pimbro.pins")), QDir(folder).filePath(QStringLiteral("keys/")),
        QDir(folder).filePath(QStringLiteral("skins/NAME/")), QStringLiteral("skininfo.dat"),
        QStringLiteral("Downloads are offered to /"),
    };
    const QStringList version = {QStringLiteral("Orvek File Searcher " ORVEK_VERSION "\n")};
    // Part of the expected text in some of the usage errors only; the other rows check just the
    // message before it.
    const QString tryHelp = QStringLiteral("Try 'orvek-file-searcher --help' for more information.\n");

    QTest::newRow("--help") << QStringList{u"--help"_qs} << 0 << usage << QString();
    QTest::newRow("-h") << QStringList{u"-h"_qs} << 0 << usage << QString();
    // The value of a Qt option has to be skipped along with the option. Taken as a word of its
    // own, "fusion" would be refused as an unexpected argument, as notes.txt is below.
    QTest::newRow("--help after a Qt option")
        << QStringList{u"-style"_qs, u"fusion"_qs, u"--help"_qs} << 0 << usage << QString();
    QTest::newRow("--version") << QStringList{u"--version"_qs} << 0 << version << QString();
    QTest::newRow("unknown long option") << QStringList{u"--frobnicate"_qs} << 2 << QStringList()
                                         << (QStringLiteral("orvek-file-searcher: unknown option '--frobnicate'\n")
                                             + tryHelp);
    QTest::newRow("unknown short option") << QStringList{u"-x"_qs} << 2 << QStringList()
                                          << (QStringLiteral("orvek-file-searcher: unknown option '-x'\n") + tryHelp);
    QTest::newRow("a file name") << QStringList{u"notes.txt"_qs} << 2 << QStringList()
                                 << QStringLiteral("orvek-file-searcher: unexpected argument 'notes.txt'");
    // The missing value has to be noticed by the program's own reading of the arguments, with
    // status 2, rather than end in an attempt to open a display.
    QTest::newRow("Qt option without its value")
        << QStringList{u"-platform"_qs} << 2 << QStringList()
        << QStringLiteral("orvek-file-searcher: option '-platform' needs a value\n");
    // The mistake wins over the request for help that follows it: the empty list means that no
    // usage text may be printed.
    QTest::newRow("unknown option before --help") << QStringList{u"--frobnicate"_qs, u"--help"_qs} << 2 << QStringList()
                                                  << QStringLiteral("unknown option '--frobnicate'");
    QTest::newRow("--catalogue without its file")
        << QStringList{u"--catalogue"_qs} << 2 << QStringList()
        << (QStringLiteral("orvek-file-searcher: option '--catalogue' needs a file\n") + tryHelp);
    // An empty value counts as a missing one, so this gives the same message as the row above.
    QTest::newRow("--catalogue= with nothing after it")
        << QStringList{u"--catalogue="_qs} << 2 << QStringList()
        << QStringLiteral("orvek-file-searcher: option '--catalogue' needs a file\n");
    QTest::newRow("--verify without its file")
        << QStringList{u"--verify"_qs} << 2 << QStringList()
        << (QStringLiteral("orvek-file-searcher: option '--verify' needs a file\n") + tryHelp);
    // The two spellings, with a space and with '=', are mixed on purpose: both have to count as
    // the same option.
    QTest::newRow("--verify twice") << QStringList{u"--verify"_qs, u"a.tar.gz"_qs, u"--verify=b.tar.gz"_qs} << 2
                                    << QStringList()
                                    << QStringLiteral("orvek-file-searcher: option '--verify' is given twice\n");
    // At most two words belong to --verify, the file and its signature; the third is an ordinary
    // argument again and is refused.
    QTest::newRow("--verify with a word after its signature")
        << QStringList{u"--verify"_qs, u"a.tar.gz"_qs, u"a.tar.gz.sig"_qs, u"more"_qs} << 2 << QStringList()
        << QStringLiteral("orvek-file-searcher: unexpected argument 'more'");
}

void CommandLineTest::optionsEndWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QStringList, onStandardOutput);
    QFETCH(QString, onStandardError);

    QProcess program;
    program.setProcessEnvironment(withoutDisplay(m_dataHome.path()));
    program.start(QStringLiteral(ORVEK_PROGRAM), arguments);
    QVERIFY2(program.waitForFinished(30000), "the program did not end");
    const QString output = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());

    // Checked first, since the exit code of a crashed process means nothing.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    for (const QString& part : onStandardOutput)
        QVERIFY2(output.contains(part), qPrintable(QStringLiteral("no \"%1\" in:\n%2").arg(part, output)));
    // The loop above checks nothing for an empty list, so silence needs a test of its own.
    if (onStandardOutput.isEmpty())
        QCOMPARE(output, QString());
    // Every string contains the empty one, so contains() alone would let unexpected messages pass
    // in the rows that expect none.
    if (onStandardError.isEmpty())
        QCOMPARE(errors, QString());
    else
        QVERIFY2(errors.contains(onStandardError), qPrintable(errors));
}

void CommandLineTest::helpNamesThePinsAndKeysOfTheCatalogueInUse_data()
{
    QTest::addColumn<QString>("own");       // "yes": the user's data folder holds a catalogue
    QTest::addColumn<QStringList>("named"); // arguments before --help
    QTest::addColumn<QString>("folder");    // the one whose pins and keys are named: "program", "own" or "named"

    QTest::newRow("the program's") << QString() << QStringList() << u"program"_qs;
    QTest::newRow("the user's own") << u"yes"_qs << QStringList() << u"own"_qs;
    // The user's own catalogue exists here too, so the row also shows that --catalogue wins over
    // it. The named file is never created: the folder comes from its path alone.
    QTest::newRow("the one --catalogue names")
        << u"yes"_qs << QStringList{u"--catalogue"_qs, u"@/named/list.dat"_qs} << u"named"_qs;
}

void CommandLineTest::helpNamesThePinsAndKeysOfTheCatalogueInUse()
{
    QFETCH(QString, own);
    QFETCH(QStringList, named);
    QFETCH(QString, folder);

    QTemporaryDir dataHome;
    QVERIFY(dataHome.isValid());
    const QString ownFolder = dataHome.filePath(QStringLiteral("Orvek File Searcher"));
    // A catalogue that does not load is enough, because --help has to end with status 0 whatever
    // the catalogue holds; what counts is that the file is there.
    if (!own.isEmpty())
        writeBrokenCatalogue(QDir(ownFolder).filePath(QStringLiteral("Pimbro.dat")));
    named.replaceInStrings(QStringLiteral("@"), dataHome.path());
    const QString programFolder = QFileInfo(QStringLiteral(ORVEK_PROGRAM)).canonicalPath();
    // Any other value means the named folder: --catalogue DIR/named/list.dat has to give
    // DIR/named.
    const QString expected = folder == u"program" ? programFolder
                             : folder == u"own"   ? ownFolder
                                                  : dataHome.filePath(QStringLiteral("named"));

    const Finished help =
        run(QStringLiteral(ORVEK_PROGRAM), named + QStringList{u"--help"_qs}, withoutDisplay(dataHome.path()));
    QCOMPARE(help.exitCode, 0);
    // The newlines and the exact indentation tie each part to a whole line, so a path that merely
    // occurs inside another line does not count. The first two parts are the same for all rows;
    // the last two follow the catalogue in use.
    for (const QString& part : {
             // The order in which the catalogue is looked for, with the folders of this user.
             QStringLiteral("\n              %1/Pimbro.dat\n").arg(ownFolder),
             QStringLiteral("\n              %1/Pimbro.dat\n").arg(programFolder),
             QStringLiteral("\n  pins        %1/Pimbro.pins\n").arg(expected),
             QStringLiteral("\n  keys        %1/keys/\n").arg(expected),
         })
        QVERIFY2(help.output.contains(part), qPrintable(QStringLiteral("no \"%1\" in:\n%2").arg(part, help.output)));
}

void CommandLineTest::unreadableCatalogueIsNamedOnStandardError_data()
{
    // Each catalogue the program may read is broken; the one it reads is
    // the one its message names. "@" stands for the test's own folder.
    QTest::addColumn<bool>("own"); // the user's data folder holds one
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");

    // The file for --catalogue is broken and present in this row as well, but nothing names it, so
    // it must not be read.
    QTest::newRow("the program's") << false << QStringList() << u"@/program/Pimbro.dat"_qs;
    // Both the user's and the program's catalogue are there and broken, so the path in the message
    // tells which was chosen.
    QTest::newRow("the user's own before the program's")
        << true << QStringList() << u"@/data/Orvek File Searcher/Pimbro.dat"_qs;
    QTest::newRow("--catalogue FILE before the user's own")
        << true << QStringList{u"--catalogue"_qs, u"@/named/list.dat"_qs} << u"@/named/list.dat"_qs;
    QTest::newRow("--catalogue=FILE") << true << QStringList{u"--catalogue=@/named/list.dat"_qs}
                                      << u"@/named/list.dat"_qs;
}

void CommandLineTest::unreadableCatalogueIsNamedOnStandardError()
{
    QFETCH(bool, own);
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);

    // A program folder of its own: a copy of the program beside a broken
    // catalogue.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The temporary folder may be reached through a symbolic link. Its real path is used for the
    // files and the expected messages alike, so that a path the program has resolved still
    // compares equal.
    const QString root = QFileInfo(folder.path()).canonicalFilePath();
    QVERIFY(QDir(root).mkpath(QStringLiteral("program")));
    const QString program = root + QStringLiteral("/program/orvek-file-searcher");
    // A copy and not a link, since a link would resolve to the build folder and the catalogue
    // there. QFile::copy() keeps the permissions, so the copy can be executed.
    QVERIFY(QFile::copy(QStringLiteral(ORVEK_PROGRAM), program));
    writeBrokenCatalogue(root + QStringLiteral("/program/Pimbro.dat"));
    writeBrokenCatalogue(root + QStringLiteral("/named/list.dat"));
    if (own)
        writeBrokenCatalogue(root + QStringLiteral("/data/Orvek File Searcher/Pimbro.dat"));
    arguments.replaceInStrings(QStringLiteral("@"), root);
    named.replace(u'@', root);

    QProcess child;
    QProcessEnvironment environment = withoutDisplay(root + QStringLiteral("/data"));
    // Qt's offscreen platform opens without a display server, which lets the program get as far as
    // its message box.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start(program, arguments);
    QVERIFY(child.waitForStarted());
    // The message box waits for a click that never comes here; the line on
    // standard error is written before it opens.
    QString errors;
    // The macro evaluates its expression again and again while running the event loop. Each call
    // reads only what is new, so the text has to be collected with +=; the line may arrive in
    // several pieces.
    QTRY_VERIFY_WITH_TIMEOUT((errors += QString::fromLocal8Bit(child.readAllStandardError())).contains(u", line 3: "),
                             30000);
    // Waiting above only for the line number and testing the path here makes a wrong catalogue
    // fail at once, with the message shown, instead of after 30 seconds.
    QVERIFY2(errors.contains(QStringLiteral("orvek-file-searcher: %1, line 3: ").arg(named)), qPrintable(errors));
    // Reporting the error must not end the program; it is expected to stay open until the signal
    // below.
    QCOMPARE(child.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(child.processId()), SIGTERM);
    QVERIFY(child.waitForFinished(30000));
    // A process killed by an unhandled SIGTERM is a CrashExit to QProcess. NormalExit therefore
    // shows that the program catches the signal and exits by itself.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 1);
}

void CommandLineTest::noDisplayIsOneLineAndStatusOne_data()
{
    // What is set besides a terminal's environment without a display, as
    // NAME=VALUE; "NAME=" removes it. "@" stands for a fresh empty folder.
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("display"); // as the line names it

    // No server listens on so high a display number.
    QTest::newRow("none at all") << QStringList() << QStringList() << u"an X display (DISPLAY is not set)"_qs;
    QTest::newRow("an X display nobody serves")
        << QStringList{u"DISPLAY=:65000"_qs} << QStringList() << u"the X display \":65000\""_qs;
    // The two numbers differ so that the message shows which setting was used; the option has to
    // win over the variable.
    QTest::newRow("-display before DISPLAY")
        << QStringList{u"DISPLAY=:65000"_qs} << QStringList{u"-display"_qs, u":65001"_qs}
        << u"the X display \":65001\""_qs;
    // The fresh runtime folder holds no socket, so a compositor running on the test machine cannot
    // be reached by accident.
    QTest::newRow("a Wayland display nobody serves")
        << QStringList{u"QT_QPA_PLATFORM=wayland"_qs, u"XDG_RUNTIME_DIR=@"_qs, u"WAYLAND_DISPLAY=nobody-here"_qs}
        << QStringList() << u"the Wayland display \"nobody-here\""_qs;
    // Where the Wayland library prints its own complaint, that is left out too.
    QTest::newRow("Wayland without a runtime folder")
        << QStringList{u"QT_QPA_PLATFORM=wayland"_qs, u"XDG_RUNTIME_DIR="_qs} << QStringList()
        << u"the Wayland display \"wayland-0\" (WAYLAND_DISPLAY is not set)"_qs;
}

void CommandLineTest::noDisplayIsOneLineAndStatusOne()
{
    QFETCH(QStringList, environment);
    QFETCH(QStringList, arguments);
    QFETCH(QString, display);

    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    QProcessEnvironment started = withoutDisplay(m_dataHome.path());
    // Taken by value because the placeholder is replaced in the copy.
    for (QString setting : environment) {
        setting.replace(u'@', empty.path());
        // "DISPLAY=:65000" has its '=' at 7 of 14 characters, so DISPLAY is set to ":65000".
        // "XDG_RUNTIME_DIR=" has it at 15 of 16, the last place, so the variable is removed.
        // Setting a variable to an empty value cannot be written this way.
        const qsizetype equals = setting.indexOf(u'=');
        if (equals == setting.size() - 1)
            started.remove(setting.left(equals));
        else
            started.insert(setting.left(equals), setting.mid(equals + 1));
    }

    const Finished ended = run(QStringLiteral(ORVEK_PROGRAM), arguments, started);
    QCOMPARE(ended.exitStatus, QProcess::NormalExit);
    // Compared whole, not searched: one more line on standard error, from Qt or a display library,
    // fails the test.
    QCOMPARE(ended.errors, QStringLiteral("orvek-file-searcher: cannot open %1; start it in a desktop session, or set "
                                          "DISPLAY to a running X server or WAYLAND_DISPLAY to a running Wayland "
                                          "compositor\n")
                               .arg(display));
    QCOMPARE(ended.exitCode, 1);
    QCOMPARE(ended.output, QString());
}

void CommandLineTest::whatQtSaysWhileTheDisplayOpensIsKept()
{
    // A display that opens: Qt's warning about the style, given while it
    // opened, still reaches standard error.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Never created. The complaint about this file serves as the sign that the program has got
    // past opening its display.
    const QString missing = folder.filePath(QStringLiteral("missing.dat"));
    QProcessEnvironment environment = withoutDisplay(m_dataHome.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(ORVEK_PROGRAM), {u"-style"_qs, u"no-such-style"_qs, u"--catalogue"_qs, missing});
    QVERIFY(child.waitForStarted());
    QString errors;
    // Waits for the later message, then looks for the earlier one in the same text. The style
    // warning therefore has to be written before the catalogue's error, not held back until the
    // program ends.
    QTRY_VERIFY_WITH_TIMEOUT((errors += QString::fromLocal8Bit(child.readAllStandardError())).contains(missing), 30000);
    QVERIFY2(errors.contains(u"no-such-style"), qPrintable(errors));
    ::kill(static_cast<pid_t>(child.processId()), SIGTERM);
    QVERIFY(child.waitForFinished(30000));
}

void CommandLineTest::verifyChecksAFileOnDisk_data()
{
    // The upstream release of GNU hello 2.10 with its signature, checked
    // against the pins and keys the program ships unless `catalogue` says
    // otherwise. "@/" stands for the test's own folder, where the file and
    // its .sig are put.
    QTest::addColumn<QString>("catalogue"); // "program", or one written for the row with --catalogue
    QTest::addColumn<QString>("file");      // what is put at @/FILE: "release", "altered", "fifo", ...
    QTest::addColumn<QString>("name");      // FILE's name
    QTest::addColumn<QString>("signature"); // "beside" (FILE.sig), "none", "named", "flipped beside"
    QTest::addColumn<bool>("gpgv");         // found on PATH
    // 0 when the file matches its pin and no signature speaks against it, 1 when the file or its
    // signature is refused, 2 when no verdict could be reached, as with an unreadable file, no pin
    // or no gpgv.
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("onStandardOutput");
    QTest::addColumn<QString>("onStandardError");

    const QString release = u"hello-2.10.tar.gz"_qs;
    const QString sha256 = u"SHA-256: 31e066137a962676e89f69d1b65382de95a7ef7d914b8cb956f41ea72e0f516b\n"_qs;
    const QString file = u"File: @/hello-2.10.tar.gz\n"_qs;
    const QString pinned = u"Pinned as: hello/hello-2.10.tar.gz\n"_qs;
    const QString signer = u"Signed by Sami Kerola (https://www.iki.fi/kerolasa/) <kerolasa@iki.fi>, key "
                           "8ED396E37E38D471A00530D3A9553245FDE9B739\n"_qs;

    QTest::newRow("the pinned release, signed") << u"program"_qs << u"release"_qs << release << u"beside"_qs << true
                                                << 0 << QStringList{file, sha256, pinned, signer} << QString();
    QTest::newRow("the signature named") << u"program"_qs << u"release"_qs << release << u"named"_qs << true << 0
                                         << QStringList{sha256, signer} << QString();
    // A missing signature is no failure: the pinned SHA-256 alone gives status 0, but the output
    // has to say that no signature was found.
    QTest::newRow("no signature beside it")
        << u"program"_qs << u"release"_qs << release << u"none"_qs << true << 0
        << QStringList{sha256, u"Signature not found (there is no @/hello-2.10.tar.gz.sig); the file matches the "
                               "catalogue's SHA-256.\n"_qs}
        << QString();
    // The copied pins and keys lie in the folder of the catalogue named by --catalogue, and the
    // result has to be the same as with the program's own.
    QTest::newRow("a user's catalogue with the program's pins")
        << u"copied"_qs << u"release"_qs << release << u"beside"_qs << true << 0 << QStringList{signer} << QString();
    // With the size unchanged, only the digest can tell the file from the release.
    QTest::newRow("altered, same size")
        << u"program"_qs << u"altered"_qs << release << u"beside"_qs << true << 1
        << QStringList{pinned, u"hello-2.10.tar.gz is not the file the catalogue pins: SHA-256 "
                               "31e066137a962676e89f69d1b65382de95a7ef7d914b8cb956f41ea72e0f516b was expected, "_qs}
        << QString();
    // The digest matches here, yet a signature that is present and wrong still refuses the file,
    // unlike one that is absent.
    QTest::newRow("a signature over other bytes")
        << u"program"_qs << u"release"_qs << release << u"flipped beside"_qs << true << 1
        << QStringList{sha256, u"hello-2.10.tar.gz: The signature did not verify"_qs} << QString();
    QTest::newRow("signed by a key not pinned for it")
        << u"other keys"_qs << u"release"_qs << release << u"beside"_qs << true << 1
        << QStringList{sha256, u"hello-2.10.tar.gz: The signature did not verify"_qs} << QString();
    // Status 2 and not 1, because nothing was found wrong; the digest is still printed, since
    // working it out needs no gpgv.
    QTest::newRow("gpgv missing") << u"program"_qs << u"release"_qs << release << u"beside"_qs << false << 2
                                  << QStringList{sha256}
                                  << u"orvek-file-searcher: hello-2.10.tar.gz: The signature could not be checked"_qs;
    // Two packages pin a file of this name. The release matches hello's digest and not aaa's, so
    // only hello may be named as its pin.
    QTest::newRow("the second of two pins of its name") << u"named twice"_qs << u"release"_qs << release << u"beside"_qs
                                                        << true << 0 << QStringList{pinned, signer} << QString();
    // The changed file matches neither pin, so both candidates and both expected digests have to
    // be listed.
    QTest::newRow("neither of two pins of its name")
        << u"named twice"_qs << u"altered"_qs << release << u"beside"_qs << true << 1
        << QStringList{u"Pinned as: aaa/hello-2.10.tar.gz or hello/hello-2.10.tar.gz\n"_qs,
                       u"SHA-256 0000000000000000000000000000000000000000000000000000000000000000 was expected"_qs,
                       u"SHA-256 31e066137a962676e89f69d1b65382de95a7ef7d914b8cb956f41ea72e0f516b was expected"_qs}
        << QString();
    // The bytes are those of the release, but a pin is looked up by file name, so a renamed copy
    // has none.
    QTest::newRow("unknown") << u"program"_qs << u"release"_qs << u"hello-2.10-copy.tar.gz"_qs << u"beside"_qs << true
                             << 2 << QStringList{sha256}
                             << u"orvek-file-searcher: No pin in "_qs
                                    + QFileInfo(QStringLiteral(ORVEK_PROGRAM)).canonicalPath()
                                    + u"/Pimbro.pins names a file hello-2.10-copy.tar.gz.\n"_qs;
    QTest::newRow("a name that would start a line of its own")
        << u"program"_qs << u"release"_qs << u"x\nSigned by Sami Kerola\u202e"_qs << u"beside"_qs << true << 2
        << QStringList{u"File: @/x\\x0aSigned by Sami Kerola\\u202e\n"_qs}
        << u"names a file x\\x0aSigned by Sami Kerola\\u202e.\n"_qs;
    // The message names the pins beside the chosen catalogue, so the program's own pins, which do
    // know this file, must not step in.
    QTest::newRow("no pins beside the catalogue")
        << u"no pins"_qs << u"release"_qs << release << u"beside"_qs << true << 2 << QStringList{sha256}
        << u"/catalogue/Pimbro.pins names a file hello-2.10.tar.gz.\n"_qs;
    QTest::newRow("pins that do not read") << u"broken pins"_qs << u"release"_qs << release << u"beside"_qs << true << 2
                                           << QStringList() << u"/catalogue/Pimbro.pins, line 2: "_qs;
    QTest::newRow("missing") << u"program"_qs << u"missing"_qs << release << u"beside"_qs << true << 2 << QStringList()
                             << u"@/hello-2.10.tar.gz cannot be read: No such file or directory.\n"_qs;
    QTest::newRow("a read that fails") << u"program"_qs << u"unreadable"_qs << release << u"beside"_qs << true << 2
                                       << QStringList()
                                       << u"@/hello-2.10.tar.gz cannot be read: Input/output error.\n"_qs;
    // Nobody writes to this pipe, so a plain open for reading would block; the program has to
    // recognise it and end before run() loses patience.
    QTest::newRow("a pipe") << u"program"_qs << u"fifo"_qs << release << u"beside"_qs << true << 2 << QStringList()
                            << u"@/hello-2.10.tar.gz is not a plain file.\n"_qs;
    // The file is a link to /dev/zero, which never reaches an end, so reading it to work out a
    // digest would not finish.
    QTest::newRow("a device") << u"program"_qs << u"device"_qs << release << u"beside"_qs << true << 2 << QStringList()
                              << u"@/hello-2.10.tar.gz is not a plain file.\n"_qs;
    QTest::newRow("a folder") << u"program"_qs << u"folder"_qs << release << u"beside"_qs << true << 2 << QStringList()
                              << u"@/hello-2.10.tar.gz is not a plain file.\n"_qs;
    QTest::newRow("a pipe as its signature")
        << u"program"_qs << u"release"_qs << release << u"fifo beside"_qs << true << 2 << QStringList{sha256}
        << u"@/hello-2.10.tar.gz.sig is not a plain file.\n"_qs;
    QTest::newRow("a named signature that is not there")
        << u"program"_qs << u"release"_qs << release << u"named missing"_qs << true << 2 << QStringList{sha256}
        << u"@/elsewhere.sig cannot be read: No such file or directory.\n"_qs;
}

void CommandLineTest::verifyChecksAFileOnDisk()
{
    QFETCH(QString, catalogue);
    QFETCH(QString, file);
    QFETCH(QString, name);
    QFETCH(QString, signature);
    QFETCH(bool, gpgv);
    QFETCH(int, status);
    QFETCH(QStringList, onStandardOutput);
    QFETCH(QString, onStandardError);

    const QString fixtures = QStringLiteral(ORVEK_SOURCE_DIR "/tests/downloads/fixtures/hello-2.10");
    const QString programFolder = QFileInfo(QStringLiteral(ORVEK_PROGRAM)).canonicalPath();
    const QByteArray upstream = readFile(fixtures + QStringLiteral("/hello-2.10.tar.gz"));
    const QByteArray upstreamSignature = readFile(fixtures + QStringLiteral("/hello-2.10.tar.gz.asc"));
    // Without this a missing fixture would look like an empty release, and the rows would fail for
    // a misleading reason.
    QVERIFY(!upstream.isEmpty() && !upstreamSignature.isEmpty());

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString root = QFileInfo(folder.path()).canonicalFilePath();
    const QString path = root + u'/' + name;
    // "missing" matches none of these branches, so nothing is put at the path.
    if (file == u"release" || file == u"altered") {
        QByteArray bytes = upstream;
        // Flips one bit of the middle byte, which changes the digest and keeps the size.
        if (file == u"altered")
            bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x20);
        writeFile(path, bytes);
    } else if (file == u"unreadable") {
        // Reading the start of a process's own memory fails, though it is
        // a plain file with a size of 0.
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), path));
    } else if (file == u"fifo") {
        // encodeName() gives the name as the bytes the file system uses, which the C call needs.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (file == u"device") {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (file == u"folder") {
        QVERIFY(QDir(root).mkdir(name));
    }
    QStringList arguments = {u"--verify"_qs, path};
    // The suffix goes after the full name, giving hello-2.10.tar.gz.sig. The content is the
    // armored fixture in most rows, so the program has to accept that form under this name. "none"
    // matches no branch and leaves the file without a signature.
    if (signature == u"beside")
        writeFile(path + QStringLiteral(".sig"), upstreamSignature);
    else if (signature == u"flipped beside")
        writeFile(path + QStringLiteral(".sig"), flippedSignature(upstreamSignature));
    else if (signature == u"fifo beside")
        QCOMPARE(::mkfifo(QFile::encodeName(path + QStringLiteral(".sig")).constData(), 0600), 0);
    else if (signature == u"named")
        arguments.append(fixtures + QStringLiteral("/hello-2.10.tar.gz.asc"));
    else if (signature == u"named missing")
        arguments.append(root + QStringLiteral("/elsewhere.sig"));

    // A catalogue of the row's own, whose folder holds the program's pins and
    // keys changed as the row says.
    if (catalogue != u"program") {
        const QString own = root + QStringLiteral("/catalogue");
        QByteArray pins = readFile(programFolder + QStringLiteral("/Pimbro.pins"));
        // The rows that build on these pins need hello's entry. The line break before it and the
        // space after it make sure that a whole name at the start of a line was found.
        QVERIFY(pins.contains("\nhello/hello-2.10.tar.gz "));
        // An entry is the name, the size, a SHA-256 of 64 hex digits and a key fingerprint of 40.
        // It is added without a line break in front, so the program's pins have to end with one.
        if (catalogue == u"named twice")
            pins += "aaa/hello-2.10.tar.gz 725946 " + QByteArray(64, '0') + ' ' + QByteArray(40, 'A') + '\n';
        if (catalogue == u"broken pins")
            pins = "# one good line, then one that is not\nhello/hello-2.10.tar.gz 12\n";
        if (catalogue != u"no pins")
            writeFile(own + QStringLiteral("/Pimbro.pins"), pins);
        // A key file is named after its package. For "other keys" the key of acct is stored as
        // hello.asc, so a key is found under the right name but did not make the signature.
        for (const QString& package : {u"hello"_qs, u"aaa"_qs}) {
            const QString keys = catalogue == u"other keys" ? u"acct"_qs : u"hello"_qs;
            writeFile(QStringLiteral("%1/keys/%2.asc").arg(own, package),
                      readFile(QStringLiteral("%1/keys/%2.asc").arg(programFolder, keys)));
        }
        // Put in front, so that --verify and the words belonging to it stay together at the end.
        // list.dat is not written in any row; only its folder matters here.
        arguments = QStringList{u"--catalogue"_qs, own + QStringLiteral("/list.dat")} + arguments;
    }

    QProcessEnvironment environment = withoutDisplay(m_dataHome.path());
    // Points the child's PATH at a folder that does not exist, so gpgv cannot be found there even
    // if the machine has it.
    if (!gpgv)
        environment.insert(QStringLiteral("PATH"), root + QStringLiteral("/no-programs-here"));
    const Finished ended = run(QStringLiteral(ORVEK_PROGRAM), arguments, environment);
    QCOMPARE(ended.exitStatus, QProcess::NormalExit);
    // Used in place of QCOMPARE so that a wrong status also shows what the program printed.
    QVERIFY2(ended.exitCode == status,
             qPrintable(QStringLiteral("exit %1, printed:\n%2%3").arg(ended.exitCode).arg(ended.output, ended.errors)));
    // An empty list leaves standard output unchecked here, unlike in optionsEndWithoutADisplay(),
    // so such a row does not promise silence.
    for (QString part : onStandardOutput) {
        part.replace(QStringLiteral("@/"), root + u'/');
        QVERIFY2(ended.output.contains(part), qPrintable(QStringLiteral("no \"%1\" in:\n%2").arg(part, ended.output)));
    }
    // What a refusal says goes with the receipt's lines; only a file that
    // could not be checked has words on standard error.
    onStandardError.replace(QStringLiteral("@/"), root + u'/');
    if (onStandardError.isEmpty())
        QCOMPARE(ended.errors, QString());
    else
        QVERIFY2(ended.errors.contains(onStandardError), qPrintable(ended.errors));
    // A name from the command line never starts a line of its own.
    QVERIFY2(!ended.output.contains(u"\nSigned by Sami Kerola\n") && !ended.output.contains(u'\u202e'),
             qPrintable(ended.output));
}

// Gives the test a QCoreApplication, so it needs no display itself but still has the event loop
// that QProcess and the QTRY macros rely on.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
