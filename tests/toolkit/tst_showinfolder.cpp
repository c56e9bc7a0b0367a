// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/RecordingPresenter.h"
#include "toolkit/DownloadProgressWindow.h"
#include "toolkit/ShowInFolder.h"

#include <QDBusConnection>
#include <QDBusMetaType>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <mutex>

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

} // namespace

// Show in Folder: the file manager over the session bus, then the desktop's
// opener for the folder, then a message.
class ShowInFolderTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void triesEachWayInTurn_data();
    void triesEachWayInTurn();
    void asksTheFileManagerOnTheSessionBus();

private:
    QTemporaryDir m_bus;
    QProcess m_daemon;
    QString m_address;
};

void ShowInFolderTest::initTestCase()
{
    // A session bus of the test's own, with no services to start, so the
    // desktop's file manager is never reached.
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

void ShowInFolderTest::triesEachWayInTurn_data()
{
    QTest::addColumn<bool>("fileManagerAnswers");
    QTest::addColumn<bool>("openerStarts");
    QTest::addColumn<QStringList>("tried");
    QTest::addColumn<bool>("told");

    const QString file = QStringLiteral("select file:///d/a%20b.zip");
    const QString folder = QStringLiteral("open file:///d");
    QTest::newRow("the file manager selects the file") << true << true << QStringList{file} << false;
    QTest::newRow("no file manager: the folder opens") << false << true << QStringList{file, folder} << false;
    QTest::newRow("neither: the user is told") << false << false << QStringList{file, folder} << true;
}

void ShowInFolderTest::triesEachWayInTurn()
{
    QFETCH(bool, fileManagerAnswers);
    QFETCH(bool, openerStarts);
    QFETCH(QStringList, tried);
    QFETCH(bool, told);

    RecordingPresenter presenter;
    MessagePresenter::install(&presenter);
    DownloadRequest request;
    request.url = QUrl(QStringLiteral("https://files.example/a%20b.zip"));
    request.fileName = QStringLiteral("a b.zip");
    request.size = 10;
    DownloadProgressWindow window(request, QStringLiteral("/d/a b.zip"));
    QStringList calls;
    window.setShowInFolder(ShowInFolder(
        [&](const QUrl& file) {
            calls.append(QStringLiteral("select ") + file.toString(QUrl::FullyEncoded));
            return fileManagerAnswers;
        },
        [&](const QUrl& folder) {
            calls.append(QStringLiteral("open ") + folder.toString(QUrl::FullyEncoded));
            return openerStarts;
        }));
    window.show();
    DownloadResult result;
    result.status = DownloadResult::Status::Completed;
    result.targetPath = QStringLiteral("/d/a b.zip");
    result.size = 10;
    window.showReceipt(result);

    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("showInFolderButton")), Qt::LeftButton);
    MessagePresenter::install(nullptr);
    QCOMPARE(calls, tried);
    if (!told) {
        QCOMPARE(presenter.messages().size(), 0);
        return;
    }
    QCOMPARE(presenter.messages().size(), 1);
    const RecordingPresenter::Message message = presenter.messages().first();
    QCOMPARE(message.title, QStringLiteral("Show in Folder"));
    QCOMPARE(message.style, MsgBoxStyle::Critical);
    QCOMPARE(message.parent, &window);
    QCOMPARE(message.text, QStringLiteral("The folder of \"a b.zip\" could not be shown: no file manager answered, and "
                                          "nothing on this system opens folders (xdg-open, from the xdg-utils "
                                          "package, would).\n\nThe file is in /d."));
}

void ShowInFolderTest::asksTheFileManagerOnTheSessionBus()
{
    if (m_address.isEmpty())
        QSKIP("dbus-daemon is not installed");
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/d/a b.zip"));
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    // Nobody owns the name yet: the call fails, at once.
    QVERIFY(!ShowInFolder::askFileManager(file));

    QThread thread;
    auto manager = std::make_unique<FakeFileManager>();
    manager->moveToThread(&thread);
    thread.start();
    QDBusConnection connection = QDBusConnection::connectToBus(m_address, QStringLiteral("file-manager"));
    QVERIFY(connection.isConnected());
    QVERIFY(connection.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), manager.get(),
                                      QDBusConnection::ExportScriptableSlots));
    QVERIFY(connection.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    QVERIFY(ShowInFolder::askFileManager(file));
    QCOMPARE(manager->calls(), QStringList{QStringLiteral("file:///d/a%20b.zip startup id \"\"")});

    connection.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    connection.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
    thread.quit();
    thread.wait();
}

QTEST_MAIN(ShowInFolderTest)
#include "tst_showinfolder.moc"
