// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/StreamHasher.h"

#include "downloads/job/CryptoLibrary.h"

#include <cerrno>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Computes a SHA-256 on one worker thread fed by a queue of blocks, file reads and finish marks.
// The public methods push tasks stamped with the current generation, and run() takes them in
// order, hashes without the lock and posts its signals back to the object's event loop. Raising
// the generation empties the queue, and makes the thread abandon a file read and posted signals
// lapse. restart() or restartWithFile() comes first for a new digest, then append(), then
// finish().
constexpr qint64 kFilePieceBytes = 4 * 1024 * 1024;

const CryptoLibrary& crypto()
{
    return CryptoLibrary::instance();
}

// OpenSSL's SHA-256: the libcrypto libcurl's TLS uses, and several times
// faster than QCryptographicHash's own. It is opened at the first digest,
// not when the hasher's thread starts.
class Sha256
{
public:
    void restart()
    {
        if (!m_context && crypto().isLoaded())
            m_context.reset(crypto().md_ctx_new());
        // A failure here or in add() leaves m_ok false until the next restart(), so later data is
        // skipped and result() is empty.
        m_ok = m_context && crypto().digest_init_ex(m_context.get(), crypto().sha256(), nullptr) == 1;
    }
    void add(const char* data, qint64 size)
    {
        if (m_ok && size > 0)
            m_ok = crypto().digest_update(m_context.get(), data, size_t(size)) == 1;
    }
    // Empty if OpenSSL failed along the way, or could not be opened; no
    // digest at all is safer than a wrong one.
    QByteArray result()
    {
        QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
        unsigned int size = 0;
        if (!m_ok
            || crypto().digest_final_ex(m_context.get(), reinterpret_cast<unsigned char*>(digest.data()), &size) != 1)
            return QByteArray();
        // The context is finished; a second result() without restart() gives an empty array.
        m_ok = false;
        digest.resize(size);
        return digest;
    }

private:
    struct FreeContext
    {
        void operator()(EVP_MD_CTX* context) const { crypto().md_ctx_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, FreeContext> m_context;
    bool m_ok = false;
};

} // namespace

// m_thread is the last member declared, so the mutex, queue and counters exist before run() uses
// them.
StreamHasher::StreamHasher(qint64 backlogBytes, QObject* parent)
    : QObject(parent)
    , m_backlogBytes(backlogBytes)
    , m_thread([this] { run(); })
{
}

StreamHasher::~StreamHasher()
{
    stop();
}

void StreamHasher::restart()
{
    std::lock_guard lock(m_mutex);
    newGeneration();
}

void StreamHasher::restartWithFile(int fd, qint64 length)
{
    {
        std::lock_guard lock(m_mutex);
        newGeneration();
    }
    Task task;
    task.kind = Task::Kind::File;
    task.fd = fd;
    task.length = length;
    push(std::move(task));
}

void StreamHasher::append(const QByteArray& block)
{
    if (block.isEmpty())
        return;
    Task task;
    task.kind = Task::Kind::Block;
    task.block = block;
    push(std::move(task));
}

void StreamHasher::finish()
{
    Task task;
    task.kind = Task::Kind::Finish;
    push(std::move(task));
}

// Waits for the thread to finish the block or file piece in hand. A second call returns early at
// m_stopping, which lets the destructor call it after an explicit stop().
void StreamHasher::stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_stopping = true;
        newGeneration();
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

bool StreamHasher::backlogged()
{
    std::lock_guard lock(m_mutex);
    // With a backlog of 64 MiB, exactly 64 MiB waiting is still false; one byte more is true, and
    // caughtUp() follows at 32 MiB or less.
    if (m_pendingBytes <= m_backlogBytes)
        return false;
    m_wakeWanted = true;
    return true;
}

void StreamHasher::push(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        task.generation = m_generation;
        // Only blocks count towards the backlog; a File or Finish task adds 0.
        m_pendingBytes += task.block.size();
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void StreamHasher::newGeneration()
{
    // Under the lock.
    ++m_generation;
    // Tasks, byte count and wanted wake-up go together: a count left over from dropped blocks
    // would never be worked off.
    m_tasks.clear();
    m_pendingBytes = 0;
    m_wakeWanted = false;
}

template<typename Emitter>
void StreamHasher::post(quint64 generation, Emitter emitter)
{
    // Queued to this object, so Qt drops it if the object goes first; the
    // generation drops it if its digest was given up meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this, generation, emitter] {
            // Read on the object's own thread at delivery, so a restart() made after the signal
            // was queued still silences it.
            if (generation == m_generation)
                emitter();
        },
        Qt::QueuedConnection);
}

void StreamHasher::run()
{
    Sha256 digest;
    // The digest under way, if any; generations count up from 0 and never reach it.
    constexpr quint64 kNone = ~quint64(0);
    quint64 current = kNone;
    std::vector<char> buffer;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
        if (m_stopping)
            return;
        Task task = std::move(m_tasks.front());
        m_tasks.pop_front();
        lock.unlock();

        // The first task of a generation starts the digest, whatever its kind, so finish() with
        // nothing appended gives the SHA-256 of empty input.
        if (current != task.generation) {
            digest.restart();
            current = task.generation;
        }
        switch (task.kind) {
        case Task::Kind::Block:
            digest.add(task.block.constData(), task.block.size());
            break;
        case Task::Kind::File: {
            bool whole = true;
            buffer.resize(std::size_t(std::min(task.length, kFilePieceBytes)));
            // A 10 MiB file is read as 4, 4 and 2 MiB at offsets 0, 4 and 8 MiB. A length of 0
            // reads nothing and counts as whole.
            for (qint64 at = 0; at < task.length && whole;) {
                // A restart or a stop ends the read within one piece.
                if (m_stopping || task.generation != m_generation)
                    break;
                // pread takes its own offset, so the descriptor's file position, which the owner
                // may be using, stays put.
                const ssize_t n = ::pread(task.fd, buffer.data(),
                                          std::size_t(std::min(task.length - at, kFilePieceBytes)), off_t(at));
                if (n < 0 && errno == EINTR)
                    continue;
                // 0 means the file ended before length, which is as much a failure as a read
                // error.
                if (n <= 0) {
                    whole = false;
                    break;
                }
                digest.add(buffer.data(), n);
                at += n;
            }
            post(task.generation, [this, whole] { Q_EMIT fileHashed(whole); });
            break;
        }
        case Task::Kind::Finish: {
            const QByteArray result = digest.result();
            // Makes the next task restart the digest even if its generation is the same.
            current = kNone;
            post(task.generation, [this, result] { Q_EMIT digestReady(result); });
            break;
        }
        }
        const qint64 hashed = task.block.size();
        // Lets go of the block's bytes before locking; task itself lasts to the end of the turn,
        // when the lock is held.
        task.block = QByteArray();

        lock.lock();
        // After a restart the count is already back at 0, and taking an old block off would make
        // it negative.
        if (task.generation == m_generation && hashed > 0) {
            m_pendingBytes -= hashed;
            if (m_wakeWanted && m_pendingBytes <= m_backlogBytes / 2) {
                // Cleared so that caughtUp() comes once for each time backlogged() said true and
                // the queue drained.
                m_wakeWanted = false;
                post(task.generation, [this] { Q_EMIT caughtUp(); });
            }
        }
    }
}
