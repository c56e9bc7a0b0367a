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
    // Starts from a copy of the test's own environment, not an empty one, so that settings such as
    // library search paths still reach the child.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: a value such as "offscreen" inherited from the test run would let
    // a graphical program start without a display and hide the very case under test. Removing a
    // name that is not set does nothing.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

} // namespace

class CommandLineTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds this by its "_data" suffix and runs it before the test of the same name, which
    // then runs once for each row.
    void optionsEndWithoutADisplay_data();
    void optionsEndWithoutADisplay();
    void unreadableCatalogueIsNamedOnStandardError();
};

void CommandLineTest::optionsEndWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    // Parts that must each occur in the output; an empty list means that nothing at all may be
    // printed there.
    QTest::addColumn<QStringList>("onStandardOutput");
    // One part that must occur; an empty string demands silence.
    QTest::addColumn<QString>("onStandardError");

    // The help is expected to name full paths beside the program, so they are built from its
    // folder with symbolic links resolved: a program at /opt/o/prog gives /opt/o/Pimbro.dat.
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
    // ORVEK_VERSION has to be a string literal, since it is joined to its neighbours at compile
    // time. The line break pins the end of the version, so extra text after it fails the row.
    const QStringList version = {QStringLiteral("Orvek File Searcher " ORVEK_VERSION "\n")};
    const QString tryHelp = QStringLiteral("Try 'orvek-file-searcher --help' for more information.\n");

    QTest::newRow("--help") << QStringList{u"--help"_qs} << 0 << usage << QString();
    QTest::newRow("-h") << QStringList{u"-h"_qs} << 0 << usage << QString();
    // "fusion" has to be consumed as the value of -style. Taken for a file name, it would end the
    // program with status 2, as in the "a file name" row.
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
    // The unknown option decides although --help follows it: status 2, and no usage on standard
    // output.
    QTest::newRow("unknown option before --help") << QStringList{u"--frobnicate"_qs, u"--help"_qs} << 2 << QStringList()
                                                  << QStringLiteral("unknown option '--frobnicate'");
}

void CommandLineTest::optionsEndWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QStringList, onStandardOutput);
    QFETCH(QString, onStandardError);

    QProcess program;
    program.setProcessEnvironment(withoutDisplay());
    program.start(QStringLiteral(ORVEK_PROGRAM), arguments);
    // Also false when the program could not be started, so a wrong path ends the test here with
    // the same message.
    QVERIFY2(program.waitForFinished(30000), "the program did not end");
    const QString output = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());

    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    for (const QString& part : onStandardOutput)
        QVERIFY2(output.contains(part), qPrintable(QStringLiteral("no \"%1\" in:\n%2").arg(part, output)));
    // With an empty list the loop above checks nothing, so silence has to be compared for
    // explicitly.
    if (onStandardOutput.isEmpty())
        QCOMPARE(output, QString());
    if (onStandardError.isEmpty())
        QCOMPARE(errors, QString());
    else
        QVERIFY2(errors.contains(onStandardError), qPrintable(errors));
}

void CommandLineTest::unreadableCatalogueIsNamedOnStandardError()
{
    // A program folder of its own: a copy of the program beside a catalogue
    // that ends two entries short of its count.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString program = folder.filePath(QStringLiteral("orvek-file-searcher"));
    // QFile::copy carries the permissions over, which keeps the copy executable.
    QVERIFY(QFile::copy(QStringLiteral(ORVEK_PROGRAM), program));
    QFile catalogue(folder.filePath(QStringLiteral("Pimbro.dat")));
    QVERIFY(catalogue.open(QIODevice::WriteOnly));
    catalogue.write(
        "3\r\nhttps://files.orvek.example/\r\nPhoto Lab,edits pictures,photo/lab.zip,A picture editor.\r\n");
    // Closing flushes the buffered text to disk before the child reads it.
    catalogue.close();

    QProcess child;
    QProcessEnvironment environment = withoutDisplay();
    // Unlike the option tests, this one needs the program to get as far as its message box, which
    // the offscreen platform allows without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start(program, QStringList());
    QVERIFY(child.waitForStarted());
    // The message box waits for a click that never comes here; the line on
    // standard error is written before it opens.
    QString errors;
    // The condition is evaluated again and again, and each read returns only what is new.
    // Appending to errors lets a path that arrives in two pieces still be found. Events are
    // processed between tries.
    QTRY_VERIFY_WITH_TIMEOUT(
        (errors += QString::fromLocal8Bit(child.readAllStandardError())).contains(catalogue.fileName()), 30000);
    QVERIFY2(errors.contains(QStringLiteral("orvek-file-searcher: %1, line 3: ").arg(catalogue.fileName())),
             qPrintable(errors));
    // Still running means that the error was reported while the program stayed open, not on its
    // way out.
    QCOMPARE(child.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(child.processId()), SIGTERM);
    // A process killed outright by SIGTERM would be reported as CrashExit. A normal exit with
    // status 1 shows that the program took the signal and ended by itself.
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 1);
}

// Gives the test an event loop for QProcess without a GUI application, so the test needs no
// display either.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
