// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/PartSync.h"

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

// Syncs a file's bytes on a detached thread that shares this block with the PartSync object.
// request() leaves a duplicated descriptor in waiting, run() takes it out, syncs it without the
// lock and queues the result back to the owner. The mutex guards every field, and a generation
// that has moved on since a request silences its result.
struct PartSync::Shared
{
    struct Request
    {
        int fd = -1; // the thread's own duplicate
        qint64 length = 0;
        quint64 generation = 0;
    };

    void dropWaiting()
    {
        // Under the lock.
        if (waiting)
            ::close(waiting->fd);
        waiting.reset();
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::optional<Request> waiting;
    bool working = false;
    bool running = false;
    quint64 generation = 0;
    // Cleared, under the lock, before the object goes: nothing is posted to
    // it after, and what was posted before Qt drops with it.
    PartSync* owner = nullptr;
};

PartSync::PartSync(QObject* parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
}

PartSync::~PartSync()
{
    {
        std::lock_guard lock(m_shared->mutex);
        ++m_shared->generation;
        m_shared->dropWaiting();
        m_shared->owner = nullptr;
    }
    // An idle thread wakes, finds no owner and returns; a busy one sees it after its sync.
    m_shared->wake.notify_one();
}

void PartSync::request(int fd, qint64 length)
{
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->dropWaiting();
        m_shared->waiting = Shared::Request{copy, length, m_shared->generation};
        // Set once and never cleared: the one thread serves every later request until the owner
        // goes.
        if (!m_shared->running) {
            m_shared->running = true;
            std::thread([shared = m_shared] { run(shared); }).detach();
        }
    }
    m_shared->wake.notify_one();
}

// Turns false before synced() is delivered, since the signal still has to pass through the event
// loop.
bool PartSync::busy() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->working || m_shared->waiting;
}

void PartSync::forget()
{
    std::lock_guard lock(m_shared->mutex);
    ++m_shared->generation;
    m_shared->dropWaiting();
}

void PartSync::run(const std::shared_ptr<Shared>& shared)
{
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->wake.wait(lock, [&shared] { return !shared->owner || shared->waiting; });
        if (!shared->owner)
            return;
        const Shared::Request request = *shared->waiting;
        // Not dropWaiting(), which would close the descriptor just taken over.
        shared->waiting.reset();
        shared->working = true;
        // request(), busy() and forget() must not wait for the disk.
        lock.unlock();

        int result = 0;
        do
            result = ::fdatasync(request.fd);
        while (result != 0 && errno == EINTR);
        ::close(request.fd);

        lock.lock();
        shared->working = false;
        if (result != 0 || request.generation != shared->generation || !shared->owner)
            continue;
        PartSync* owner = shared->owner;
        QMetaObject::invokeMethod(
            owner,
            [owner, request] {
                // Asked again, as forget() may have run while this call was queued.
                bool current = false;
                {
                    std::lock_guard guard(owner->m_shared->mutex);
                    current = request.generation == owner->m_shared->generation;
                }
                // Emitted with the mutex released, so a slot may call request() or forget(), which
                // lock it.
                if (current)
                    Q_EMIT owner->synced(request.length);
            },
            Qt::QueuedConnection);
    }
}
