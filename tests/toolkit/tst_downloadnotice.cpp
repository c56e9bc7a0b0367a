// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/toolkit/ShowInFolderFixture.h"

// The desktop notice of a download that ended out of sight, with its own
// Open and Show in Folder.
class DownloadNoticeTest final : public QObject, private showInFolderFixture::ShowInFolderFixture
{
    Q_OBJECT

public:
    // How the download of a row ends.
    enum class End {
        // The held answer is released and the rest of the file arrives.
        Completes,
        // The first answer stalls until the transfer times out, and the retries are dropped until
        // the window offers Retry.
        GivesUp,
        KeptForLater, // the program quits, keeping it for the next start
    };
    // Lets Qt Test print the name of a value when a comparison fails.
    Q_ENUM(End)

private Q_SLOTS:
    void initTestCase() { setUp(); }
    void cleanupTestCase() { tearDown(); }
    // Runs before every row, so opener calls recorded by one row are not counted in the next.
    void init() { resetOpener(); }

    // First, before anything here has reached the bus.
    void reachesTheBusOnlyToTellOfAnEnd();
    void noticeSpeaksToTheServer_data();
    void noticeSpeaksToTheServer();
    void noServerIsNoFault();
    void downloadEndOutOfSightIsNoticed_data();
    void downloadEndOutOfSightIsNoticed();
    void noticeActionsOpenTheFile_data();
    void noticeActionsOpenTheFile();
};

using namespace showInFolderFixture;

// Counts the connections on a private bus around two downloads. One ends while its window is
// active and must add none; the other ends while another window is active and must add exactly
// one. It depends on running first, because a connection opened by an earlier test would spoil the
// starting count.
void DownloadNoticeTest::reachesTheBusOnlyToTellOfAnEnd()
{
    if (m_address.isEmpty())
        QSKIP("dbus-daemon is not installed");
    // Who is on the bus, as a connection of the test's own sees it.
    QDBusConnection observer = QDBusConnection::connectToBus(m_address, QStringLiteral("observer"));
    QVERIFY(observer.isConnected());
    // Each connection has one unique name beginning with a colon, such as ":1.0", while well-known
    // names do not. Filtering on the colon therefore counts connections, not services.
    const auto connections = [&observer] {
        const QDBusMessage reply = observer.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames")));
        const QStringList names = reply.arguments().value(0).toStringList();
        return names.filter(QRegularExpression(QStringLiteral("^:"))).size();
    };
    const qsizetype before = connections();
    QCOMPARE(before, 1); // the observer alone

    setUpRig();
    // Held part-way until the test has put the windows where it wants them.
    TestHttpServer::Response held = TestHttpServer::file(QByteArray(100, 'x'));
    held.ending = TestHttpServer::Response::Ending::Stall;
    // 10 of the 100 bytes go out and the rest waits for release(), so the test decides when the
    // download ends.
    held.cutAt = 10;
    m_server->route("/a.bin", held);
    m_server->route("/b.bin", held);
    startSaving("/a.bin", m_dir->filePath(QStringLiteral("a.bin")));
    auto* window = m_browser->findChild<DownloadProgressWindow*>(QStringLiteral("DownloadProgressWindow"));
    QVERIFY(window);
    window->activateWindow();
    // Activation is asynchronous, and the file must not end before the window really is the active
    // one.
    QTRY_VERIFY(window->isActiveWindow());
    QTRY_COMPARE_WITH_TIMEOUT(m_server->bodyBytesSent("/a.bin"), qint64(10), kWaitMs);
    m_server->release("/a.bin");
    QCOMPARE(waitForResult().status, DownloadResult::Status::Completed);
    // The result is already in, and telling of an end in sight must not have opened a connection.
    QCOMPARE(connections(), before);

    startSaving("/b.bin", m_dir->filePath(QStringLiteral("b.bin")));
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    // The progress window is still open here but no longer active, which is what counts as out of
    // sight.
    QTRY_VERIFY(elsewhere.isActiveWindow());
    QTRY_COMPARE_WITH_TIMEOUT(m_server->bodyBytesSent("/b.bin"), qint64(10), kWaitMs);
    m_server->release("/b.bin");
    QCOMPARE(waitForResult(2).status, DownloadResult::Status::Completed);
    // Retried, because the connection may be made only after the result is reported. One more than
    // before means a single connection by the program.
    QTRY_COMPARE(connections(), before + 1);
    tearDownRig();
    // The connection is held by name in Qt's own table, so it stays open until it is closed by
    // that name.
    QDBusConnection::disconnectFromBus(QStringLiteral("observer"));
}


