// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/transport/ProxyLookup.h"

#include <QCoreApplication>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Shared by the lookup and its thread, which may outlive it: the thread is
// never joined, since it may be stuck in libproxy for as long as it likes.
struct ProxyLookup::Worker
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::pair<QString, QUrl>> queue; // server, an address on it
    ProxyLookup* owner = nullptr;               // cleared when the lookup ends
    ProxyChoice::DesktopLookup desktop;

    void run()
    {
        for (;;) {
            std::pair<QString, QUrl> next;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return !queue.empty() || !owner; });
                if (!owner)
                    return;
                next = std::move(queue.front());
                queue.pop_front();
            }
            const ProxyChoice choice = desktop(next.second);
            const std::lock_guard lock(mutex);
            if (!owner)
                return;
            // Posted under the lock, so the lookup cannot end in between.
            QMetaObject::invokeMethod(
                owner,
                [owner = owner, server = next.first, choice] {
                    owner->decide(server, Answer{choice, false});
                },
                Qt::QueuedConnection);
        }
    }
};

ProxyLookup& ProxyLookup::instance()
{
    static QPointer<ProxyLookup> lookup;
    if (!lookup) {
        lookup = new ProxyLookup(&ProxyChoice::fromDesktop);
        lookup->setParent(QCoreApplication::instance());
    }
    return *lookup;
}

ProxyLookup::ProxyLookup(ProxyChoice::DesktopLookup desktop, QObject* parent)
    : QObject(parent)
    , m_worker(std::make_shared<Worker>())
{
    m_worker->owner = this;
    m_worker->desktop = std::move(desktop);
    std::thread([worker = m_worker] { worker->run(); }).detach();
}

ProxyLookup::~ProxyLookup()
{
    const std::lock_guard lock(m_worker->mutex);
    m_worker->owner = nullptr;
    m_worker->queue.clear();
    m_worker->wake.notify_all();
}

QString ProxyLookup::serverOf(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme + QStringLiteral("://") + url.host(QUrl::FullyEncoded).toLower() + u':'
           + QString::number(url.port(scheme == u"https" ? 443 : 80));
}

std::optional<ProxyLookup::Answer> ProxyLookup::known(const QUrl& url) const
{
    const auto found = m_decided.constFind(serverOf(url));
    if (found == m_decided.constEnd())
        return std::nullopt;
    return *found;
}

void ProxyLookup::ask(const QUrl& url, std::chrono::milliseconds limit, QObject* context, Answered answered)
{
    const QString server = serverOf(url);
    if (const auto decided = m_decided.constFind(server); decided != m_decided.constEnd()) {
        QMetaObject::invokeMethod(
            context, [answered = std::move(answered), answer = *decided] { answered(answer); }, Qt::QueuedConnection);
        return;
    }
    QList<Waiting>& waiting = m_waiting[server];
    waiting.append(Waiting{context, std::move(answered)});
    // Each caller waits no longer than its own limit, even behind a lookup
    // for another server that hangs.
    QTimer::singleShot(limit, this, [this, server] { decide(server, Answer{ProxyChoice(), true}); });
    if (waiting.size() > 1)
        return;
    const std::lock_guard lock(m_worker->mutex);
    m_worker->queue.emplace_back(server, url);
    m_worker->wake.notify_one();
}

void ProxyLookup::decide(const QString& server, const Answer& answer)
{
    if (m_decided.contains(server))
        return;
    m_decided.insert(server, answer);
    const QList<Waiting> waiting = m_waiting.take(server);
    for (const Waiting& one : waiting) {
        if (one.context)
            one.answered(answer);
    }
}
