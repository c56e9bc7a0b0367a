// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/job/DownloadResult.h"
#include "downloads/job/PartSync.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>

#include <chrono>
#include <optional>

// The .part one download is written to, for as long as the job holds it:
// made new, or taken up from an earlier run, and locked either way, so that
// another copy of the program can tell it is in use and a .part nobody holds
// that it was left behind. Every write goes straight to the file system, so
// its result is the real one. length() is how many of its bytes count; no
// write ever lands past them. Only a file it made, or took up, is ever
// removed, and only while its name still leads to it: a link or another file
// put in its place is left as it is. A failure comes back as the download's.
class PartFile final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PartFile)

public:
    explicit PartFile(const QString& path, QObject* parent = nullptr);

    QString path() const { return m_path; }
    bool isOpen() const { return m_file.isOpen(); }
    // For reading it back on another thread; valid while isOpen().
    int handle() const { return m_file.handle(); }
    qint64 length() const { return m_length; }
    // The first syncedLength() bytes were on the disk when a sync returned.
    qint64 syncedLength() const { return m_syncedLength; }

    // What has been written is put on the disk, off the event loop, every
    // interval or every so many bytes; neither set, never.
    void setSyncEvery(std::chrono::milliseconds interval, qint64 bytes);

    // Makes the file; one of its name already there belongs to someone else
    // (another download, or the user), unless removeLeftOne says it was left
    // behind by a program that ended mid-way: then it goes first, link or
    // file, so nothing it leads to is written through.
    std::optional<DownloadFailure> create(bool removeLeftOne);
    // Takes up a file an earlier run left: a plain one that nobody else
    // holds. From here on it is this object's, to remove as one it made.
    std::optional<DownloadFailure> takeUp();
    // Of a file taken up, only the first trustedLength bytes count: any past
    // them may be stale and are cut away. Of those, syncedLength are known to
    // be on the disk.
    std::optional<DownloadFailure> keepTrusted(qint64 trustedLength, qint64 syncedLength);
    // Cuts the file back to its first length bytes; the next write goes after them.
    std::optional<DownloadFailure> cutBack(qint64 length);
    // Writes all of bytes after the ones that count.
    std::optional<DownloadFailure> write(const QByteArray& bytes);
    // The next write goes after the bytes that count; false when it cannot.
    bool seekToEnd();
    // Whether the file is exactly as long as the bytes that count: nothing
    // cut it back or made it longer behind this object's back.
    bool isAsWritten() const { return m_file.size() == m_length; }

    // Puts what has been written on the disk now if anything was since the
    // last request, or when it is time to.
    void syncNow() { sync(true); }
    void syncIfDue() { sync(false); }
    // Every byte is in: flushed and synced here and now, as a full disk may
    // show only then.
    std::optional<DownloadFailure> finish();

    // Whether the name still leads to the file held: the same regular file,
    // not a link to it, nor another file put in its place.
    bool nameLeadsHere() const;
    // As nameLeadsHere(), but a name that leads elsewhere is a failure, and
    // what it leads to is not this object's to remove.
    std::optional<DownloadFailure> checkStillOurs();

    // The file was given its final name, or is left under this one for the
    // user: closed, and no longer this object's to remove.
    void letGo();
    // Closes the file and removes it, if it is still this object's.
    void discard();
    // Closes the file and unlocks it, leaving it where it is for a later run.
    void release();

Q_SIGNALS:
    // The first length bytes are on the disk; the figure only falls when the
    // file is cut back.
    void synced(qint64 length);

private:
    std::optional<DownloadFailure> lock();
    void sync(bool now);
    void onSynced(qint64 length);
    // A sync asked before a cut says nothing about the bytes there now.
    void cutBackSyncs();
    std::optional<DownloadFailure> failure(DownloadFailure::Kind kind, const QString& error = QString()) const;

    QString m_path;
    QFile m_file;
    bool m_ours = false; // made or taken up here: to remove on discard()
    qint64 m_length = 0;
    PartSync m_sync;
    std::chrono::milliseconds m_syncInterval{0};
    qint64 m_syncBytes = 0;
    QElapsedTimer m_sinceSyncAsked;
    qint64 m_syncAskedLength = 0;
    qint64 m_syncedLength = 0;
};
