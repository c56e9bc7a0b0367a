// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/TestHttpServer.h"

#include "failure/Failure.h"
#include "tests/support/RecordingPresenter.h"
#include "toolkit/Application.h"

#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/file.h>

// How the program ends: on a failure in a handler, on a failure while
// starting, and when asked to, from wherever it is.
class ApplicationTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before and cleanup() after every row of every test function, so no row
    // sees messages or statuses left by another.
    void init();
    void cleanup();

    void failureInAHandlerIsShownAndEndsTheProgram_data();
    void failureInAHandlerIsShownAndEndsTheProgram();
    void failureWhileStartingGivesStatusOneWithoutTheLoop();
    void endWhileStartingSkipsTheLoop();
    void endFromTheLoopGivesItsStatus();
    void endFromInsideAModalWindowClosesEverything();
    void terminationSignalKeepsTheDownload_data();
    void terminationSignalKeepsTheDownload();
    void nextStartResumesTheDownload_data();
    void nextStartResumesTheDownload();

private:
    // Installed by address in init() and taken out again in cleanup(), so it has to outlive every
    // message shown in between; being a member sees to that.
    RecordingPresenter m_presenter;
    // Filled by the hook that init() sets, one entry for each end asked for. It stays empty in the
    // tests that take the hook out.
    QList<int> m_endStatuses;
};

void ApplicationTest::init()
{
    m_presenter.clear();
    MessagePresenter::install(&m_presenter);
    m_endStatuses.clear();
    // While the hook is set, a request to end the program leaves its status in the list and the
    // test carries on to check it.
    setEndProgramHook([this](int status) { m_endStatuses.append(status); });
}

void ApplicationTest::cleanup()
{
    // The hook captures this object and the presenter is one of its members, so neither may stay
    // installed once the object goes.
    setEndProgramHook(nullptr);
    MessagePresenter::install(nullptr);
}

void ApplicationTest::failureInAHandlerIsShownAndEndsTheProgram_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("expectedMessage"); // empty: the handler does not fail

    // The first column picks what the handler throws, the second is the exact text the presenter
    // must have received. A thrown int carries no text, so its row expects a fixed sentence.
    QTest::newRow("failure") << QStringLiteral("failure")
                             << QStringLiteral("Cannot load the picture \"/x/back-up.bmp\": gone.");
    // Shown whole: what() would end at the NUL.
    QTest::newRow("failure quoting a NUL")
        << QStringLiteral("nul") << QStringLiteral("skin.dat, line 3: \"25\0x\" is not a number");
    QTest::newRow("standard exception") << QStringLiteral("standard") << QStringLiteral("stoi: no conversion");
    QTest::newRow("anything else thrown") << QStringLiteral("other") << QStringLiteral("An unexpected error occurred.");
    QTest::newRow("no failure") << QStringLiteral("none") << QString();
}

void ApplicationTest::failureInAHandlerIsShownAndEndsTheProgram()
{
    QFETCH(QString, failure);
    QFETCH(QString, expectedMessage);

    QPushButton button(QStringLiteral("Go"));
    // Set before any throw. Without it the "none" row would pass even if the click never reached
    // the button, since that row expects no message and no status.
    bool handlerRan = false;
    connect(&button, &QPushButton::clicked, this, [&] {
        handlerRan = true;
        if (failure == u"failure")
            throw Failure(QStringLiteral("Cannot load the picture \"/x/back-up.bmp\": gone."));
        // QStringLiteral takes its length from the literal, so the NUL and the text after it are
        // part of the string on both sides of the comparison.
        if (failure == u"nul")
            throw Failure(QStringLiteral("skin.dat, line 3: \"25\0x\" is not a number"));
        if (failure == u"standard")
            throw std::invalid_argument("stoi: no conversion");
        if (failure == u"other")
            throw 42;
    });
    button.show();
    // The click is delivered before mouseClick() returns, so the handler has run, and failed if it
    // was to, by the next line, with no event loop needed.
    QTest::mouseClick(&button, Qt::LeftButton);

    QVERIFY(handlerRan);
    if (expectedMessage.isEmpty()) {
        QCOMPARE(m_presenter.messages().size(), 0);
        QCOMPARE(m_endStatuses, QList<int>());
        return;
    }
    // Exactly one message: a failure caught at two levels and shown twice would fail here.
    QCOMPARE(m_presenter.messages().size(), 1);
    const RecordingPresenter::Message shown = m_presenter.messages().first();
    QCOMPARE(shown.text, expectedMessage);
    QCOMPARE(shown.style, MsgBoxStyle::Critical);
    // The title is the display name that main() sets, so the two strings must change together.
    QCOMPARE(shown.title, QStringLiteral("Application Test"));
    QCOMPARE(m_endStatuses, QList<int>{1});
}

