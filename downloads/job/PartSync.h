// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// Puts what was written to an open file on its disk (fdatasync) on a thread
// of its own, so a slow disk never holds the event loop up. One request is
// worked on at a time and one more waits; a newer one takes the waiting one's
// place, as it covers every byte that one did. synced() comes from the event
// loop of the thread that made it, and only for requests made since the last
// forget() or stop().
class PartSync final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PartSync)

public:
    explicit PartSync(QObject* parent = nullptr);
    // Waits for a sync under way, as stop() does.
    ~PartSync() override;

    // The first `length` bytes of fd are to reach the disk; the descriptor
    // must stay open until synced(), forget() or stop(). The thread starts
    // at the first request.
    void request(int fd, qint64 length);
    // Whether a request waits or is being worked on.
    bool busy();
    // What was asked is not reported; a sync under way still runs.
    void forget();
    // Forgets, and waits for a sync under way: after it the descriptor may
    // be closed. A later request starts the thread again.
    void stop();

Q_SIGNALS:
    // Every byte up to length was on the disk when the sync returned. A sync
    // that failed says nothing: what reached the disk is not known.
    void synced(qint64 length);

private:
    struct Request
    {
        int fd = -1;
        qint64 length = 0;
        quint64 generation = 0;
    };

    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Request> m_waiting;
    bool m_working = false;
    bool m_stopping = false;
    quint64 m_generation = 0;
    std::thread m_thread;
};
