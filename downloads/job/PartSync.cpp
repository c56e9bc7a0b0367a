// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/PartSync.h"

#include <cerrno>
#include <unistd.h>

PartSync::PartSync(QObject* parent)
    : QObject(parent)
{
}

PartSync::~PartSync()
{
    stop();
}

void PartSync::request(int fd, qint64 length)
{
    {
        std::lock_guard lock(m_mutex);
        m_waiting = Request{fd, length, m_generation};
        if (!m_thread.joinable()) {
            m_stopping = false;
            m_thread = std::thread([this] { run(); });
        }
    }
    m_wake.notify_one();
}

bool PartSync::busy()
{
    std::lock_guard lock(m_mutex);
    return m_working || m_waiting;
}

void PartSync::forget()
{
    std::lock_guard lock(m_mutex);
    ++m_generation;
    m_waiting.reset();
}

void PartSync::stop()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_generation;
        m_waiting.reset();
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void PartSync::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || m_waiting; });
        if (m_stopping)
            return;
        const Request request = *m_waiting;
        m_waiting.reset();
        m_working = true;
        lock.unlock();

        int result = 0;
        do
            result = ::fdatasync(request.fd);
        while (result != 0 && errno == EINTR);

        lock.lock();
        m_working = false;
        if (result == 0 && request.generation == m_generation) {
            // Queued to this object, so Qt drops it if the object goes
            // first; the generation drops it if it was forgotten meanwhile.
            QMetaObject::invokeMethod(
                this,
                [this, request] {
                    bool current = false;
                    {
                        std::lock_guard guard(m_mutex);
                        current = request.generation == m_generation;
                    }
                    if (current)
                        Q_EMIT synced(request.length);
                },
                Qt::QueuedConnection);
        }
    }
}
