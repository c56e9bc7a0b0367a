// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/PartFile.h"

#include "downloads/job/FilePlacement.h"

#include <QFileInfo>

#include <algorithm>

#include <cerrno>
#include <sys/file.h>
#include <unistd.h>

PartFile::PartFile(const QString& path, QObject* parent)
    : QObject(parent)
    , m_path(path)
{
    connect(&m_sync, &PartSync::synced, this, &PartFile::onSynced);
}

void PartFile::setSyncEvery(std::chrono::milliseconds interval, qint64 bytes)
{
    m_syncInterval = interval;
    m_syncBytes = bytes;
}

std::optional<DownloadFailure> PartFile::failure(DownloadFailure::Kind kind, const QString& error) const
{
    DownloadFailure failure;
    failure.kind = kind;
    failure.path = m_path;
    failure.error = error;
    return failure;
}

std::optional<DownloadFailure> PartFile::create(bool removeLeftOne)
{
    if (removeLeftOne)
        QFile::remove(m_path);
    m_file.setFileName(m_path);
    // NewOnly: a file that is already there is not this download's.
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered))
        return m_file.exists() ? failure(DownloadFailure::Kind::PartTaken)
                               : failure(DownloadFailure::Kind::PartNotCreated, m_file.errorString());
    return lock();
}

std::optional<DownloadFailure> PartFile::takeUp()
{
    // A link is never written through.
    if (QFileInfo(m_path).isSymLink())
        return failure(DownloadFailure::Kind::PartTaken);
    m_file.setFileName(m_path);
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered))
        return failure(DownloadFailure::Kind::PartNotCreated, m_file.errorString());
    return lock();
}

std::optional<DownloadFailure> PartFile::lock()
{
    if (::flock(m_file.handle(), LOCK_EX | LOCK_NB) != 0) {
        m_file.close();
        return failure(DownloadFailure::Kind::PartLocked);
    }
    m_ours = true;
    m_sinceSyncAsked.start();
    return std::nullopt;
}

std::optional<DownloadFailure> PartFile::keepTrusted(qint64 trustedLength, qint64 syncedLength)
{
    const qint64 trusted = std::clamp<qint64>(trustedLength, 0, m_file.size());
    if (m_file.size() > trusted && !m_file.resize(trusted))
        return failure(DownloadFailure::Kind::PartNotStartedOver, m_file.errorString());
    m_length = trusted;
    m_syncedLength = std::min(syncedLength, trusted);
    m_syncAskedLength = m_syncedLength;
    return std::nullopt;
}

std::optional<DownloadFailure> PartFile::cutBack(qint64 length)
{
    m_length = length;
    const bool cut = m_file.resize(length) && m_file.seek(length);
    cutBackSyncs();
    if (!cut)
        return failure(DownloadFailure::Kind::PartNotStartedOver, m_file.errorString());
    return std::nullopt;
}

std::optional<DownloadFailure> PartFile::write(const QByteArray& bytes)
{
    // A short write is tried again: either the rest goes through, or the
    // retry fails and names the reason (disk full, file too large...).
    for (qint64 written = 0; written < bytes.size();) {
        const qint64 n = m_file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0)
            return failure(DownloadFailure::Kind::PartNotWritten, m_file.errorString());
        written += n;
    }
    m_length += bytes.size();
    return std::nullopt;
}

bool PartFile::seekToEnd()
{
    return m_file.seek(m_length);
}

void PartFile::sync(bool now)
{
    const bool timed = m_syncInterval.count() > 0;
    const bool sized = m_syncBytes > 0;
    if ((!timed && !sized) || !m_file.isOpen() || m_length == m_syncAskedLength)
        return;
    if (!now) {
        const bool due = (timed && m_sinceSyncAsked.elapsed() >= m_syncInterval.count())
                         || (sized && m_length - m_syncAskedLength >= m_syncBytes);
        // A disk slower than the network would pile requests up; the next
        // write asks again.
        if (!due || m_sync.busy())
            return;
    }
    m_syncAskedLength = m_length;
    m_sinceSyncAsked.start();
    m_sync.request(m_file.handle(), m_length);
}

std::optional<DownloadFailure> PartFile::finish()
{
    // The sync below covers whatever one under way would.
    m_sync.forget();
    QString syncError;
    if (!m_file.flush())
        syncError = m_file.errorString();
    else if (::fsync(m_file.handle()) != 0)
        syncError = qt_error_string(errno);
    if (!syncError.isEmpty())
        return failure(DownloadFailure::Kind::PartNotFinished, syncError);
    onSynced(m_length);
    return std::nullopt;
}

void PartFile::onSynced(qint64 length)
{
    // A sync of bytes since cut away says nothing about the ones there now.
    if (length <= m_syncedLength || length > m_length)
        return;
    m_syncedLength = length;
    Q_EMIT synced(length);
}

void PartFile::cutBackSyncs()
{
    m_sync.forget();
    m_syncAskedLength = std::min(m_syncAskedLength, m_length);
    if (m_syncedLength > m_length) {
        m_syncedLength = m_length;
        Q_EMIT synced(m_syncedLength);
    }
}

bool PartFile::nameLeadsHere() const
{
    return namesOpenFile(m_path, m_file.handle());
}

std::optional<DownloadFailure> PartFile::checkStillOurs()
{
    if (nameLeadsHere())
        return std::nullopt;
    m_ours = false;
    return failure(DownloadFailure::Kind::PartReplaced);
}

void PartFile::letGo()
{
    m_file.close();
    m_ours = false;
}

void PartFile::discard()
{
    m_sync.forget();
    const bool ours = m_ours && m_file.isOpen() && nameLeadsHere();
    if (m_file.isOpen())
        m_file.close();
    if (ours)
        QFile::remove(m_path);
    m_ours = false;
}

void PartFile::release()
{
    m_sync.forget();
    // A later run, or another copy of the program, takes the lock up again;
    // the bytes were written unbuffered, so nothing waits to be flushed.
    if (m_file.isOpen()) {
        ::flock(m_file.handle(), LOCK_UN);
        m_file.close();
    }
    m_ours = false;
}
