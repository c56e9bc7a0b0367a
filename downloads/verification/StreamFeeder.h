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

    int m_source = -1;
    int m_readEnd = -1;
    int m_writeEnd = -1;
    int m_wakeUp = -1; // an eventfd: new bytes, the end, or stop
    std::atomic<qint64> m_onDisk{0};
    std::atomic<qint64> m_end{-1};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_fedAll{false};
    std::atomic<int> m_readError{0};
    qint64 m_fed = 0; // the thread's own
    bool m_spliceWorks = true;
    std::thread m_thread;
};
