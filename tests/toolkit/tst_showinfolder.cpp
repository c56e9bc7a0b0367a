// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/toolkit/ShowInFolderFixture.h"

// Show in Folder and Open: the file manager over the session bus, then the
// desktop's opener, then a message.
class ShowInFolderTest final : public QObject, private showInFolderFixture::ShowInFolderFixture
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these by slot name, so they pass its calls on to the fixture: setUp() and
    // tearDown() once for the run, resetOpener() before each row.
    void initTestCase() { setUp(); }
    void cleanupTestCase() { tearDown(); }
    void init() { resetOpener(); }

    void triesEachWayInTurn_data();
    void triesEachWayInTurn();
    void asksTheFileManagerOnTheSessionBus();
    void hearsTheOpener_data();
    void hearsTheOpener();
    void receiptButtonsTellTheOpenersFailure_data();
    void receiptButtonsTellTheOpenersFailure();
};

using namespace showInFolderFixture;

void ShowInFolderTest::triesEachWayInTurn_data()
{
    QTest::addColumn<bool>("fileManagerAnswers");
    // Enum values travel as int and are cast back in the test.
    QTest::addColumn<int>("openerResult");
    QTest::addColumn<QStringList>("tried");
    QTest::addColumn<QString>("told");

    using Result = downloadText::OpenerOutcome::Result;
    // The ways tried are noted as a verb and a fully encoded URL, so the space in "a b.zip" is
    // expected as %20.
    const QString file = QStringLiteral("select file:///d/a%20b.zip");
    const QString folder = QStringLiteral("open file:///d");
    // The opener would succeed here too, but is not to be asked: the expected list ends with the
    // file manager.
    QTest::newRow("the file manager selects the file") << true << int(Result::Opened) << QStringList{file} << QString();
    QTest::newRow("no file manager: the folder opens")
        << false << int(Result::Opened) << QStringList{file, folder} << QString();
    // From here on both ways fail, and the message must give the reason the opener reported and
    // say where the file is.
    QTest::newRow("neither: the user is told")
        << false << int(Result::NotInstalled) << QStringList{file, folder}
        << QStringLiteral("The folder of \"a b.zip\" could not be shown: no file manager answered, and nothing on this "
                          "system opens folders (xdg-open, from the xdg-utils package, would).\n\nThe file is in /d.");
    QTest::newRow("the opener gave up: the user is told what it said")
        << false << int(Result::Failed) << QStringList{file, folder}
        << QStringLiteral("The folder of \"a b.zip\" could not be shown: no file manager answered, and xdg-open gave "
                          "up: \"xdg-open: no method available for opening '/d'\".\n\nThe file is in /d.");
}

