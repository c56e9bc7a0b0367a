// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/job/TransferText.h"

#include <QString>
#include <QUrl>

// What the download manager tells the user about an address, a name chosen
// for a download, a kept download's record or a download that ended badly.
namespace downloadText {

// A file among the records of unfinished downloads that is not one; it was
// renamed to setAsidePath, or could not be when that is empty.
QString recordSetAside(const QString& recordPath, const QString& setAsidePath);

// The download control's notices.
QString addressRefused(const QString& address);
QString notOpened(const QUrl& url, const QString& why);
QString notDownloaded(const QString& fileName, const QString& why);
QString isAFolder(const QString& path);
QString alreadyDownloading(const QString& path);
QString inTheWayOf(const QString& path, const QString& runningTarget);
QString downloadedByAnotherProgram(const QString& path);
QString notEnoughSpace(const QString& folder, const QString& fileName, qint64 needed, qint64 available);
// The download prompt's choice for a file whose download an earlier run
// kept: "Resume (412.0 MB of 1.2 GB)".
QString resumeKept(qint64 received, qint64 total);

// What the download manager tells the user about an address, a name chosen
// for a download or a download that ended badly: a code with its details,
// worded by notice().
struct Notice
{
    enum class Cause {
        AddressRefused,       // path: the address as given
        NotOpened,            // url, navigation
        NotDownloaded,        // path: the download's target; why
        IsAFolder,            // path
        AlreadyDownloading,   // path
        InTheWayOf,           // path, other: the running download's target
        HeldByAnotherProgram, // path: its .part is locked by another download
        NotEnoughSpace,       // path; needed and available bytes in its folder
        RecordSetAside,       // path: a kept download's record that could not be read; other: its new name, if any
    };
    Cause cause = Cause::NotDownloaded;
    QString path;
    QString other;
    QUrl url;
    QString why;
    NavigationFailure navigation;
    qint64 needed = -1;
    qint64 available = -1;
    friend bool operator==(const Notice&, const Notice&) = default;
};
QString notice(const Notice& notice);

} // namespace downloadText