void ApplicationTest::failureWhileStartingGivesStatusOneWithoutTheLoop()
{
    bool loopRan = false;
    const int status = runGuarded([&] {
        // A zero timer fires only once events are processed, so loopRan tells whether the loop was
        // entered. If it was, exit(0) ends it, and the test fails on its status instead of
        // hanging.
        QTimer::singleShot(0, this, [&] {
            loopRan = true;
            QCoreApplication::exit(0);
        });
        throw Failure(QStringLiteral("Cannot open \"Pimbro.dat\": No such file or directory."));
    });

    QCOMPARE(status, 1);
    QCOMPARE(m_presenter.messages().size(), 1);
    QCOMPARE(m_presenter.messages().first().text,
             QStringLiteral("Cannot open \"Pimbro.dat\": No such file or directory."));
    QCOMPARE(m_presenter.messages().first().style, MsgBoxStyle::Critical);
    QCOMPARE(m_presenter.messages().first().title, QStringLiteral("Application Test"));
    QVERIFY(!loopRan);
    QCoreApplication::processEvents(); // let the stray timer go, so it cannot reach a later test
}

void ApplicationTest::endWhileStartingSkipsTheLoop()
{
    // With the hook from init() still set, endProgram() would only be recorded. Taking it out lets
    // the real end happen; init() sets it again for the next row.
    setEndProgramHook(nullptr);
    bool loopRan = false;
    const int status = runGuarded([&] {
        QTimer::singleShot(0, this, [&] {
            loopRan = true;
            // A status unlike the 3 asked for below, so a loop entered by mistake shows in the
            // result too.
            QCoreApplication::exit(99);
        });
        endProgram(3);
    });

    QCOMPARE(status, 3);
    QVERIFY(!loopRan);
    QCOMPARE(m_presenter.messages().size(), 0);
    // The timer left over from the start holds a reference to loopRan, so it has to fire here,
    // while that variable still exists.
    QCoreApplication::processEvents();
}

void ApplicationTest::endFromTheLoopGivesItsStatus()
{
    setEndProgramHook(nullptr);
    // The start function only queues the timer and returns, so endProgram(5) is called from inside
    // the running loop, not during the start.
    const int status = runGuarded([&] { QTimer::singleShot(0, this, [] { endProgram(5); }); });
    QCOMPARE(status, 5);
}

void ApplicationTest::endFromInsideAModalWindowClosesEverything()
{
    setEndProgramHook(nullptr);
    QWidget mainWindow;
    bool modalReturned = false;
    bool ranAfterEnd = false;
    // The watch on what runs after the end goes with this test, so that it
    // never fires into a later one's event loop.
    QObject thisTest;
    // Two loops are nested here: the program's own, and the one modal.exec() runs inside a timer's
    // handler. The end is asked for in the inner one and has to get out of both, with 7 as the
    // final status.
    const int status = runGuarded([&] {
        // Shown first, so that finding it hidden at the end means something.
        mainWindow.show();
        QTimer::singleShot(0, this, [&] {
            QDialog modal(&mainWindow);
            QTimer::singleShot(0, this, [] { endProgram(7); });
            // Acts as a deadline: if either dialog kept its loop running for two seconds after the
            // end, this would fire and the test would fail.
            QTimer::singleShot(2000, &thisTest, [&] { ranAfterEnd = true; });
            modal.exec();
            // Reached only if exec() returns normally, so the handler's stack is unwound and not
            // abandoned.
            modalReturned = true;
            // A window opened after the end must not hold the program either.
            QDialog another(&mainWindow);
            another.exec();
        });
    });

    QCOMPARE(status, 7);
    QVERIFY(modalReturned);
    QVERIFY(!ranAfterEnd);
    QVERIFY(!mainWindow.isVisible());
}

