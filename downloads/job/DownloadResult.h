// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMetaType>
#include <QString>
#include <QUrl>

// How one download ended.
struct DownloadResult
{
    enum class Status {
        Completed,
        Cancelled,
        Failed,
        Kept, // stopped for a later run, its .part left in place
    };

    Status status = Status::Failed;
    QString targetPath;
    qint64 bytesReceived = 0;
    QString errorText; // the reason in words; empty unless the download failed
    // Of a completed download:
    qint64 size = 0;
    QString sha256;      // lower-case hex
    QString receiptLine; // the verifier's word on it, or why it was not verified
    QUrl sourceUrl;      // where its bytes came from last, after redirects
};

Q_DECLARE_METATYPE(DownloadResult)
