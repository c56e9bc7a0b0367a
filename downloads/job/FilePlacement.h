// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

// Which file a name led to at one moment, so a later step can tell whether it
// is still the same file.
struct FileIdentity
{
    qulonglong device = 0;
    qulonglong inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The file at path now (a link is not followed); no value when there is none.
std::optional<FileIdentity> fileIdentity(const QString& path);

// Whether path leads to the file open as fd: the same regular file, not a
// link to it, nor another file put in its place.
bool namesOpenFile(const QString& path, int fd);

enum class Placement { Placed, NameTaken, Failed };

// Moves from onto to in one step. It never replaces a file at to unless that
// is exactly the file mayReplace names (the one the user agreed to replace);
// anything else there gives NameTaken and leaves both files as they were.
// error gets the reason on Failed.
Placement placeFile(const QString& from, const QString& to, const std::optional<FileIdentity>& mayReplace,
                    QString* error);

// Whether another process holds the lock a running download keeps on its
// .part; a .part nobody holds was left by a program that ended mid-way.
bool isHeldByAnotherDownload(const QString& partPath);