void ApplicationTest::terminationSignalKeepsTheDownload_data()
{
    QTest::addColumn<int>("signal");

    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void ApplicationTest::terminationSignalKeepsTheDownload()
{
    QFETCH(int, signal);

    // A download held part-way, in a program of its own, so the signal can
    // end a whole process.
    TestHttpServer server;
    QVERIFY(server.listen());
    TestHttpServer::Response response = TestHttpServer::file(QByteArray(200'000, 'z'));
    // The server sends 5,000 of the 200,000 bytes and then holds the connection open, so the child
    // can neither finish nor see a broken connection before the signal comes.
    response.ending = TestHttpServer::Response::Ending::Stall;
    response.cutAt = 5000;
    server.route("/file.bin", response);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString target = folder.filePath(QStringLiteral("file.bin"));
    const QString part = target + QStringLiteral(".part");
    {
        // The inner block closes the file, and so writes it out, before the child starts. Its text
        // is compared at the end to show that an unfinished download leaves the target alone.
        QFile older(target);
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("the user's older copy");
    }

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(ORVEK_DOWNLOAD_CHILD), {server.url("/file.bin").toString(), target});
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    // Waiting for all 5,000 bytes fixes what must be kept; a signal sent earlier would leave a
    // varying length. The server lives in this thread, so it is the event processing inside this
    // wait that lets it answer.
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(part).size(), qint64(5000), 15000);

    ::kill(static_cast<pid_t>(child.processId()), signal);
    QTRY_COMPARE_WITH_TIMEOUT(child.state(), QProcess::NotRunning, 15000);

    // It ended itself, by its own hand, keeping what had arrived for the
    // next start, as Resume Later would, and asking nothing.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    // NormalExit above rules out death by the signal itself. The exit code still tells which one
    // came: 143 for SIGTERM (15), 130 for SIGINT (2).
    QCOMPARE(child.exitCode(), 128 + signal);
    QFile kept(part);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray(5000, 'z'));
    // Released, so a later run can take it up again.
    QCOMPARE(::flock(kept.handle(), LOCK_EX | LOCK_NB), 0);
    QFile older(target);
    QVERIFY(older.open(QIODevice::ReadOnly));
    QCOMPARE(older.readAll(), QByteArray("the user's older copy"));
    // Hidden files are listed too, so a temporary file left behind under any name fails the test.
    // The list comes sorted by name, hence the order expected.
    QCOMPARE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             (QStringList{QStringLiteral("file.bin"), QStringLiteral("file.bin.part")}));
}

void ApplicationTest::nextStartResumesTheDownload_data()
{
    QTest::addColumn<int>("signal"); // 0: the user quits with Resume Later

    QTest::newRow("SIGKILL") << int(SIGKILL);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    // No signal is sent for 0; the child gets an extra argument instead and ends by itself.
    QTest::newRow("Resume Later") << 0;
}

