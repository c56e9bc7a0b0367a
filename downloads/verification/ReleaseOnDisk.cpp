// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/verification/ReleaseOnDisk.h"

#include "downloads/verification/SignatureCheck.h"
#include "downloads/verification/VerificationText.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

enum class Opened { Yes, Missing, No };

// Opens `path` for reading when it is a plain file. The name is looked at
// before the open, so a device is never opened at all, and the open file
// after it, so a pipe put in its place meanwhile is still refused; the
// open itself never waits for a writer.
Opened openPlainFile(const QString& path, QFile* file, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status
    {
    };
    if (::stat(name.constData(), &status) != 0) {
        const int cause = errno;
        *error = downloadText::fileNotRead(path, systemError(cause));
        return cause == ENOENT ? Opened::Missing : Opened::No;
    }
    if (!S_ISREG(status.st_mode)) {
        *error = downloadText::fileNotPlain(path);
        return Opened::No;
    }
    const int descriptor = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        const int cause = errno;
        *error = downloadText::fileNotRead(path, systemError(cause));
        return cause == ENOENT ? Opened::Missing : Opened::No;
    }
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        *error = downloadText::fileNotPlain(path);
        return Opened::No;
    }
    if (!file->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        *error = downloadText::fileNotRead(path, file->errorString());
        return Opened::No;
    }
    return Opened::Yes;
}

} // namespace

std::optional<ReleaseFile> ReleaseOnDisk::measure(const QString& path, const QString& fileName, QString* error)
{
    QFile file;
    if (openPlainFile(path, &file, error) != Opened::Yes)
        return std::nullopt;
    // The size is what was hashed, not what the file system said before:
    // a file that grows or shrinks meanwhile is judged by the bytes read.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    qint64 size = 0;
    for (;;) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0) {
            *error = downloadText::fileNotRead(path, file.errorString());
            return std::nullopt;
        }
        if (got == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), got));
        size += got;
    }
    return ReleaseFile{path, fileName, size, hash.result().toHex()};
}

std::optional<FetchedSignature> ReleaseOnDisk::readSignature(const QString& path, QString* error)
{
    QFile file;
    QString problem;
    switch (openPlainFile(path, &file, &problem)) {
    case Opened::Missing:
        *error = problem;
        return FetchedSignature::missing({.cause = SignatureAbsence::Cause::NoFile, .path = path});
    case Opened::No:
        *error = problem;
        return std::nullopt;
    case Opened::Yes:
        break;
    }
    const QByteArray bytes = file.read(SignatureCheck::kMaxSignatureSize + 1);
    if (file.error() != QFileDevice::NoError) {
        *error = downloadText::fileNotRead(path, file.errorString());
        return std::nullopt;
    }
    return FetchedSignature::of(bytes);
}

ReleaseVerdict ReleaseOnDisk::check(const ReleasePins& pins, const ReleaseFile& file, const FetchedSignature& signature)
{
    ReleaseCheck check(pins);
    QEventLoop loop;
    ReleaseVerdict verdict;
    QObject::connect(&check, &ReleaseCheck::finished, &loop, [&](const ReleaseVerdict& found) {
        verdict = found;
        loop.quit();
    });
    check.start(file, signature);
    loop.exec();
    return verdict;
}
