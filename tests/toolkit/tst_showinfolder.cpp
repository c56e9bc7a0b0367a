// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/toolkit/DownloadRig.h"

#include "tests/support/RecordingPresenter.h"
#include "toolkit/DesktopNotifier.h"
#include "toolkit/DownloadProgressWindow.h"
#include "toolkit/ShowInFolder.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>
#include <mutex>
#include <optional>

namespace {

// A file manager on the test's own session bus, answering in a thread of its
// own while the caller waits for the answer.
class FakeFileManager final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList calls() const
    {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }

public Q_SLOTS:
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString& startupId)
    {
        const std::lock_guard lock(m_mutex);
        m_calls.append(uris.join(u' ') + QStringLiteral(" startup id \"%1\"").arg(startupId));
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_calls;
};

// A file manager that takes the call and never answers it, as one that
// hangs does.
class SilentFileManager final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    int calls() const { return int(m_held.size()); }

public Q_SLOTS:
    Q_SCRIPTABLE void ShowItems(const QStringList& /*uris*/, const QString& /*startupId*/)
    {
        setDelayedReply(true);
        m_held.append(message());
    }

private:
    QList<QDBusMessage> m_held;
};

// A notification server on the test's own session bus, answering in the
// test's thread: nothing the program does with it waits for an answer.
class FakeNotificationServer final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notice
    {
        QString application;
        QString summary;
        QString body;
        QStringList actions;
        QString category;
        QString desktopEntry;
    };

    explicit FakeNotificationServer(QStringList capabilities)
        : m_capabilities(std::move(capabilities))
    {
    }

    const QList<Notice>& notices() const { return m_notices; }
    int capabilityQuestions() const { return m_capabilityQuestions; }
    // The id the server gave the n-th notice (from 0).
    static uint idOf(int n) { return uint(41 + n); }

public Q_SLOTS:
    Q_SCRIPTABLE QStringList GetCapabilities()
    {
        ++m_capabilityQuestions;
        return m_capabilities;
    }

    Q_SCRIPTABLE uint Notify(const QString& application, uint /*replacesId*/, const QString& /*icon*/,
                             const QString& summary, const QString& body, const QStringList& actions,
                             const QVariantMap& hints, int /*timeout*/)
    {
        m_notices.append({application, summary, body, actions, hints.value(QStringLiteral("category")).toString(),
                          hints.value(QStringLiteral("desktop-entry")).toString()});
        return idOf(int(m_notices.size()) - 1);
    }

private:
    QStringList m_capabilities;
    QList<Notice> m_notices;
    int m_capabilityQuestions = 0;
};

const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");

// The fake server on a connection of its own, for as long as it lives.
class NotificationServerOnBus
{
public:
    NotificationServerOnBus(const QString& address, const QStringList& capabilities)
        : m_server(capabilities)
        , m_connection(QDBusConnection::connectToBus(address, QStringLiteral("notification-server")))
    {
        m_registered =
            m_connection.registerObject(kNotificationsPath, &m_server, QDBusConnection::ExportScriptableSlots)
            && m_connection.registerService(kNotifications);
    }

    ~NotificationServerOnBus()
    {
        m_connection.unregisterService(kNotifications);
        m_connection.unregisterObject(kNotificationsPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("notification-server"));
    }

    bool registered() const { return m_registered; }
    const FakeNotificationServer& server() const { return m_server; }

    // What a server sends when the user chooses one of a notice's actions,
    // or when the notice goes away.
    void invoke(uint id, const QString& key)
    {
        QDBusMessage signal =
            QDBusMessage::createSignal(kNotificationsPath, kNotifications, QStringLiteral("ActionInvoked"));
        signal << id << key;
        m_connection.send(signal);
    }
    void close(uint id)
    {
        QDBusMessage signal =
            QDBusMessage::createSignal(kNotificationsPath, kNotifications, QStringLiteral("NotificationClosed"));
        signal << id << uint(2);
        m_connection.send(signal);
    }

private:
    FakeNotificationServer m_server;
    QDBusConnection m_connection;
    bool m_registered = false;
};

// Returns once the bus has passed on every message this program sent
// before (it keeps one sender's messages in order), and the server here has
// had a moment to take them.
void waitForTheBus()
{
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"))));
    QTRY_VERIFY(watcher.isFinished());
    QTest::qWait(50);
}

} // namespace

