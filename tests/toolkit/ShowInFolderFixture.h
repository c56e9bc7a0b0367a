// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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

// What the tests of Show in Folder, Open and the desktop notice share: an
// xdg-open of the test's own, a session bus of its own, and stand-ins for
// the file manager and the notification server on it.
namespace showInFolderFixture {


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
inline void waitForTheBus()
{
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"))));
    QTRY_VERIFY(watcher.isFinished());
    QTest::qWait(50);
}

class ShowInFolderFixture : public DownloadRig
{
protected:
    void setUp();

    void tearDown()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished();
        }
    }

    void resetOpener()
    {
        QFile::remove(m_opener.filePath(QStringLiteral("opened")));
        setOpener(QStringLiteral("0"));
        qputenv("PATH", m_opener.filePath(QStringLiteral("bin")).toLocal8Bit() + ':' + m_path);
    }

    // The stand-in opener: what it is started with, in order.
    QStringList openerCalls() const
    {
        QFile log(m_opener.filePath(QStringLiteral("opened")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // How the stand-in answers: status ("crash" to crash), its words on
    // standard error, seconds it runs before it ends.
    static void setOpener(const QString& status, const QString& says = QString(), int seconds = 0)
    {
        qputenv("STAND_IN_OPENER_STATUS", status.toLocal8Bit());
        qputenv("STAND_IN_OPENER_SAYS", says.toLocal8Bit());
        qputenv("STAND_IN_OPENER_SECONDS", QByteArray::number(seconds));
    }

    QTemporaryDir m_bus;
    QProcess m_daemon;
    QString m_address;
    QTemporaryDir m_opener;
    QByteArray m_path;
};

} // namespace showInFolderFixture