void ApplicationTest::nextStartResumesTheDownload()
{
    QFETCH(int, signal);

    constexpr qint64 kSize = 2 * 1024 * 1024;
    constexpr qint64 kCut = 600 * 1024;
    QByteArray body(kSize, Qt::Uninitialized);
    // Multiplying by 7 alone would repeat every 256 bytes; adding i / 4096 shifts the pattern by
    // one in each 4 KiB block. Byte 0 is 0 and byte 4096 is 1, so data resumed at a wrong block
    // changes the hash.
    for (qint64 i = 0; i < kSize; ++i)
        body[i] = char((i * 7 + i / 4096) & 0xff);
    TestHttpServer server;
    QVERIFY(server.listen());
    TestHttpServer::Response whole = TestHttpServer::file(body);
    whole.addHeader("ETag", "\"v1\"");
    whole.honourRange = true;
    // Copied after the tag and the range support are set, so both answers describe the same file
    // and differ only in where they stop.
    TestHttpServer::Response stalled = whole;
    stalled.ending = TestHttpServer::Response::Ending::Stall;
    stalled.cutAt = kCut;
    // The first run's request gets the stalled answer, the second run's the whole one.
    server.routeSequence("/file.bin", {stalled, whole});
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString target = folder.filePath(QStringLiteral("file.bin"));
    const QString part = target + QStringLiteral(".part");

    // Both runs keep their records in a state folder of their own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), folder.filePath(QStringLiteral("state")));
    QProcess first;
    first.setProcessEnvironment(environment);
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{server.url("/file.bin").toString(), target};
    if (signal == 0)
        arguments.append(QStringLiteral("resume-later"));
    first.start(QStringLiteral(ORVEK_DOWNLOAD_CHILD), arguments);
    QVERIFY2(first.waitForStarted(), qPrintable(first.errorString()));
    if (signal != 0) {
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(part).size(), kCut, 15000);
        ::kill(static_cast<pid_t>(first.processId()), signal);
    }
    QTRY_COMPARE_WITH_TIMEOUT(first.state(), QProcess::NotRunning, 15000);
    QVERIFY(QFileInfo(part).size() > 0);
    // In the Resume Later row nothing waits for the full cut, so the length may be smaller than
    // kCut. The checks below therefore count from this measured value.
    const qint64 kept = QFileInfo(part).size();
    // However the first run ended, its record is on disk for the next start.
    const auto stateFiles = [&folder] {
        return QDir(folder.filePath(QStringLiteral("state/Orvek File Searcher")))
            .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    const QStringList recorded = stateFiles();
    QCOMPARE(recorded.size(), 1);
    QVERIFY2(recorded.first().endsWith(QStringLiteral(".record")), qPrintable(recorded.first()));

    QProcess second;
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Neither address nor target is passed: the second run can learn them only from the record the
    // first one left.
    second.start(QStringLiteral(ORVEK_DOWNLOAD_CHILD), {QStringLiteral("--resume-kept")});
    QVERIFY2(second.waitForStarted(), qPrintable(second.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 30000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    // Resumed from every byte the first run wrote: the server sent the rest
    // and nothing of what the .part already had.
    QCOMPARE(server.requestCount("/file.bin"), 2);
    // The leading line break ties the match to the start of a header, and the closing hyphen ends
    // the number. With 614,400 bytes kept, the second request must hold "Range: bytes=614400-".
    QVERIFY2(server.requestHeads("/file.bin").value(1).contains("\r\nRange: bytes=" + QByteArray::number(kept) + '-'),
             server.requestHeads("/file.bin").value(1).constData());
    // Summed over both answers. With 614,400 bytes kept, that is 614,400 + 1,482,752 = 2,097,152,
    // the size of the file; a download begun again from zero would give more.
    QCOMPARE(server.bodyBytesSent("/file.bin"), kCut + (kSize - kept));
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(QCryptographicHash::hash(saved.readAll(), QCryptographicHash::Sha256),
             QCryptographicHash::hash(body, QCryptographicHash::Sha256));
    QVERIFY(!QFile::exists(part));
    // Nothing is left to offer at the start after.
    QCOMPARE(stateFiles(), QStringList());
}

// Written out instead of using a Qt Test macro because the tests need the program's own
// Application class, and the display name that the failure tests expect as the title.
int main(int argc, char** argv)
{
    Application app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Application Test"));
    ApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
