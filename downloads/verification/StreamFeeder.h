// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <thread>

// Copies a file that is still being written into a pipe, on a thread of its
// own, so the program reading the pipe (gpgv) keeps pace with the download
// whatever the event loop is busy with. The bytes go from the page cache to
// the pipe without passing through this process (splice), and only as far as
// the writer has said they are on disk; the pipe is the only buffer.
//
// The pipe is topped up only once the reader has taken half of it, never
// after each read: a writer waiting on a full pipe is woken by every read
// that frees room in it, and gpgv reads in small pieces, so it would pay for
// a wake-up (and share its processor with this thread) every few kilobytes.
class StreamFeeder final
{
    Q_DISABLE_COPY_MOVE(StreamFeeder)

public:
    // Reads from its own duplicate of `sourceFd`, from offset 0; nullptr,
    // with *error set, when the pipe or the thread cannot be made.
    static std::unique_ptr<StreamFeeder> start(int sourceFd, qint64 pipeBytes, QString* error);
    // Stops the thread at once, whatever it was doing.
    ~StreamFeeder();

    // The pipe's read end, for the reader's standard input.
    int readEnd() const { return m_readEnd; }
    // Closes this process's copy of the read end, once the reader has its own.
    void closeReadEnd();

    // The file now holds `bytes` bytes, all written.
    void grew(qint64 bytes);
    // The file is complete at `size` bytes: once they are in, the pipe closes.
    void ended(qint64 size);

    // Every byte up to the end is in the pipe, and it is closed.
    bool fedAll() const { return m_fedAll.load(); }
    // The errno of a read that failed; 0 when none did. The pipe is then
    // closed early, so the reader ends.
    int readError() const { return m_readError.load(); }

private:
    StreamFeeder() = default;
    // Moved: some bytes went in. PipeFull: none fit now. Stopped: the reader
    // is gone, or the file could not be read.
    enum class Step { Moved, PipeFull, Stopped };

    void run();
    void wake();
    Step copySome(qint64 limit);
    // What the pipe can take now, by what it holds.
    qint64 roomInPipe() const;
    // Sleeps until the reader has likely taken the pipe, which holds
    // `queued` bytes, down to half; a call to stop ends it early. False when
    // the reader is gone.
    bool waitForReader(qint64 queued);
    // Sleeps until a call says there is more on disk, the end, or stop.
    void waitForCall();
    void takeCalls();

    int m_source = -1;
    int m_readEnd = -1;
    int m_writeEnd = -1;
    int m_wakeUp = -1; // an eventfd: new bytes, the end, or stop
    qint64 m_pipeBytes = 0;
    // Set while the thread waits for a call: only then do grew() and
    // ended() wake it, so the writer pays no system call for every write.
    std::atomic<bool> m_waiting{false};
    std::atomic<qint64> m_onDisk{0};
    std::atomic<qint64> m_end{-1};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_fedAll{false};
    std::atomic<int> m_readError{0};
    // The thread's own.
    qint64 m_fed = 0;
    bool m_spliceWorks = true;
    double m_readerBytesPerNs = 1.0; // how fast the reader took the pipe down last time
    std::thread m_thread;
};
