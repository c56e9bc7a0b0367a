// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QVariantMap>

namespace {

// Shows notices through D-Bus in two asynchronous steps and runs the action the user picks.
// notify() subscribes to the server's signals once, then asks what the server can do; the answer
// leads to send(), which fits the notice to it. The id in the server's reply files the offered
// actions in m_shown, where the signal handlers look them up and, on closing, remove them.
const QString& service()
{
    static const QString name = QStringLiteral("org.freedesktop.Notifications");
    return name;
}

const QString& path()
{
    static const QString name = QStringLiteral("/org/freedesktop/Notifications");
    return name;
}

QDBusMessage methodCall(const QString& method)
{
    return QDBusMessage::createMethodCall(service(), path(), service(), method);
}

// A server that is not running may be started by the bus; this is how long
// that may take before the notice is dropped.
constexpr int kServerTimeoutMs = 10'000;

} // namespace

DesktopNotifier::DesktopNotifier(QObject* parent)
    : QObject(parent)
{
}

DesktopNotifier::~DesktopNotifier() = default;

bool DesktopNotifier::connectToServer()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Subscribing again for a later notice would make the slots run more than once for one signal.
    if (!m_listening) {
        bus.connect(service(), path(), service(), QStringLiteral("ActionInvoked"), this,
                    SLOT(onActionInvoked(uint, QString)));
        bus.connect(service(), path(), service(), QStringLiteral("NotificationClosed"), this,
                    SLOT(onNotificationClosed(uint, uint)));
        m_listening = true;
    }
    return true;
}

void DesktopNotifier::notify(const QString& summary, const QString& body, const QString& category,
                             QList<Action> actions)
{
    if (!connectToServer())
        return;
    // Asked each time: the server may have been replaced by one that can do
    // less (or more) since the last notice.
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(methodCall(QStringLiteral("GetCapabilities")), kServerTimeoutMs), this);
    // The lambda runs after notify() has returned, so it needs its own copy of the texts and
    // actions.
    Notice notice{summary, body, category, std::move(actions)};
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notice = std::move(notice)](QDBusPendingCallWatcher* answered) {
                answered->deleteLater();
                const QDBusPendingReply<QStringList> capabilities = *answered;
                // An error, such as no server or a timeout, ends the notice here without a
                // message.
                if (!capabilities.isError())
                    send(notice, capabilities.value());
            });
}

void DesktopNotifier::send(const Notice& notice, const QStringList& capabilities)
{
    QStringList actions;
    const bool withActions = capabilities.contains(QStringLiteral("actions"));
    if (withActions) {
        // The server expects one flat list with each key followed by its label: two actions make
        // four strings.
        for (const Action& action : notice.actions)
            actions << action.key << action.label;
    }
    // Escaping for a server that does not read markup would put the escapes themselves on screen.
    const QString body =
        capabilities.contains(QStringLiteral("body-markup")) ? notice.body.toHtmlEscaped() : notice.body;
    QVariantMap hints;
    hints.insert(QStringLiteral("category"), notice.category);
    if (!QGuiApplication::desktopFileName().isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName());

    QDBusMessage call = methodCall(QStringLiteral("Notify"));
    // The order and types are those of the Notify method: 0 replaces no earlier notice, the empty
    // string names no icon, and -1 leaves the display time to the server.
    call << QGuiApplication::applicationDisplayName() << uint(0) << QString() << notice.summary << body << actions
         << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, kServerTimeoutMs), this);
    QList<Action> offered = withActions ? notice.actions : QList<Action>();
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, offered = std::move(offered)](QDBusPendingCallWatcher* answered) {
                answered->deleteLater();
                const QDBusPendingReply<uint> id = *answered;
                if (!id.isError() && !offered.isEmpty())
                    m_shown.insert(id.value(), offered);
            });
}

void DesktopNotifier::onActionInvoked(uint id, const QString& key)
{
    // This is a copy, so the action stays alive even if run() leads to its entry being removed. An
    // id not in the table gives an empty list, and nothing runs.
    const QList<Action> actions = m_shown.value(id);
    for (const Action& action : actions) {
        if (action.key == key) {
            action.run();
            return;
        }
    }
}

void DesktopNotifier::onNotificationClosed(uint id, uint /*reason*/)
{
    m_shown.remove(id);
}
