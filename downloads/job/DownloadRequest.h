// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>

// What a server offers for download, as the user is asked about it.
struct DownloadRequest
{
    QUrl url;            // the address the file comes from, after any redirects
    QUrl requestedUrl;   // the address as navigated, before any redirects
    QString fileName;    // already made safe to save under
    QString contentType; // the media type as sent, without parameters; empty if none was sent
    qint64 size = -1;    // in bytes; -1 when the server did not say
    // Other addresses of the same file, tried in order once the host of url
    // fails; only a file whose every byte is pinned has any, as only the pin
    // makes a stranger's bytes safe to keep.
    QList<QUrl> mirrors;
    QString mirrorsProblem; // why the mirrors that were to be listed are not, in words; empty if none

    QString host() const { return url.host(); }

    friend bool operator==(const DownloadRequest&, const DownloadRequest&) = default;
};

Q_DECLARE_METATYPE(DownloadRequest)
