// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/manager/DownloadRecords.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens without following a link and without waiting on a pipe or a device
// that someone named like a record or a .part.
class OpenedFile
{
public:
    explicit OpenedFile(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC))
        , m_error(m_fd < 0 ? errno : 0)
    {
        if (m_fd >= 0 && ::fstat(m_fd, &m_status) != 0)
            m_error = errno;
    }
    ~OpenedFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    int fd() const { return m_fd; }
    int error() const { return m_error; }
    bool isRegularFile() const { return m_fd >= 0 && m_error == 0 && S_ISREG(m_status.st_mode); }
    qint64 size() const { return qint64(m_status.st_size); }

    QByteArray read(qint64 most) const
    {
        QByteArray bytes(most, Qt::Uninitialized);
        qint64 got = 0;
        while (got < most) {
            const ssize_t n = ::read(m_fd, bytes.data() + got, std::size_t(most - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        bytes.resize(got);
        return bytes;
    }

private:
    int m_fd = -1;
    int m_error = 0;
    struct stat m_status = {};
};

} // namespace

DownloadRecords::DownloadRecords(const QString& folder)
    : m_folder(QDir::cleanPath(folder))
{
}

QString DownloadRecords::defaultFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(state) + QStringLiteral("/Orvek File Searcher");
}

QString DownloadRecords::recordPathFor(const QString& partPath) const
{
    const QByteArray name = QCryptographicHash::hash(partPath.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return m_folder + u'/' + QString::fromLatin1(name) + kSuffix;
}

bool DownloadRecords::save(const DownloadRecord& record, QString* error) const
{
    // The folder is the user's alone: a record says what they download and where.
    if (!QDir(m_folder).exists()) {
        QDir().mkpath(QFileInfo(m_folder).path());
        if (::mkdir(QFile::encodeName(m_folder).constData(), 0700) != 0 && errno != EEXIST) {
            if (error)
                *error = qt_error_string(errno);
            return false;
        }
    }
    QSaveFile file(recordPathFor(record.partPath));
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // toJson() leaves the user information out of the addresses.
    file.write(record.toJson());
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

void DownloadRecords::forget(const QString& partPath) const
{
    QFile::remove(recordPathFor(partPath));
}

DownloadRecords::Found DownloadRecords::load() const
{
    Found found;
    const QDir folder(m_folder);
    // With nothing ever kept there is no folder, and nothing to do.
    if (!folder.exists())
        return found;
    const QStringList names =
        folder.entryList({QStringLiteral("*") + kSuffix}, QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Name);

    const auto setAside = [&found](const QString& path) {
        Problem problem;
        problem.recordPath = path;
        problem.setAsidePath = path + kSetAsideSuffix;
        if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(problem.setAsidePath).constData()) != 0) {
            problem.code = Problem::Code::NotSetAside;
            problem.setAsidePath.clear();
        }
        found.problems.append(problem);
    };

    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        std::optional<DownloadRecord> record;
        {
            const OpenedFile file(path);
            // Gone since the folder was listed: nothing to say about it.
            if (file.error() == ENOENT)
                continue;
            if (file.isRegularFile() && file.size() <= kLargestRecordBytes)
                record = DownloadRecord::fromJson(file.read(kLargestRecordBytes + 1));
        }
        // A record under another download's name, a copy say, would make
        // two of one .part.
        if (!record || QFileInfo(recordPathFor(record->partPath)).fileName() != name) {
            setAside(path);
            continue;
        }

        const OpenedFile part(record->partPath);
        if (part.error() == ENOENT) {
            QFile::remove(path);
            continue;
        }
        // A link or a pipe in the .part's place is not what was written.
        if (!part.isRegularFile()) {
            setAside(path);
            continue;
        }
        // Shared, so two copies starting at once do not hide it from each other.
        if (::flock(part.fd(), LOCK_SH | LOCK_NB) != 0)
            continue;
        found.kept.append({*record, part.size()});
    }
    return found;
}
