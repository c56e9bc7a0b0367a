// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/FilePlacement.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Moves a file to its final name without destroying one that the caller did not agree to lose, and
// tells which file a name or a lock belongs to. A FileIdentity taken earlier with fileIdentity()
// comes back to placeFile() as mayReplace, where it is compared with what is found at the target.
// Failures are read from errno straight after the call that set it, before another call can change
// it.
QString reason(int error)
{
    return qt_error_string(error);
}

bool exchangeUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

} // namespace

// Gives no value for any lstat failure, a folder that cannot be searched as well as a missing
// name.
std::optional<FileIdentity> fileIdentity(const QString& path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    FileIdentity identity;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    // 5 s and 7 ns become 5,000,000,007, so two writes within one second can still differ.
    identity.modifiedNs = qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    return identity;
}

bool namesOpenFile(const QString& path, int fd)
{
    struct stat open
    {
    };
    struct stat named
    {
    };
    if (fd < 0 || ::fstat(fd, &open) != 0 || ::lstat(QFile::encodeName(path).constData(), &named) != 0)
        return false;
    // lstat describes a link itself, so a link to the open file fails S_ISREG.
    return S_ISREG(named.st_mode) && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

Placement placeFile(const QString& from, const QString& to, const std::optional<FileIdentity>& mayReplace,
                    QString* error)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);

    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return Placement::Placed;
    int failure = errno;
    if (exchangeUnsupported(failure)) {
        // A file system without it: a hard link is just as unable to replace.
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return Placement::Placed;
        }
        // link() reports a taken name as EEXIST too, so the check below serves both ways of
        // placing.
        failure = errno;
    }
    if (failure != EEXIST) {
        *error = reason(failure);
        return Placement::Failed;
    }
    if (!mayReplace)
        return Placement::NameTaken;

    // Swap the two, then look at what came out: only the file the user agreed
    // to replace is thrown away; anything else is swapped back untouched.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0) {
        // After the swap, from names what stood at the target.
        if (fileIdentity(from) == mayReplace) {
            ::unlink(source.constData());
            return Placement::Placed;
        }
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) != 0) {
            *error = reason(errno);
            return Placement::Failed;
        }
        return Placement::NameTaken;
    }
    failure = errno;
    if (!exchangeUnsupported(failure)) {
        *error = reason(failure);
        return Placement::Failed;
    }
    // Without an exchange the target has to be compared first, as rename() leaves nothing of it to
    // look at.
    if (fileIdentity(to) != mayReplace)
        return Placement::NameTaken;
    if (::rename(source.constData(), target.constData()) != 0) {
        *error = reason(errno);
        return Placement::Failed;
    }
    return Placement::Placed;
}

bool isHeldByAnotherDownload(const QString& partPath)
{
    const int fd = ::open(QFile::encodeName(partPath).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // A flock belongs to the open file, so a lock this process took through another descriptor
    // also counts as held. If the lock is won here, close() gives it back.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}
