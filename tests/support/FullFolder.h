// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// A folder on a file system of its own that holds only a few pages, filled
// until `room` bytes are left, for tests of what a full disk does to the code
// that writes there. It is a tmpfs mounted in a mount namespace the calling
// thread takes for itself, with nothing shared back, so no other process
// sees it; that needs CAP_SYS_ADMIN. Processes the thread starts see it too.
class FullFolder final
{
public:
    static constexpr qint64 kPage = 4096;
    // Whether a file or folder may still be made there, whatever the room.
    enum class Inodes { Left, NoneLeft };

    // `room` is a whole number of pages.
    FullFolder(const QString& path, qint64 room, Inodes inodes = Inodes::Left);
    ~FullFolder(); // unmounts it
    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;

    // Empty when the folder is mounted and full; else why not, in words, to
    // skip the test with.
    QString problem() const { return m_problem; }
    QString path() const { return m_path; }
    // What is in the folder besides the bytes that fill it.
    QStringList entries() const;

private:
    QString m_path;
    QString m_problem;
    bool m_mounted = false;
};