void ShowInFolderTest::triesEachWayInTurn()
{
    QFETCH(bool, fileManagerAnswers);
    QFETCH(int, openerResult);
    QFETCH(QStringList, tried);
    QFETCH(QString, told);

    RecordingPresenter presenter;
    // The presenter is installed before the click, as a real message box would wait for somebody
    // to close it.
    MessagePresenter::install(&presenter);
    DownloadRequest request;
    request.url = QUrl(QStringLiteral("https://files.example/a%20b.zip"));
    request.fileName = QStringLiteral("a b.zip");
    request.size = 10;
    DownloadProgressWindow window(request, QStringLiteral("/d/a b.zip"));
    QStringList calls;
    // Each way answers later, from the event loop, as the desktop's do.
    window.setShowInFolder(ShowInFolder(
        [&](const QUrl& file, const ShowInFolder::FileManagerAnswer& answer) {
            // Without FullyEncoded, toString() would show the space decoded and the text would not
            // match the row.
            calls.append(QStringLiteral("select ") + file.toString(QUrl::FullyEncoded));
            // The answer is captured by value: it came in as a reference, and the timer fires
            // after this function has returned.
            QTimer::singleShot(0, [answer, fileManagerAnswers] { answer(fileManagerAnswers); });
        },
        [&](const QUrl& folder, const ShowInFolder::OpenerAnswer& answer) {
            calls.append(QStringLiteral("open ") + folder.toString(QUrl::FullyEncoded));
            downloadText::OpenerOutcome outcome;
            // The status and the words below are filled in for each result, also where they mean
            // nothing. The "neither" row thus shows that they stay out of the message when the
            // opener is not installed.
            outcome.result = downloadText::OpenerOutcome::Result(openerResult);
            outcome.exitStatus = 3;
            outcome.said = QStringLiteral("xdg-open: no method available for opening '/d'");
            QTimer::singleShot(0, [answer, outcome] { answer(outcome); });
        }));
    window.show();
    DownloadResult result;
    result.status = DownloadResult::Status::Completed;
    result.targetPath = QStringLiteral("/d/a b.zip");
    result.size = 10;
    // The button belongs to the finished download's receipt, so the receipt is shown before the
    // click.
    window.showReceipt(result);

    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("showInFolderButton")), Qt::LeftButton);
    // Polling is needed because the folder is opened only after the file manager's "no" arrives
    // through the event loop. For the second row the list grows from the file alone to file and
    // folder.
    QTRY_COMPARE(calls, tried);
    if (told.isEmpty()) {
        // That no message comes cannot be polled for, so the event loop gets a short while in
        // which one could still appear.
        QTest::qWait(20);
        MessagePresenter::install(nullptr);
        QCOMPARE(presenter.messages().size(), 0);
        return;
    }
    QTRY_COMPARE(presenter.messages().size(), 1);
    // Taken out before the checks below, since a failed one returns at once and the presenter is
    // local to this function.
    MessagePresenter::install(nullptr);
    const RecordingPresenter::Message message = presenter.messages().first();
    QCOMPARE(message.title, QStringLiteral("Show in Folder"));
    QCOMPARE(message.style, MsgBoxStyle::Critical);
    // The message has to belong to the download's window, so that it appears over it.
    QCOMPARE(message.parent, &window);
    QCOMPARE(message.text, told);
}

void ShowInFolderTest::asksTheFileManagerOnTheSessionBus()
{
    if (m_address.isEmpty())
        QSKIP("dbus-daemon is not installed");
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/d/a b.zip"));
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    // One list gathers the answers of the three calls. Comparing it whole each time also shows
    // that no earlier call answered again.
    QList<bool> answers;
    const auto answer = [&answers](bool shown) { answers.append(shown); };
    // Nobody owns the name yet: the call fails, at once.
    ShowInFolder::askFileManager(file, answer);
    QTRY_COMPARE(answers, QList<bool>{false});

    QThread thread;
    // The object has no parent, which moveToThread() requires. Its slots then run in the other
    // thread, apart from the one that asks.
    auto manager = std::make_unique<FakeFileManager>();
    manager->moveToThread(&thread);
    thread.start();
    // A second connection to the same bus under its own name, so that the file manager is a
    // separate peer from the session bus connection the call goes out on.
    QDBusConnection connection = QDBusConnection::connectToBus(m_address, QStringLiteral("file-manager"));
    QVERIFY(connection.isConnected());
    // The object is registered before the service name: whoever sees the name may call at once and
    // must find the object there.
    QVERIFY(connection.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), manager.get(),
                                      QDBusConnection::ExportScriptableSlots));
    QVERIFY(connection.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    ShowInFolder::askFileManager(file, answer);
    QTRY_COMPARE(answers, (QList<bool>{false, true}));
    // One call, with the URL still encoded and an empty startup id.
    QCOMPARE(manager->calls(), QStringList{QStringLiteral("file:///d/a%20b.zip startup id \"\"")});

    // The name has to be given up, because the silent file manager below registers the same one.
    connection.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    connection.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
    // The thread must have ended before this function does: destroying a running QThread aborts
    // the program.
    thread.quit();
    thread.wait();

    // One that hangs holds nothing up meanwhile: the call returns at once,
    // and the answer is "no" once the file manager's time is up.
    SilentFileManager silent;
    connection = QDBusConnection::connectToBus(m_address, QStringLiteral("silent-file-manager"));
    QVERIFY(connection.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &silent,
                                      QDBusConnection::ExportScriptableSlots));
    QVERIFY(connection.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    QElapsedTimer clock;
    clock.start();
    ShowInFolder::askFileManager(file, answer);
    // Measured right after the call returns, before the event loop runs again: a call that waited
    // for its reply would use up the file manager's time here.
    QCOMPARE_LT(clock.elapsed(), 1000);
    // The request did arrive, so the "no" that follows comes from the time limit and not from a
    // failed delivery.
    QTRY_COMPARE(silent.calls(), 1);
    // The wait is the limit itself plus 5 s of slack for a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(answers, (QList<bool>{false, true, false}),
                              int(ShowInFolder::kFileManagerTimeout.count()) + 5000);
    // The silent object is a local, so it is taken off the bus before it is destroyed.
    connection.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    connection.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("silent-file-manager"));
}

