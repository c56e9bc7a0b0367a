// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/verification/StreamFeeder.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

constexpr qint64 kPieceBytes = 1024 * 1024;

void closeQuietly(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

std::unique_ptr<StreamFeeder> StreamFeeder::start(int sourceFd, qint64 pipeBytes, QString* error)
{
    std::unique_ptr<StreamFeeder> feeder(new StreamFeeder());
    int ends[2] = {-1, -1};
    feeder->m_source = ::fcntl(sourceFd, F_DUPFD_CLOEXEC, 0);
    if (feeder->m_source < 0 || ::pipe2(ends, O_CLOEXEC) != 0) {
        *error = qt_error_string(errno);
        return nullptr;
    }
    feeder->m_readEnd = ends[0];
    feeder->m_writeEnd = ends[1];
    // Best effort: a larger pipe lets the reader run further ahead.
    ::fcntl(feeder->m_writeEnd, F_SETPIPE_SZ, int(pipeBytes));
    ::fcntl(feeder->m_writeEnd, F_SETFL, ::fcntl(feeder->m_writeEnd, F_GETFL) | O_NONBLOCK);
    feeder->m_wakeUp = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (feeder->m_wakeUp < 0) {
        *error = qt_error_string(errno);
        return nullptr;
    }
    feeder->m_thread = std::thread(&StreamFeeder::run, feeder.get());
    return feeder;
}

StreamFeeder::~StreamFeeder()
{
    m_stop = true;
    wake();
    if (m_thread.joinable())
        m_thread.join();
    closeQuietly(m_writeEnd);
    closeQuietly(m_readEnd);
    closeQuietly(m_wakeUp);
    closeQuietly(m_source);
}

void StreamFeeder::closeReadEnd()
{
    closeQuietly(m_readEnd);
}

void StreamFeeder::grew(qint64 bytes)
{
    m_onDisk = bytes;
    wake();
}

void StreamFeeder::ended(qint64 size)
{
    m_onDisk = size;
    m_end = size;
    wake();
}

void StreamFeeder::wake()
{
    if (m_wakeUp < 0)
        return;
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeUp, &one, sizeof one);
}

StreamFeeder::Step StreamFeeder::copySome(qint64 limit)
{
    const size_t want = size_t(std::min(limit, kPieceBytes));
    ssize_t moved = -1;
    if (m_spliceWorks) {
        loff_t offset = m_fed;
        moved = ::splice(m_source, &offset, m_writeEnd, nullptr, want, SPLICE_F_NONBLOCK | SPLICE_F_MORE);
        if (moved < 0 && errno == EINVAL)
            m_spliceWorks = false; // a file system without splice: copy through memory
    }
    if (!m_spliceWorks) {
        // What the pipe does not take now is read again next time.
        static thread_local QByteArray piece(kPieceBytes, Qt::Uninitialized);
        moved = ::pread(m_source, piece.data(), want, m_fed);
        if (moved > 0)
            moved = ::write(m_writeEnd, piece.constData(), size_t(moved));
    }
    if (moved > 0) {
        m_fed += moved;
        return Step::Moved;
    }
    if (moved < 0 && errno == EAGAIN)
        return Step::PipeFull;
    if (moved < 0 && errno == EPIPE)
        return Step::Stopped;               // the reader is gone
    m_readError = moved == 0 ? EIO : errno; // the file is shorter than its writer said
    return Step::Stopped;
}

void StreamFeeder::run()
{
    // A reader that goes away makes writes fail with EPIPE here, not end
    // the program.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    while (!m_stop) {
        const qint64 end = m_end.load();
        if (end >= 0 && m_fed >= end) {
            m_fedAll = true;
            closeQuietly(m_writeEnd);
            return;
        }
        const qint64 available = m_onDisk.load() - m_fed;
        Step step = Step::Moved;
        if (available > 0) {
            step = copySome(available);
            if (step == Step::Stopped) {
                closeQuietly(m_writeEnd);
                return;
            }
            if (step == Step::Moved)
                continue;
        }
        // Wait for a call (more on disk, the end, stop), and, when the pipe
        // is full, for the reader to take some.
        pollfd waits[2] = {{m_wakeUp, POLLIN, 0}, {m_writeEnd, POLLOUT, 0}};
        ::poll(waits, step == Step::PipeFull ? 2 : 1, -1);
        quint64 calls = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_wakeUp, &calls, sizeof calls);
    }
}