// Show in Folder and Open: the file manager over the session bus, then the
// desktop's opener, then a message; and the desktop notice of a download
// that ended out of sight, with its own Open and Show in Folder.
class ShowInFolderTest final : public QObject, private DownloadRig
{
    Q_OBJECT

public:
    // How the download of a row ends.
    enum class End {
        Completes,
        GivesUp,
        KeptForLater, // the program quits, keeping it for the next start
    };
    Q_ENUM(End)

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    // First, before anything here has reached the bus.
    void reachesTheBusOnlyToTellOfAnEnd();
    void triesEachWayInTurn_data();
    void triesEachWayInTurn();
    void asksTheFileManagerOnTheSessionBus();
    void hearsTheOpener_data();
    void hearsTheOpener();
    void receiptButtonsTellTheOpenersFailure_data();
    void receiptButtonsTellTheOpenersFailure();
    void noticeSpeaksToTheServer_data();
    void noticeSpeaksToTheServer();
    void noServerIsNoFault();
    void downloadEndOutOfSightIsNoticed_data();
    void downloadEndOutOfSightIsNoticed();
    void noticeActionsOpenTheFile_data();
    void noticeActionsOpenTheFile();

private:
    // The stand-in opener: what it is started with, in order.
    QStringList openerCalls() const;
    // How the stand-in answers: status ("crash" to crash), its words on
    // standard error, seconds it runs before it ends.
    static void setOpener(const QString& status, const QString& says = QString(), int seconds = 0);

    QTemporaryDir m_bus;
    QProcess m_daemon;
    QString m_address;
    QTemporaryDir m_opener;
    QByteArray m_path;
};