void ShowInFolderTest::hearsTheOpener_data()
{
    // A string, because the opener can be told to "crash" as well as to exit with a number.
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("says");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QString>("said");

    using Result = downloadText::OpenerOutcome::Result;
    QTest::newRow("it opens") << "0"
                              << "" << 0 << true << int(Result::Opened) << 0 << "";
    // The opener writes two lines and just the one beginning with "xdg-open:" is expected back:
    // the warning before it is dropped.
    QTest::newRow("no method available") << "3"
                                         << "warning: ignored\nxdg-open: no method available for opening '/d/a b.zip'"
                                         << 0 << true << int(Result::Failed) << 3
                                         << "xdg-open: no method available for opening '/d/a b.zip'";
    // Silence is allowed: the failure is still reported, with its status and no words.
    QTest::newRow("it gives up without a word") << "4"
                                                << "" << 0 << true << int(Result::Failed) << 4 << "";
    // A crash has no exit status of its own, so 0 is expected, and the words are QProcess's
    // description of the error.
    QTest::newRow("it crashes") << "crash"
                                << "" << 0 << true << int(Result::NotRun) << 0 << "Process crashed";
    QTest::newRow("it is not installed") << "0"
                                         << "" << 0 << false << int(Result::NotInstalled) << 0 << "";
    // As generic desktops' openers do: the program runs in its foreground.
    QTest::newRow("it runs the program past the verdict time") << "5"
                                                               << "" << 3 << true << int(Result::Opened) << 0 << "";
}

void ShowInFolderTest::hearsTheOpener()
{
    QFETCH(QString, status);
    QFETCH(QString, says);
    QFETCH(int, seconds);
    QFETCH(bool, installed);
    QFETCH(int, result);
    QFETCH(int, exitStatus);
    QFETCH(QString, said);

    setOpener(status, says, seconds);
    // PATH is pointed at a directory with no opener in it, so looking the program up fails as on a
    // system without one.
    if (!installed)
        qputenv("PATH", m_opener.filePath(QStringLiteral("empty")).toLocal8Bit());
    QList<downloadText::OpenerOutcome> outcomes;
    QElapsedTimer clock;
    clock.start();
    // The verdict time is cut to 1 s. An opener still running by then counts as having opened the
    // file.
    ShowInFolder::openWithDesktop(
        QUrl::fromLocalFile(QStringLiteral("/d/a b.zip")),
        [&outcomes](const downloadText::OpenerOutcome& outcome) { outcomes.append(outcome); },
        std::chrono::milliseconds(1000));
    QVERIFY(outcomes.isEmpty()); // never from inside the call
    QTRY_COMPARE(outcomes.size(), 1);
    QCOMPARE(int(outcomes.first().result), result);
    QCOMPARE(outcomes.first().exitStatus, exitStatus);
    QCOMPARE(outcomes.first().said, said);
    // In the slow row the opener runs for 3 s and then exits with 5. Hearing "opened" in under
    // 3000 ms, with status 0, shows that the verdict time decided and the later exit did not.
    if (seconds > 0)
        QCOMPARE_LT(clock.elapsed(), qint64(seconds) * 1000);
    // The opener is given a plain local path, with the space as it is, where the file manager gets
    // an encoded URL. One entry means it was started once.
    QCOMPARE(openerCalls(), installed ? QStringList{QStringLiteral("/d/a b.zip")} : QStringList());
    // Heard once: a verdict time that runs out after the end says nothing more.
    QTest::qWait(1100);
    QCOMPARE(outcomes.size(), 1);
}

