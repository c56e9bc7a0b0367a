// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/manager/RecordKeeper.h"

#include "downloads/job/DownloadJob.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Puts a .part its job has let go of on the disk: what a kept download
// leaves must outlast a power cut too. Its length, or -1 when it could not.
qint64 syncReleasedPart(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat status = {};
    const bool synced = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ::fdatasync(fd) == 0;
    ::close(fd);
    return synced ? qint64(status.st_size) : -1;
}

} // namespace

void RecordKeeper::write(const DownloadJob* job, qint64 synced)
{
    // A record names the .part beside its target; once a finished file is
    // given another name there is nothing left to resume.
    if (!m_kept || job->partPath() != DownloadJob::partPathFor(job->targetPath()))
        return;
    if (m_bootId.isEmpty())
        m_bootId = DownloadRecord::currentBootId();
    DownloadRecord record;
    record.setChosenUrl(job->request().requestedUrl);
    record.setSourceUrl(job->sourceUrl());
    record.etag = job->etag();
    record.lastModified = job->lastModified();
    record.total = job->totalBytes();
    record.targetPath = job->targetPath();
    record.partPath = job->partPath();
    record.bootId = m_bootId;
    record.syncedLength = std::max(job->syncedLength(), std::min(synced, job->bytesReceived()));
    // A folder that refuses the record costs only a resume after a crash:
    // the download itself goes on.
    if (m_records.save(record))
        m_recorded.insert(job);
}

void RecordKeeper::ended(const DownloadJob* job, DownloadResult::Status status)
{
    if (!m_recorded.contains(job))
        return;
    if (status == DownloadResult::Status::Kept)
        write(job, syncReleasedPart(job->partPath()));
    else
        m_records.forget(job->partPath());
    m_recorded.remove(job);
}

PartTrust RecordKeeper::trustOf(const DownloadRecords::Kept& kept)
{
    if (m_bootId.isEmpty())
        m_bootId = DownloadRecord::currentBootId();
    const bool sameBoot = !m_bootId.isEmpty() && kept.record.bootId == m_bootId;
    return PartTrust::of(kept.partSize, kept.record.syncedLength, kept.record.total, sameBoot);
}

void RecordKeeper::discard(const DownloadRecords::Kept& kept) const
{
    const QByteArray path = QFile::encodeName(kept.record.partPath);
    // Only a .part nobody holds: one another copy took up since is its own.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat status = {};
        const bool ours = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (ours)
            ::unlink(path.constData());
        ::close(fd);
        if (!ours)
            return;
    } else if (errno != ENOENT) {
        return;
    }
    m_records.forget(kept.record.partPath);
}
