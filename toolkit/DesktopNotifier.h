// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QDBusPendingCallWatcher;

// Desktop notifications through the notification server on the session bus
// (org.freedesktop.Notifications). The bus is first reached at the first
// notice, never at start-up. Nothing here waits for the server, and with no
// server a notice is simply not shown.
class DesktopNotifier final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopNotifier)

public:
    struct Action
    {
        QString key;   // what the server hands back when it is chosen
        QString label; // the button's caption
        std::function<void()> run;
    };

    explicit DesktopNotifier(QObject* parent = nullptr);
    ~DesktopNotifier() override;

    // summary and body are plain text (the body is escaped for servers that
    // read markup in it); category is one the servers know, such as
    // "transfer.complete". The actions are offered where the server has them.
    void notify(const QString& summary, const QString& body, const QString& category, QList<Action> actions = {});

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& key);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Notice
    {
        QString summary;
        QString body;
        QString category;
        QList<Action> actions;
    };

    bool connectToServer();
    void send(const Notice& notice, const QStringList& capabilities);

    bool m_listening = false;
    // The actions of the notices still on screen, by the server's id.
    QHash<uint, QList<Action>> m_shown;
};
