// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// The SHA-256 of a download as it arrives, computed on a thread of its own so
// that hashing runs beside receiving and writing instead of between them. The
// blocks handed to it are shared, not copied. Its signals come from the event
// loop of the thread that made it, and only for the digest begun last: a
// restart() or stop() silences whatever the thread was still doing.
class StreamHasher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StreamHasher)

public:
    static constexpr qint64 kDefaultBacklogBytes = 64 * 1024 * 1024;

    // backlogBytes: how much may wait unhashed before backlogged() says so.
    explicit StreamHasher(qint64 backlogBytes = kDefaultBacklogBytes, QObject* parent = nullptr);
    // Stops the thread, as stop() does.
    ~StreamHasher() override;

    // Begins a new digest; blocks not hashed yet are dropped.
    void restart();
    // Begins a new digest with the first `length` bytes of the open file fd,
    // read through the descriptor, never by name; fileHashed() follows. The
    // descriptor must stay open until then, or until restart() or stop().
    void restartWithFile(int fd, qint64 length);
    void append(const QByteArray& block);
    // The blocks are all appended; digestReady() follows.
    void finish();
    // Ends the thread at once, dropping what waits; nothing is emitted after,
    // and it cannot be started again.
    void stop();

    // Whether more than the backlog waits unhashed; when it does, caughtUp()
    // follows once the thread has worked it down to half.
    bool backlogged();

Q_SIGNALS:
    // The file given to restartWithFile() was hashed; false when it could not
    // be read up to the length asked.
    void fileHashed(bool whole);
    // The raw 32 bytes of the SHA-256 of everything since the last restart.
    void digestReady(const QByteArray& sha256);
    void caughtUp();

private:
    struct Task
    {
        enum class Kind { Block, File, Finish };
        Kind kind = Kind::Block;
        quint64 generation = 0;
        QByteArray block;
        int fd = -1;
        qint64 length = 0;
    };

    void push(Task task);
    void newGeneration();
    void run();
    // Runs emitter from the event loop unless the digest it belongs to was
    // given up meanwhile.
    template<typename Emitter>
    void post(quint64 generation, Emitter emitter);

    const qint64 m_backlogBytes;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;
    qint64 m_pendingBytes = 0;
    bool m_wakeWanted = false;
    std::atomic<bool> m_stopping{false};
    std::atomic<quint64> m_generation{0};
    std::thread m_thread;
};
