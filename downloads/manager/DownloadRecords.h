// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/manager/DownloadRecord.h"

#include <QList>
#include <QString>

// The records of unfinished downloads, one file each in the user's state
// folder, named after the download's .part so that a download has one record
// at most. A record is written whole or not at all. Reading them never stops
// the caller: a file that is not a record this program wrote is renamed aside
// and named in a problem, the record of a .part that is gone is removed
// without a word, and a .part that another running copy of the program holds
// is left to it.
class DownloadRecords final
{
public:
    static constexpr qint64 kLargestRecordBytes = 64 * 1024;
    static constexpr QLatin1StringView kSuffix{".record"};
    static constexpr QLatin1StringView kSetAsideSuffix{".unreadable"};

    struct Kept
    {
        DownloadRecord record;
        qint64 partSize = 0; // the .part's length on disk as it was read
    };

    struct Problem
    {
        enum class Code {
            SetAside,    // the file was not a record; it now has setAsidePath
            NotSetAside, // the file was not a record and could not be renamed
        };
        Code code = Code::SetAside;
        QString recordPath;
        QString setAsidePath;
    };

    struct Found
    {
        QList<Kept> kept;
        QList<Problem> problems;
    };

    explicit DownloadRecords(const QString& folder = defaultFolder());

    // $XDG_STATE_HOME/Orvek File Searcher, or ~/.local/state/Orvek File
    // Searcher when it is not set or not an absolute path.
    static QString defaultFolder();
    QString folder() const { return m_folder; }
    QString recordPathFor(const QString& partPath) const;

    // Writes the record, replacing the one of the same .part; false, with the
    // system's reason in *error, when it could not.
    bool save(const DownloadRecord& record, QString* error = nullptr) const;
    // Removes the record of the download with this .part, if there is one.
    void forget(const QString& partPath) const;
    // Every download kept and not held by another copy, in the order of
    // their records' names.
    Found load() const;

private:
    QString m_folder;
};
