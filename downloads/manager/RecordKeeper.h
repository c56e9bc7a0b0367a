// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/job/DownloadResult.h"
#include "downloads/manager/DownloadRecords.h"
#include "downloads/manager/PartTrust.h"

#include <QByteArray>
#include <QSet>
#include <QString>

class DownloadJob;

// The records of this run's downloads, kept up with what a crash would leave
// of each: written once its .part exists, rewritten as more of it reaches the
// disk, and removed when it completes or is cancelled. Also how far the .part
// of a record an earlier run kept may be trusted, and its removal.
class RecordKeeper final
{
public:
    // Where the records are kept; DownloadRecords::defaultFolder() unless set.
    void setFolder(const QString& folder) { m_records = DownloadRecords(folder); }
    QString folder() const { return m_records.folder(); }
    // Whether downloads are recorded as they run (they are unless told otherwise).
    void setKept(bool kept) { m_kept = kept; }

    DownloadRecords::Found load() const { return m_records.load(); }
    // synced: more of the .part known to be on the disk than the job says, if any.
    void write(const DownloadJob* job, qint64 synced = -1);
    // Kept, the record stays for a later run with the last of what is known;
    // otherwise there is nothing left to resume.
    void ended(const DownloadJob* job, DownloadResult::Status status);
    // Whether the job's record is this run's to keep up and to remove.
    bool isRecorded(const DownloadJob* job) const { return m_recorded.contains(job); }
    void forget(const QString& partPath) const { m_records.forget(partPath); }

    PartTrust trustOf(const DownloadRecords::Kept& kept);
    // Removes a kept .part that nobody holds, and its record.
    void discard(const DownloadRecords::Kept& kept) const;

private:
    DownloadRecords m_records;
    bool m_kept = true;
    QSet<const DownloadJob*> m_recorded;
    QByteArray m_bootId; // read when first needed
};
