// SPDX-License-Identifier: GPL-3.0-or-later
#include "FullFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Mounts a small tmpfs on the folder, writes a filler file until the file system takes no more,
// then shortens it by `room`. The constructor leaves the reason for a failure in m_problem, while
// m_mounted alone decides whether the destructor unmounts. The filler's fixed name lets entries()
// leave it out.
const QString kFiller = QStringLiteral(".filler");

QString failed(const char* what)
{
    return QStringLiteral("%1 failed: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// The first call moves the thread into a mount namespace of its own. Its
// mounts must not travel back to the namespace it came from, where "/" is
// often shared.
QString ownMountNamespace()
{
    // Set once for the whole process: later calls get the first outcome without unsharing again,
    // so every FullFolder belongs on the thread that made the first.
    static const QString problem = []() -> QString {
        if (::unshare(CLONE_NEWNS) != 0)
            return failed("unshare(CLONE_NEWNS)");
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return failed("making / private");
        return {};
    }();
    return problem;
}

} // namespace

FullFolder::FullFolder(const QString& path, qint64 room, Inodes inodes)
    : m_path(path)
{
    if (!QDir().mkpath(path)) {
        m_problem = QStringLiteral("%1 could not be made").arg(path);
        return;
    }
    m_problem = ownMountNamespace();
    if (!m_problem.isEmpty())
        return;
    // For a room of 8192 this is 65536 + 8192 = 73728 bytes; a filler that takes them all is later
    // cut back to 65536.
    QByteArray options = "size=" + QByteArray::number(16 * kPage + room) + ",mode=0700";
    // The folder itself and the filler.
    if (inodes == Inodes::NoneLeft)
        options += ",nr_inodes=2";
    if (::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData())
        != 0) {
        m_problem = failed("mounting a tmpfs");
        return;
    }
    m_mounted = true;

    const QByteArray filler = QFile::encodeName(QDir(path).filePath(kFiller));
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_problem = failed("creating the filler");
        return;
    }
    const QByteArray page(kPage, 'f');
    qint64 size = 0;
    for (;;) {
        const ssize_t written = ::write(fd, page.constData(), size_t(page.size()));
        if (written <= 0)
            break;
        size += written;
    }
    // errno must still be the last write's, so no other call may come between the loop and this
    // test.
    if (errno != ENOSPC)
        m_problem = failed("filling the tmpfs");
    else if (::ftruncate(fd, size - room) != 0)
        m_problem = failed("making room in the tmpfs");
    ::close(fd);
}

FullFolder::~FullFolder()
{
    // Detaching works even while something in the folder is still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
}

QStringList FullFolder::entries() const
{
    QStringList names = QDir(m_path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    names.removeOne(kFiller);
    return names;
}
