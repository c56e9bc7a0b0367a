#pragma once

#include <QMetaType>
#include <QString>

// How one download ended.
struct DownloadResult
{
    enum class Status { Completed, Cancelled, Failed };

    Status status = Status::Failed;
    QString targetPath;
    qint64 bytesReceived = 0;
    QString errorText; // the reason in words; empty unless the download failed
};

Q_DECLARE_METATYPE(DownloadResult)