void ShowInFolderTest::initTestCase()
{
    // An xdg-open of the test's own before the system's, which notes what
    // it was asked to open and answers as the test says.
    QVERIFY(m_opener.isValid());
    QVERIFY(QDir(m_opener.path()).mkpath(QStringLiteral("bin")));
    QVERIFY(QDir(m_opener.path()).mkpath(QStringLiteral("empty")));
    QFile opener(m_opener.filePath(QStringLiteral("bin/xdg-open")));
    QVERIFY(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\n"
                 "printf '%s\\n' \"$*\" >> \"$STAND_IN_OPENER_LOG\"\n"
                 "[ -z \"$STAND_IN_OPENER_SAYS\" ] || printf '%s\\n' \"$STAND_IN_OPENER_SAYS\" >&2\n"
                 "[ \"$STAND_IN_OPENER_STATUS\" != crash ] || kill -SEGV $$\n"
                 "[ \"$STAND_IN_OPENER_SECONDS\" = 0 ] || sleep \"$STAND_IN_OPENER_SECONDS\"\n"
                 "exit \"$STAND_IN_OPENER_STATUS\"\n");
    opener.close();
    QVERIFY(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_path = qgetenv("PATH");
    qputenv("PATH", m_opener.filePath(QStringLiteral("bin")).toLocal8Bit() + ':' + m_path);
    qputenv("STAND_IN_OPENER_LOG", m_opener.filePath(QStringLiteral("opened")).toLocal8Bit());

    // A session bus of the test's own, with no services to start, so the
    // desktop's file manager and notification server are never reached.
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        return;
    QVERIFY(m_bus.isValid());
    QFile config(m_bus.filePath(QStringLiteral("bus.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)"
                 + m_bus.path().toUtf8() + R"(</listen>
  <auth>EXTERNAL</auth>
  <servicedir>)" + m_bus.path().toUtf8()
                 + R"(</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    config.close();
    m_daemon.start(daemon, {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                            QStringLiteral("--config-file=") + config.fileName()});
    QVERIFY(m_daemon.waitForStarted());
    QTRY_VERIFY(m_daemon.canReadLine());
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    QVERIFY(!m_address.isEmpty());
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}

void ShowInFolderTest::cleanupTestCase()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }
}

void ShowInFolderTest::init()
{
    QFile::remove(m_opener.filePath(QStringLiteral("opened")));
    setOpener(QStringLiteral("0"));
    qputenv("PATH", m_opener.filePath(QStringLiteral("bin")).toLocal8Bit() + ':' + m_path);
}

QStringList ShowInFolderTest::openerCalls() const
{
    QFile log(m_opener.filePath(QStringLiteral("opened")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void ShowInFolderTest::setOpener(const QString& status, const QString& says, int seconds)
{
    qputenv("STAND_IN_OPENER_STATUS", status.toLocal8Bit());
    qputenv("STAND_IN_OPENER_SAYS", says.toLocal8Bit());
    qputenv("STAND_IN_OPENER_SECONDS", QByteArray::number(seconds));
}

void ShowInFolderTest::reachesTheBusOnlyToTellOfAnEnd()
{
    if (m_address.isEmpty())
        QSKIP("dbus-daemon is not installed");
    // Who is on the bus, as a connection of the test's own sees it.
    QDBusConnection observer = QDBusConnection::connectToBus(m_address, QStringLiteral("observer"));
    QVERIFY(observer.isConnected());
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
    held.cutAt = 10;
    m_server->route("/a.bin", held);
    m_server->route("/b.bin", held);
    startSaving("/a.bin", m_dir->filePath(QStringLiteral("a.bin")));
    auto* window = m_browser->findChild<DownloadProgressWindow*>(QStringLiteral("DownloadProgressWindow"));
    QVERIFY(window);
    window->activateWindow();
    QTRY_VERIFY(window->isActiveWindow());
    QTRY_COMPARE_WITH_TIMEOUT(m_server->bodyBytesSent("/a.bin"), qint64(10), kWaitMs);
    m_server->release("/a.bin");
    QCOMPARE(waitForResult().status, DownloadResult::Status::Completed);
    QCOMPARE(connections(), before);

    startSaving("/b.bin", m_dir->filePath(QStringLiteral("b.bin")));
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QTRY_VERIFY(elsewhere.isActiveWindow());
    QTRY_COMPARE_WITH_TIMEOUT(m_server->bodyBytesSent("/b.bin"), qint64(10), kWaitMs);
    m_server->release("/b.bin");
    QCOMPARE(waitForResult(2).status, DownloadResult::Status::Completed);
    QTRY_COMPARE(connections(), before + 1);
    tearDownRig();
    QDBusConnection::disconnectFromBus(QStringLiteral("observer"));
}

void ShowInFolderTest::triesEachWayInTurn_data()
{
    QTest::addColumn<bool>("fileManagerAnswers");
    QTest::addColumn<int>("openerResult");
    QTest::addColumn<QStringList>("tried");
    QTest::addColumn<QString>("told");

    using Result = downloadText::OpenerOutcome::Result;
    const QString file = QStringLiteral("select file:///d/a%20b.zip");
    const QString folder = QStringLiteral("open file:///d");
    QTest::newRow("the file manager selects the file") << true << int(Result::Opened) << QStringList{file} << QString();
    QTest::newRow("no file manager: the folder opens")
        << false << int(Result::Opened) << QStringList{file, folder} << QString();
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
            calls.append(QStringLiteral("select ") + file.toString(QUrl::FullyEncoded));
            QTimer::singleShot(0, [answer, fileManagerAnswers] { answer(fileManagerAnswers); });
        },
        [&](const QUrl& folder, const ShowInFolder::OpenerAnswer& answer) {
            calls.append(QStringLiteral("open ") + folder.toString(QUrl::FullyEncoded));
            downloadText::OpenerOutcome outcome;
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
    window.showReceipt(result);

    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("showInFolderButton")), Qt::LeftButton);
    QTRY_COMPARE(calls, tried);
    if (told.isEmpty()) {
        QTest::qWait(20);
        MessagePresenter::install(nullptr);
        QCOMPARE(presenter.messages().size(), 0);
        return;
    }
    QTRY_COMPARE(presenter.messages().size(), 1);
    MessagePresenter::install(nullptr);
    const RecordingPresenter::Message message = presenter.messages().first();
    QCOMPARE(message.title, QStringLiteral("Show in Folder"));
    QCOMPARE(message.style, MsgBoxStyle::Critical);
    QCOMPARE(message.parent, &window);
    QCOMPARE(message.text, told);
}

void ShowInFolderTest::asksTheFileManagerOnTheSessionBus()
{
    if (m_address.isEmpty())
        QSKIP("dbus-daemon is not installed");
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/d/a b.zip"));
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QList<bool> answers;
    const auto answer = [&answers](bool shown) { answers.append(shown); };
    // Nobody owns the name yet: the call fails, at once.
    ShowInFolder::askFileManager(file, answer);
    QTRY_COMPARE(answers, QList<bool>{false});

    QThread thread;
    auto manager = std::make_unique<FakeFileManager>();
    manager->moveToThread(&thread);
    thread.start();
    QDBusConnection connection = QDBusConnection::connectToBus(m_address, QStringLiteral("file-manager"));
    QVERIFY(connection.isConnected());
    QVERIFY(connection.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), manager.get(),
                                      QDBusConnection::ExportScriptableSlots));
    QVERIFY(connection.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    ShowInFolder::askFileManager(file, answer);
    QTRY_COMPARE(answers, (QList<bool>{false, true}));
    QCOMPARE(manager->calls(), QStringList{QStringLiteral("file:///d/a%20b.zip startup id \"\"")});

    connection.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    connection.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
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
    QCOMPARE_LT(clock.elapsed(), 1000);
    QTRY_COMPARE(silent.calls(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(answers, (QList<bool>{false, true, false}),
                              int(ShowInFolder::kFileManagerTimeout.count()) + 5000);
    connection.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    connection.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("silent-file-manager"));
}

void ShowInFolderTest::hearsTheOpener_data()
{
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
    QTest::newRow("no method available") << "3"
                                         << "warning: ignored\nxdg-open: no method available for opening '/d/a b.zip'"
                                         << 0 << true << int(Result::Failed) << 3
                                         << "xdg-open: no method available for opening '/d/a b.zip'";
    QTest::newRow("it gives up without a word") << "4"
                                                << "" << 0 << true << int(Result::Failed) << 4 << "";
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
    if (!installed)
        qputenv("PATH", m_opener.filePath(QStringLiteral("empty")).toLocal8Bit());
    QList<downloadText::OpenerOutcome> outcomes;
    QElapsedTimer clock;
    clock.start();
    ShowInFolder::openWithDesktop(
        QUrl::fromLocalFile(QStringLiteral("/d/a b.zip")),
        [&outcomes](const downloadText::OpenerOutcome& outcome) { outcomes.append(outcome); },
        std::chrono::milliseconds(1000));
    QVERIFY(outcomes.isEmpty()); // never from inside the call
    QTRY_COMPARE(outcomes.size(), 1);
    QCOMPARE(int(outcomes.first().result), result);
    QCOMPARE(outcomes.first().exitStatus, exitStatus);
    QCOMPARE(outcomes.first().said, said);
    if (seconds > 0)
        QCOMPARE_LT(clock.elapsed(), qint64(seconds) * 1000);
    QCOMPARE(openerCalls(), installed ? QStringList{QStringLiteral("/d/a b.zip")} : QStringList());
    // Heard once: a verdict time that runs out after the end says nothing more.
    QTest::qWait(1100);
    QCOMPARE(outcomes.size(), 1);
}

void ShowInFolderTest::receiptButtonsTellTheOpenersFailure_data()
{
    QTest::addColumn<QString>("button");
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
    DownloadProgressWindow window(request, QStringLiteral("/d/a b.zip"));
    window.show();
    DownloadResult result;
    result.status = DownloadResult::Status::Completed;
    result.targetPath = QStringLiteral("/d/a b.zip");
    result.size = 10;
    window.showReceipt(result);
    auto* pressed = window.findChild<QPushButton*>(button);
    QVERIFY(pressed && pressed->isVisible());

    QTest::mouseClick(pressed, Qt::LeftButton);
    QTRY_COMPARE(presenter.messages().size(), 1);
    MessagePresenter::install(nullptr);
    QCOMPARE(openerCalls(), QStringList{opened});
    const RecordingPresenter::Message message = presenter.messages().first();
    QCOMPARE(message.title, title);
    QCOMPARE(message.parent, &window);
    QCOMPARE(message.text, told);
}

void ShowInFolderTest::noticeSpeaksToTheServer_data()
{
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("actions");

    const QStringList both{QStringLiteral("open"), QStringLiteral("Open"), QStringLiteral("show-in-folder"),
                           QStringLiteral("Show in Folder")};
    QTest::newRow("actions, plain body") << QStringList{QStringLiteral("actions"), QStringLiteral("body")}
                                         << "Signed by A <a@b.example> & C" << both;
    QTest::newRow("markup in the body is escaped")
        << QStringList{QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")}
        << "Signed by A &lt;a@b.example&gt; &amp; C" << both;
    QTest::newRow("no actions: none offered")
        << QStringList{QStringLiteral("body")} << "Signed by A <a@b.example> & C" << QStringList();
}

void ShowInFolderTest::noticeSpeaksToTheServer()
{
    QFETCH(QStringList, capabilities);
    QFETCH(QString, body);
    QFETCH(QStringList, actions);
    if (m_address.isEmpty())
        QSKIP("dbus-daemon is not installed");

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

void ShowInFolderTest::noServerIsNoFault()
{
    if (m_address.isEmpty())
        QSKIP("dbus-daemon is not installed");
    DesktopNotifier notifier;
    notifier.notify(QStringLiteral("first"), QString(), QStringLiteral("transfer.complete"));
    waitForTheBus();
    QTest::qWait(50);

    // A server that comes later hears the next notice, and only that one:
    // the first is not held back for it.
    NotificationServerOnBus bus(m_address, {QStringLiteral("body")});
    QVERIFY(bus.registered());
    notifier.notify(QStringLiteral("second"), QString(), QStringLiteral("transfer.complete"));
    QTRY_COMPARE(bus.server().notices().size(), 1);
    QCOMPARE(bus.server().notices().first().summary, QStringLiteral("second"));
}

void ShowInFolderTest::downloadEndOutOfSightIsNoticed_data()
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

void ShowInFolderTest::downloadEndOutOfSightIsNoticed()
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
    QWidget* active = inSight ? static_cast<QWidget*>(window) : &elsewhere;
    active->show();
    active->activateWindow();
    QTRY_VERIFY(active->isActiveWindow());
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
        QTRY_VERIFY_WITH_TIMEOUT(retry->isVisible(), kWaitMs);
        reason = status->text();
        QVERIFY(!reason.isEmpty());
    }
    if (summary.isEmpty()) {
        waitForTheBus();
        if (bus)
            QCOMPARE(bus->server().capabilityQuestions(), 0);
    } else {
        QTRY_COMPARE(bus->server().notices().size(), 1);
        const FakeNotificationServer::Notice notice = bus->server().notices().first();
        QCOMPARE(notice.summary, summary);
        QCOMPARE(notice.body, end == End::Completes ? body : reason);
        QCOMPARE(notice.actions, actions);
        QCOMPARE(notice.category, category);
    }
    QCOMPARE(m_presenter->messages().size(), 0);
    if (end == End::Completes) {
        QVERIFY(window->findChild<QPushButton*>(QStringLiteral("openButton"))->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Downloaded a.bin"));
    }
    tearDownRig();
}

void ShowInFolderTest::noticeActionsOpenTheFile_data()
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
    QTest::newRow("an action the notice did not offer") << "delete"
                                                        << "0" << true << QString() << "";
}

void ShowInFolderTest::noticeActionsOpenTheFile()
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
    m_server->route("/a%20b.bin", held);
    QWidget elsewhere;
    const QString target = m_dir->filePath(QStringLiteral("a b.bin"));
    startSaving("/a%20b.bin", target);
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
        QTRY_VERIFY(!m_browser->findChild<DownloadProgressWindow*>(QStringLiteral("DownloadProgressWindow")));
    }

    setOpener(status, QStringLiteral("no method"));
    bus.invoke(FakeNotificationServer::idOf(0), action);
    const QString expected = opened.isNull() ? QString() : QDir::cleanPath(m_dir->path() + opened);
    if (expected.isEmpty()) {
        waitForTheBus();
        QTest::qWait(200);
        QCOMPARE(openerCalls(), QStringList());
    } else {
        QTRY_COMPARE(openerCalls(), QStringList{expected});
    }
    if (told.isEmpty()) {
        QTest::qWait(100);
        QCOMPARE(m_presenter->messages().size(), 0);
    } else {
        QTRY_COMPARE(m_presenter->messages().size(), 1);
        QVERIFY2(m_presenter->messages().first().text.startsWith(told),
                 qPrintable(m_presenter->messages().first().text));
        QVERIFY(m_presenter->messages().first().text.endsWith(QStringLiteral("The file is %1.").arg(target)));
    }

    // Once the notice is gone, its actions are too.
    bus.close(FakeNotificationServer::idOf(0));
    waitForTheBus();
    const QStringList before = openerCalls();
    bus.invoke(FakeNotificationServer::idOf(0), action);
    QTest::qWait(300);
    QCOMPARE(openerCalls(), before);
    tearDownRig();
}

QTEST_MAIN(ShowInFolderTest)
#include "tst_showinfolder.moc"
