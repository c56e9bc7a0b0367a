// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/verification/StreamFeeder.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr qint64 kPieceBytes = 1024 * 1024;
// A wait for the reader is at least as long as the kernel would make it
// anyway (its default timer slack), and short enough that a reader that
// speeds up finds the pipe empty for no longer than that.
constexpr qint64 kShortestWaitNs = 50'000;
constexpr qint64 kLongestWaitNs = 1'000'000;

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
    feeder->m_pipeBytes = std::max(::fcntl(feeder->m_writeEnd, F_GETPIPE_SZ), 4096);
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
    wake(); // also while it waits for the reader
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
    // The thread looks at m_onDisk again after it says it waits, so one of
    // the two sees the other's store.
    if (m_waiting.exchange(false))
        wake();
}

void StreamFeeder::ended(qint64 size)
{
    m_onDisk = size;
    m_end = size;
    if (m_waiting.exchange(false))
        wake();
}

void StreamFeeder::wake()
{
    if (m_wakeUp < 0)
        return;
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeUp, &one, sizeof one);
}

void StreamFeeder::takeCalls()
{
    quint64 calls = 0;
    [[maybe_unused]] const ssize_t read = ::read(m_wakeUp, &calls, sizeof calls);
}

qint64 StreamFeeder::roomInPipe() const
{
    int queued = 0;
    // Without the count, the pipe is taken as empty: a write it cannot take
    // then waits for room as it comes.
    if (::ioctl(m_writeEnd, FIONREAD, &queued) != 0)
        return m_pipeBytes;
    return std::max<qint64>(m_pipeBytes - queued, 0);
}

bool StreamFeeder::waitForReader(qint64 queued)
{
    // Not on the pipe: a poll for room would be woken by each read again.
    const qint64 toTake = queued - m_pipeBytes / 2;
    const qint64 waitNs = std::clamp(qint64(double(toTake) / m_readerBytesPerNs), kShortestWaitNs, kLongestWaitNs);
    const auto began = std::chrono::steady_clock::now();
    pollfd stop{m_wakeUp, POLLIN, 0};
    const timespec timeout{0, long(waitNs)};
    if (::ppoll(&stop, 1, &timeout, nullptr) > 0)
        takeCalls();
    const double sleptNs = double(std::chrono::nanoseconds(std::chrono::steady_clock::now() - began).count());
    const qint64 taken = queued - (m_pipeBytes - roomInPipe());
    if (taken > 0) {
        m_readerBytesPerNs = double(taken) / std::max(sleptNs, 1.0);
        return true;
    }
    // A reader that took nothing is busy with something else, and the next
    // wait is the longest; or it is gone, which a look that does not wait
    // (and so is woken by no read) tells.
    m_readerBytesPerNs = double(m_pipeBytes) / double(kLongestWaitNs);
    pollfd pipe{m_writeEnd, POLLOUT, 0};
    return !(::poll(&pipe, 1, 0) > 0 && (pipe.revents & POLLERR) != 0);
}

void StreamFeeder::waitForCall()
{
    m_waiting = true;
    if (m_stop || m_end.load() >= 0 || m_onDisk.load() > m_fed) {
        m_waiting = false;
        return;
    }
    pollfd call{m_wakeUp, POLLIN, 0};
    ::poll(&call, 1, -1);
    takeCalls();
    m_waiting = false;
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
        if (available <= 0) {
            waitForCall();
            continue;
        }
        // What little arrives on a slow link goes in at once.
        const qint64 room = roomInPipe();
        if (room < std::min(available, m_pipeBytes / 2)) {
            if (!waitForReader(m_pipeBytes - room)) {
                closeQuietly(m_writeEnd);
                return;
            }
            continue;
        }
        const Step step = copySome(std::min(available, room));
        if (step == Step::Stopped) {
            closeQuietly(m_writeEnd);
            return;
        }
        if (step == Step::PipeFull) {
            // The count said there was room, but the pipe's slots are
            // taken (by pieces of pages): wait for the first one to free.
            pollfd waits[2] = {{m_wakeUp, POLLIN, 0}, {m_writeEnd, POLLOUT, 0}};
            if (::poll(waits, 2, -1) > 0 && (waits[0].revents & POLLIN) != 0)
                takeCalls();
        }
    }
}
