// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// What is kept of an unfinished download so that a later run can ask for the
// rest of the same file and check it as the first run would have. It holds no
// secret: the addresses lose their user information on the way in.
struct DownloadRecord
{
    // The address the user chose; it also names the pin the file is checked
    // against, unless pinnedName does.
    QUrl chosenUrl;
    // The address the bytes came from, after redirects.
    QUrl sourceUrl;
    // The validators the answer gave: a strong ETag, else Last-Modified.
    QByteArray etag;
    QByteArray lastModified;
    qint64 total = -1; // -1: the server did not say
    QString targetPath;
    QString partPath;
    QString pinnedName;
    // The boot the bytes of the .part were written in
    // (/proc/sys/kernel/random/boot_id), and how many of them are known to
    // have reached the disk.
    QByteArray bootId;
    qint64 syncedLength = 0;

    bool operator==(const DownloadRecord&) const = default;

    // Keeps the record's addresses free of user names and passwords.
    void setChosenUrl(const QUrl& url) { chosenUrl = withoutCredentials(url); }
    void setSourceUrl(const QUrl& url) { sourceUrl = withoutCredentials(url); }

    QByteArray toJson() const;
    // The record in a file's bytes, read as hostile input: no value when it
    // is not a record this program would have written.
    static std::optional<DownloadRecord> fromJson(const QByteArray& json);

    static QUrl withoutCredentials(const QUrl& url);
    // The boot this program runs in; empty when the system does not say.
    static QByteArray currentBootId();
};
