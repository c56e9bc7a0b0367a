// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/transport/ProxyChoice.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The desktop's proxy for each server, asked on a thread of its own: libproxy
// may run a PAC script or look for one on the network, which can take
// seconds, and the event loop must never wait for it. A server whose answer
// does not come within the time limit goes direct, and is marked so that the
// download can say so. Whatever is decided first for a server stays for the
// rest of the run, so that the hops, retries and signature of one download
// never disagree about it. A lookup that never returns is left to itself: the
// program ends without waiting for it.
class ProxyLookup final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProxyLookup)

public:
    struct Answer
    {
        ProxyChoice choice;
        bool late = false; // the desktop did not answer in time: direct
    };
    using Answered = std::function<void(const Answer&)>;

    // The program's, asking libproxy; made at the first call, it ends with
    // the application.
    static ProxyLookup& instance();
    // One that asks `desktop` instead, called on its thread.
    explicit ProxyLookup(ProxyChoice::DesktopLookup desktop, QObject* parent = nullptr);
    ~ProxyLookup() override;

    // The answer already decided for url's server, if there is one.
    std::optional<Answer> known(const QUrl& url) const;
    // Asks for url's server and calls `answered` from the event loop once it
    // is decided, at most `limit` from now; never when `context` is gone by then.
    void ask(const QUrl& url, std::chrono::milliseconds limit, QObject* context, Answered answered);

private:
    struct Waiting
    {
        QPointer<QObject> context;
        Answered answered;
    };
    struct Worker;

    static QString serverOf(const QUrl& url);
    void decide(const QString& server, const Answer& answer);

    std::shared_ptr<Worker> m_worker;
    QHash<QString, Answer> m_decided;
    QHash<QString, QList<Waiting>> m_waiting;
};