void ShowInFolderTest::receiptButtonsTellTheOpenersFailure_data()
{
    QTest::addColumn<QString>("button");
    // This is both the argument the opener should receive and the path put into its complaint: the
    // folder for Show in Folder, the file itself for Open.
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("told");

    QTest::newRow("Show in Folder") << "showInFolderButton"
                                    << "/d"
                                    << "Show in Folder"
                                    << "The folder of \"a b.zip\" could not be shown: no file manager answered, and "
                                       "xdg-open gave up: \"xdg-open: no method available for opening '/d'\".\n\n"
                                       "The file is in /d.";
    QTest::newRow("Open") << "openButton"
                          << "/d/a b.zip"
                          << "Open"
                          << "\"a b.zip\" could not be opened: xdg-open gave up: \"xdg-open: no method available "
                             "for opening '/d/a b.zip'\".\n\nThe file is /d/a b.zip.";
}

void ShowInFolderTest::receiptButtonsTellTheOpenersFailure()
{
    QFETCH(QString, button);
    QFETCH(QString, opened);
    QFETCH(QString, title);
    QFETCH(QString, told);
    // Show in Folder asks the session bus first, so the row needs the private bus, which has no
    // file manager on it.
    if (m_address.isEmpty())
        QSKIP("dbus-daemon is not installed");

    // The desktop's own ways, on a bus with no file manager, with an opener
    // that finds no way to open anything.
    setOpener(QStringLiteral("3"), QStringLiteral("xdg-open: no method available for opening '%1'").arg(opened));
    RecordingPresenter presenter;
    MessagePresenter::install(&presenter);
    DownloadRequest request;
    request.url = QUrl(QStringLiteral("https://files.example/a%20b.zip"));
    request.fileName = QStringLiteral("a b.zip");
    request.size = 10;
    // Unlike in triesEachWayInTurn(), no ways are set on this window, so the click goes through
    // its built-in ones: the real bus call and a real process.
    DownloadProgressWindow window(request, QStringLiteral("/d/a b.zip"));
    window.show();
    DownloadResult result;
    result.status = DownloadResult::Status::Completed;
    result.targetPath = QStringLiteral("/d/a b.zip");
    result.size = 10;
    window.showReceipt(result);
    auto* pressed = window.findChild<QPushButton*>(button);
    // Checks that the receipt offers this button, and stops the row before a null pointer is
    // clicked.
    QVERIFY(pressed && pressed->isVisible());

    QTest::mouseClick(pressed, Qt::LeftButton);
    // The message comes once the opener has exited, so it is polled for.
    QTRY_COMPARE(presenter.messages().size(), 1);
    MessagePresenter::install(nullptr);
    // A single entry: the opener was started once and with the right path.
    QCOMPARE(openerCalls(), QStringList{opened});
    const RecordingPresenter::Message message = presenter.messages().first();
    QCOMPARE(message.title, title);
    QCOMPARE(message.parent, &window);
    QCOMPARE(message.text, told);
}


// The windows and buttons are widgets, so this main creates a QApplication before the tests run.
QTEST_MAIN(ShowInFolderTest)
#include "tst_showinfolder.moc"
