// SPDX-License-Identifier: GPL-3.0-or-later
// The program started from a terminal, as a child process with no display:
// what it prints, where, and the status it ends with.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// The environment of a terminal with no window system at all.
QProcessEnvironment withoutDisplay()
{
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
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    return environment;
}

// A catalogue that ends two entries short of its count: loading it fails on
// line 3, naming the file.
void writeBrokenCatalogue(const QString& path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile catalogue(path);
    QVERIFY(catalogue.open(QIODevice::WriteOnly));
    catalogue.write(
        "3\r\nhttps://files.orvek.example/\r\nPhoto Lab,edits pictures,photo/lab.zip,A picture editor.\r\n");
}

// Runs the program with `arguments` until it ends.
struct Finished
{
    QProcess::ExitStatus exitStatus;
    int exitCode;
    QString output;
    QString errors;
};

Finished run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(program, arguments);
    if (!child.waitForFinished(30000))
        child.kill();
    return Finished{child.exitStatus(), child.exitCode(), QString::fromLocal8Bit(child.readAllStandardOutput()),
                    QString::fromLocal8Bit(child.readAllStandardError())};
}

} // namespace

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

private:
    QTemporaryDir m_dataHome; // holds no catalogue
};

void CommandLineTest::optionsEndWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("onStandardOutput");
    QTest::addColumn<QString>("onStandardError");

    const QString folder = QFileInfo(QStringLiteral(ORVEK_PROGRAM)).canonicalPath();
    const QStringList usage = {
        QStringLiteral("Usage: orvek-file-searcher"),
        QStringLiteral("--version"),
        QDir(folder).filePath(QStringLiteral("Pimbro.dat")),
        QDir(folder).filePath(QStringLiteral("Pimbro.pins")),
        QDir(folder).filePath(QStringLiteral("keys/")),
        QDir(folder).filePath(QStringLiteral("skins/NAME/")),
        QStringLiteral("skininfo.dat"),
        QStringLiteral("Downloads are offered to /"),
    };
    const QStringList version = {QStringLiteral("Orvek File Searcher " ORVEK_VERSION "\n")};
    const QString tryHelp = QStringLiteral("Try 'orvek-file-searcher --help' for more information.\n");

    QTest::newRow("--help") << QStringList{u"--help"_qs} << 0 << usage << QString();
    QTest::newRow("-h") << QStringList{u"-h"_qs} << 0 << usage << QString();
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
    QTest::newRow("Qt option without its value")
        << QStringList{u"-platform"_qs} << 2 << QStringList()
        << QStringLiteral("orvek-file-searcher: option '-platform' needs a value\n");
    QTest::newRow("unknown option before --help") << QStringList{u"--frobnicate"_qs, u"--help"_qs} << 2 << QStringList()
                                                  << QStringLiteral("unknown option '--frobnicate'");
    QTest::newRow("--catalogue without its file")
        << QStringList{u"--catalogue"_qs} << 2 << QStringList()
        << (QStringLiteral("orvek-file-searcher: option '--catalogue' needs a file\n") + tryHelp);
    QTest::newRow("--catalogue= with nothing after it")
        << QStringList{u"--catalogue="_qs} << 2 << QStringList()
        << QStringLiteral("orvek-file-searcher: option '--catalogue' needs a file\n");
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

    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    for (const QString& part : onStandardOutput)
        QVERIFY2(output.contains(part), qPrintable(QStringLiteral("no \"%1\" in:\n%2").arg(part, output)));
    if (onStandardOutput.isEmpty())
        QCOMPARE(output, QString());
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
    if (!own.isEmpty())
        writeBrokenCatalogue(QDir(ownFolder).filePath(QStringLiteral("Pimbro.dat")));
    named.replaceInStrings(QStringLiteral("@"), dataHome.path());
    const QString programFolder = QFileInfo(QStringLiteral(ORVEK_PROGRAM)).canonicalPath();
    const QString expected = folder == u"program" ? programFolder
                             : folder == u"own"   ? ownFolder
                                                  : dataHome.filePath(QStringLiteral("named"));

    const Finished help =
        run(QStringLiteral(ORVEK_PROGRAM), named + QStringList{u"--help"_qs}, withoutDisplay(dataHome.path()));
    QCOMPARE(help.exitCode, 0);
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

    QTest::newRow("the program's") << false << QStringList() << u"@/program/Pimbro.dat"_qs;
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
    const QString root = QFileInfo(folder.path()).canonicalFilePath();
    QVERIFY(QDir(root).mkpath(QStringLiteral("program")));
    const QString program = root + QStringLiteral("/program/orvek-file-searcher");
    QVERIFY(QFile::copy(QStringLiteral(ORVEK_PROGRAM), program));
    writeBrokenCatalogue(root + QStringLiteral("/program/Pimbro.dat"));
    writeBrokenCatalogue(root + QStringLiteral("/named/list.dat"));
    if (own)
        writeBrokenCatalogue(root + QStringLiteral("/data/Orvek File Searcher/Pimbro.dat"));
    arguments.replaceInStrings(QStringLiteral("@"), root);
    named.replace(u'@', root);

    QProcess child;
    QProcessEnvironment environment = withoutDisplay(root + QStringLiteral("/data"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start(program, arguments);
    QVERIFY(child.waitForStarted());
    // The message box waits for a click that never comes here; the line on
    // standard error is written before it opens.
    QString errors;
    QTRY_VERIFY_WITH_TIMEOUT((errors += QString::fromLocal8Bit(child.readAllStandardError())).contains(u", line 3: "),
                             30000);
    QVERIFY2(errors.contains(QStringLiteral("orvek-file-searcher: %1, line 3: ").arg(named)), qPrintable(errors));
    QCOMPARE(child.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(child.processId()), SIGTERM);
    QVERIFY(child.waitForFinished(30000));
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
    QTest::newRow("-display before DISPLAY")
        << QStringList{u"DISPLAY=:65000"_qs} << QStringList{u"-display"_qs, u":65001"_qs}
        << u"the X display \":65001\""_qs;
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
    for (QString setting : environment) {
        setting.replace(u'@', empty.path());
        const qsizetype equals = setting.indexOf(u'=');
        if (equals == setting.size() - 1)
            started.remove(setting.left(equals));
        else
            started.insert(setting.left(equals), setting.mid(equals + 1));
    }

    const Finished ended = run(QStringLiteral(ORVEK_PROGRAM), arguments, started);
    QCOMPARE(ended.exitStatus, QProcess::NormalExit);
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
    const QString missing = folder.filePath(QStringLiteral("missing.dat"));
    QProcessEnvironment environment = withoutDisplay(m_dataHome.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(ORVEK_PROGRAM), {u"-style"_qs, u"no-such-style"_qs, u"--catalogue"_qs, missing});
    QVERIFY(child.waitForStarted());
    QString errors;
    QTRY_VERIFY_WITH_TIMEOUT((errors += QString::fromLocal8Bit(child.readAllStandardError())).contains(missing), 30000);
    QVERIFY2(errors.contains(u"no-such-style"), qPrintable(errors));
    ::kill(static_cast<pid_t>(child.processId()), SIGTERM);
    QVERIFY(child.waitForFinished(30000));
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