void DownloadNoticeTest::noticeSpeaksToTheServer_data()
{
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("actions");

    // Actions travel as one flat list of alternating identifiers and labels, so two actions make
    // four entries.
    const QStringList both{QStringLiteral("open"), QStringLiteral("Open"), QStringLiteral("show-in-folder"),
                           QStringLiteral("Show in Folder")};
    QTest::newRow("actions, plain body") << QStringList{QStringLiteral("actions"), QStringLiteral("body")}
                                         << "Signed by A <a@b.example> & C" << both;
    // Only a server that announces body-markup gets the escaped form; with the same text, a plain
    // server would show "&lt;" literally.
    QTest::newRow("markup in the body is escaped")
        << QStringList{QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")}
        << "Signed by A &lt;a@b.example&gt; &amp; C" << both;
    // Without the actions capability the list must arrive empty, although the caller passes two
    // actions.
    QTest::newRow("no actions: none offered")
        << QStringList{QStringLiteral("body")} << "Signed by A <a@b.example> & C" << QStringList();
}

// Sends the same notice to servers with differing capabilities and checks what arrives. The row's
// body and actions are the expected form on the bus, not the input, which is fixed below.
void DownloadNoticeTest::noticeSpeaksToTheServer()
{
    QFETCH(QStringList, capabilities);
    QFETCH(QString, body);
    QFETCH(QStringList, actions);
    if (m_address.isEmpty())
        QSKIP("dbus-daemon is not installed");

    // The server has to own its name before the notice is sent, as a notice without a server is
    // dropped.
    NotificationServerOnBus bus(m_address, capabilities);
    QVERIFY(bus.registered());
    DesktopNotifier notifier;
    notifier.notify(QStringLiteral("Downloaded a.zip"), QStringLiteral("Signed by A <a@b.example> & C"),
                    QStringLiteral("transfer.complete"),
                    {{QStringLiteral("open"), QStringLiteral("Open"), [] {}},
                     {QStringLiteral("show-in-folder"), QStringLiteral("Show in Folder"), [] {}}});
    QTRY_COMPARE(bus.server().notices().size(), 1);
    const FakeNotificationServer::Notice notice = bus.server().notices().first();
    QCOMPARE(notice.application, QGuiApplication::applicationDisplayName());
    QCOMPARE(notice.summary, QStringLiteral("Downloaded a.zip"));
    QCOMPARE(notice.body, body);
    QCOMPARE(notice.actions, actions);
    QCOMPARE(notice.category, QStringLiteral("transfer.complete"));
}

// A notice sent with no server on the bus must be lost quietly, and must not spoil the notifier
// for later notices.
void DownloadNoticeTest::noServerIsNoFault()
{
    if (m_address.isEmpty())
        QSKIP("dbus-daemon is not installed");
    DesktopNotifier notifier;
    notifier.notify(QStringLiteral("first"), QString(), QStringLiteral("transfer.complete"));
    waitForTheBus();
    // Gives the failed call time to come back before a server appears; otherwise the first notice
    // might still reach it.
    QTest::qWait(50);

    // A server that comes later hears the next notice, and only that one:
    // the first is not held back for it.
    NotificationServerOnBus bus(m_address, {QStringLiteral("body")});
    QVERIFY(bus.registered());
    notifier.notify(QStringLiteral("second"), QString(), QStringLiteral("transfer.complete"));
    // Exactly one notice, the second; a queued first one would raise the count or take its place.
    QTRY_COMPARE(bus.server().notices().size(), 1);
    QCOMPARE(bus.server().notices().first().summary, QStringLiteral("second"));
}

// An empty summary marks a row that expects no notice. The rows vary how the download ends,
// whether its window is active, and whether a server is on the bus.
void DownloadNoticeTest::downloadEndOutOfSightIsNoticed_data()
{
    QTest::addColumn<End>("end");
    QTest::addColumn<bool>("inSight");
    QTest::addColumn<bool>("serverThere");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("category");

    const QStringList both{QStringLiteral("open"), QStringLiteral("Open"), QStringLiteral("show-in-folder"),
                           QStringLiteral("Show in Folder")};
    const QString unverified = QStringLiteral("Not verified: no signature is known for files from this address.");
    QTest::newRow("completed out of sight")
        << End::Completes << false << true << "Downloaded a.bin" << unverified << both << "transfer.complete";
    QTest::newRow("completed in sight: no notice") << End::Completes << true << true << ""
                                                   << "" << QStringList() << "";
    // The body is left empty because the expected text is known only at run time: it is the reason
    // shown in the progress window.
    QTest::newRow("gave up out of sight") << End::GivesUp << false << true << "Download failed: a.bin"
                                          << "" << QStringList() << "transfer.error";
    QTest::newRow("gave up in sight: no notice") << End::GivesUp << true << true << ""
                                                 << "" << QStringList() << "";
    QTest::newRow("no server: the receipt as ever") << End::Completes << false << false << ""
                                                    << "" << QStringList() << "";
    // Not downloaded, nor failed: there is nothing to open, and nothing wrong.
    QTest::newRow("kept for later out of sight: no notice") << End::KeptForLater << false << true << ""
                                                            << "" << QStringList() << "";
}

// Holds the download at byte 10, makes either the progress window or an unrelated one active, then
// lets the download end as the row says. Checks the notice, or its absence, and that no message
// window was used in its place.
void DownloadNoticeTest::downloadEndOutOfSightIsNoticed()
{
    QFETCH(End, end);
    QFETCH(bool, inSight);
    QFETCH(bool, serverThere);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    QFETCH(QStringList, actions);
    QFETCH(QString, category);
    if (m_address.isEmpty())
        QSKIP("dbus-daemon is not installed");

    // Stays empty in the row without a server, so that nothing on the bus answers for
    // notifications.
    std::optional<NotificationServerOnBus> bus;
    if (serverThere) {
        bus.emplace(m_address, QStringList{QStringLiteral("actions"), QStringLiteral("body")});
        QVERIFY(bus->registered());
    }
    setUpRig();
    // The first answer holds back the end of the file until the test has
    // put the window where the row wants it; after that, a download that
    // gives up breaks off there and every retry is dropped.
    TestHttpServer::Response first = TestHttpServer::file(QByteArray(100, 'x'));
    first.ending = TestHttpServer::Response::Ending::Stall;
    first.cutAt = 10;
    TestHttpServer::Response dropped = first;
    dropped.ending = TestHttpServer::Response::Ending::Drop;
    dropped.cutAt = 0;
    m_server->routeSequence("/a.bin", {first, dropped});
    if (end == End::GivesUp)
        m_browser->setTransferTimeout(std::chrono::milliseconds(1500));
    QWidget elsewhere;
    elsewhere.setWindowTitle(QStringLiteral("elsewhere"));
    const QString target = m_dir->filePath(QStringLiteral("a.bin"));
    startSaving("/a.bin", target);
    auto* window = m_browser->findChild<DownloadProgressWindow*>(QStringLiteral("DownloadProgressWindow"));
    QVERIFY(window);
    // The progress window exists in both cases; only which window is active decides between in
    // sight and out of sight.
    QWidget* active = inSight ? static_cast<QWidget*>(window) : &elsewhere;
    active->show();
    active->activateWindow();
    QTRY_VERIFY(active->isActiveWindow());
    // Makes sure the request is being answered before the ending is set off, so that every ending
    // happens in the middle of a transfer.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->bodyBytesSent("/a.bin"), qint64(10), kWaitMs);

    QString reason;
    if (end == End::Completes) {
        m_server->release("/a.bin");
        QCOMPARE(waitForResult().status, DownloadResult::Status::Completed);
    } else if (end == End::KeptForLater) {
        m_browser->keepAllDownloads();
        QCOMPARE(waitForResult().status, DownloadResult::Status::Kept);
    } else {
        auto* status = window->findChild<QLabel*>(QStringLiteral("statusLabel"));
        auto* retry = window->findChild<QPushButton*>(QStringLiteral("retryButton"));
        // A download that gives up waits in its window for the user, so the visible Retry button
        // is the sign to look for here, not a result.
        QTRY_VERIFY_WITH_TIMEOUT(retry->isVisible(), kWaitMs);
        // Read from the window so that the notice can be held to the very same words.
        reason = status->text();
        QVERIFY(!reason.isEmpty());
    }
    if (summary.isEmpty()) {
        // Lets pending bus traffic settle first, so that a late call would be seen by the check
        // that follows.
        waitForTheBus();
        if (bus)
            QCOMPARE(bus->server().capabilityQuestions(), 0);
    } else {
        // Dereferencing bus is valid because each row with a summary also has a server.
        QTRY_COMPARE(bus->server().notices().size(), 1);
        const FakeNotificationServer::Notice notice = bus->server().notices().first();
        QCOMPARE(notice.summary, summary);
        // A finished download carries the row's text about verification, a failed one the reason
        // taken from its window.
        QCOMPARE(notice.body, end == End::Completes ? body : reason);
        QCOMPARE(notice.actions, actions);
        QCOMPARE(notice.category, category);
    }
    QCOMPARE(m_presenter->messages().size(), 0);
    // The window turns into a receipt whether or not a notice was sent, and also when no server
    // was there to take one.
    if (end == End::Completes) {
        QVERIFY(window->findChild<QPushButton*>(QStringLiteral("openButton"))->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Downloaded a.bin"));
    }
    tearDownRig();
}

// In the "opened" column an empty string and a null one differ: "" stands for the scratch folder
// itself, while QString() says that nothing is opened.
void DownloadNoticeTest::noticeActionsOpenTheFile_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("receiptOpen");
    QTest::addColumn<QString>("opened"); // beneath the scratch folder
    QTest::addColumn<QString>("told");   // the start of the message, if any

    QTest::newRow("Open opens the file") << "open"
                                         << "0" << true << "/a b.bin"
                                         << "";
    QTest::newRow("Show in Folder opens the folder") << "show-in-folder"
                                                     << "0" << true << ""
                                                     << "";
    // The notice outlives the progress window, so its actions must not depend on that window still
    // existing.
    QTest::newRow("Open after the receipt closed") << "open"
                                                   << "0" << false << "/a b.bin"
                                                   << "";
    QTest::newRow("Open fails: the user is told") << "open"
                                                  << "3" << true << "/a b.bin"
                                                  << "\"a b.bin\" could not be opened: xdg-open gave up: \"no method\"";
    QTest::newRow("Open fails with the receipt closed: still told")
        << "open"
        << "3" << false << "/a b.bin"
        << "\"a b.bin\" could not be opened: xdg-open gave up: \"no method\"";
    // An identifier the program never sent must be ignored, with no opener call and no message.
    QTest::newRow("an action the notice did not offer") << "delete"
                                                        << "0" << true << QString() << "";
}

// Completes a download out of sight, plays the server reporting a chosen action, and checks which
// path went to the opener and what the user was told. Then it closes the notice and repeats the
// action, which must do nothing.
void DownloadNoticeTest::noticeActionsOpenTheFile()
{
    QFETCH(QString, action);
    QFETCH(QString, status);
    QFETCH(bool, receiptOpen);
    QFETCH(QString, opened);
    QFETCH(QString, told);
    if (m_address.isEmpty())
        QSKIP("dbus-daemon is not installed");

    NotificationServerOnBus bus(m_address, {QStringLiteral("actions"), QStringLiteral("body")});
    QVERIFY(bus.registered());
    setUpRig();
    TestHttpServer::Response held = TestHttpServer::file(QByteArray(100, 'x'));
    held.ending = TestHttpServer::Response::Ending::Stall;
    held.cutAt = 10;
    // The space is percent-encoded in the address but plain in the file name, so the opener must
    // receive the decoded path.
    m_server->route("/a%20b.bin", held);
    QWidget elsewhere;
    const QString target = m_dir->filePath(QStringLiteral("a b.bin"));
    startSaving("/a%20b.bin", target);
    // Another window has to be active before the file ends, or no notice would be sent and there
    // would be no action to invoke.
    elsewhere.show();
    elsewhere.activateWindow();
    QTRY_VERIFY(elsewhere.isActiveWindow());
    QTRY_COMPARE_WITH_TIMEOUT(m_server->bodyBytesSent("/a%20b.bin"), qint64(10), kWaitMs);
    m_server->release("/a%20b.bin");
    QCOMPARE(waitForResult().status, DownloadResult::Status::Completed);
    QTRY_COMPARE(bus.server().notices().size(), 1);
    if (!receiptOpen) {
        auto* window = m_browser->findChild<DownloadProgressWindow*>(QStringLiteral("DownloadProgressWindow"));
        QVERIFY(window);
        window->close();
        // Waits until the window object is gone, not just hidden, so that the action really runs
        // without it.
        QTRY_VERIFY(!m_browser->findChild<DownloadProgressWindow*>(QStringLiteral("DownloadProgressWindow")));
    }

    // Set before the action is invoked, as the opener's answer has to be in place when it runs.
    setOpener(status, QStringLiteral("no method"));
    bus.invoke(FakeNotificationServer::idOf(0), action);
    // With a scratch folder /tmp/t, "/a b.bin" gives "/tmp/t/a b.bin" and "" gives "/tmp/t"; a
    // null string stays empty and selects the branch that expects no call.
    const QString expected = opened.isNull() ? QString() : QDir::cleanPath(m_dir->path() + opened);
    if (expected.isEmpty()) {
        waitForTheBus();
        // Absence cannot be waited for, so a fixed pause gives a mistaken call time to show up.
        QTest::qWait(200);
        QCOMPARE(openerCalls(), QStringList());
    } else {
        // Compares the whole list, so a second call fails as well as a wrong path.
        QTRY_COMPARE(openerCalls(), QStringList{expected});
    }
    if (told.isEmpty()) {
        QTest::qWait(100);
        QCOMPARE(m_presenter->messages().size(), 0);
    } else {
        QTRY_COMPARE(m_presenter->messages().size(), 1);
        QVERIFY2(m_presenter->messages().first().text.startsWith(told),
                 qPrintable(m_presenter->messages().first().text));
        // The message closes with the full path, so the user can find the file even though it
        // would not open.
        QVERIFY(m_presenter->messages().first().text.endsWith(QStringLiteral("The file is %1.").arg(target)));
    }

    // Once the notice is gone, its actions are too.
    bus.close(FakeNotificationServer::idOf(0));
    waitForTheBus();
    // A snapshot rather than an empty list, because the first action has usually left one call
    // already.
    const QStringList before = openerCalls();
    // The same identifier and action as before; only the closing in between may make the
    // difference.
    bus.invoke(FakeNotificationServer::idOf(0), action);
    QTest::qWait(300);
    QCOMPARE(openerCalls(), before);
    tearDownRig();
}

QTEST_MAIN(DownloadNoticeTest)
#include "tst_downloadnotice.moc"
