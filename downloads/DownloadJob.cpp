#include "downloads/DownloadJob.h"

#include "downloads/DownloadText.h"

#include <QNetworkReply>

#include <cerrno>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

constexpr qint64 kChunkBytes = 256 * 1024;

std::filesystem::path nativePath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

} // namespace

DownloadJob::DownloadJob(QNetworkReply* reply, const DownloadRequest& request, const QString& targetPath,
                         std::chrono::milliseconds transferTimeout, QObject* parent)
    : QObject(parent)
    , m_reply(reply)
    , m_request(request)
    , m_targetPath(targetPath)
{
    m_reply->setParent(this);
    m_stallTimer.setSingleShot(true);
    m_stallTimer.setInterval(transferTimeout);
    connect(&m_stallTimer, &QTimer::timeout, this, &DownloadJob::onTimedOut);
}

DownloadJob::~DownloadJob()
{
    // The program is ending mid-download: nothing half-written may stay behind.
    if (m_state != State::Done) {
        releaseReply();
        discardPart();
    }
}

QString DownloadJob::partPathFor(const QString& targetPath)
{
    return targetPath + QStringLiteral(".part");
}

void DownloadJob::start()
{
    if (m_state != State::NotStarted)
        return;
    m_state = State::Running;

    m_part.setFileName(partPath());
    // NewOnly: a .part that is already there belongs to someone else (another
    // download, or the user) and must not be overwritten or, later, removed.
    // Unbuffered: every write reaches the file system at once, so its result
    // is the real one.
    if (!m_part.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        const QString reason = m_part.exists() ? QStringLiteral("a file of that name is already there")
                                               : m_part.errorString();
        fail(QStringLiteral("Could not create \"%1\": %2.").arg(partPath(), reason));
        return;
    }
    m_partCreated = true;

    connect(m_reply, &QNetworkReply::readyRead, this, &DownloadJob::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &DownloadJob::onReplyFinished);
    m_stallTimer.start();
    Q_EMIT progress(m_received, m_request.size);

    // The reply may have buffered data, or finished, before the job took it over.
    if (m_reply->bytesAvailable() > 0)
        onReadyRead();
    if (m_state == State::Running && m_reply->isFinished())
        onReplyFinished();
}

void DownloadJob::cancel()
{
    if (m_state == State::Done)
        return;
    end(DownloadResult::Status::Cancelled, QString());
}

void DownloadJob::onReadyRead()
{
    if (m_state != State::Running)
        return;
    if (!writeAvailable())
        return;
    m_stallTimer.start();
    Q_EMIT progress(m_received, m_request.size);
}

bool DownloadJob::writeAvailable()
{
    while (m_reply->bytesAvailable() > 0) {
        const QByteArray chunk = m_reply->read(kChunkBytes);
        if (chunk.isEmpty())
            break;
        // A short write is tried again: either the rest goes through, or the
        // retry fails and names the reason (disk full, file too large...).
        for (qint64 written = 0; written < chunk.size();) {
            const qint64 n = m_part.write(chunk.constData() + written, chunk.size() - written);
            if (n <= 0) {
                fail(QStringLiteral("Could not write to \"%1\": %2.").arg(m_part.fileName(), m_part.errorString()));
                return false;
            }
            written += n;
        }
        m_received += chunk.size();
    }
    return true;
}

void DownloadJob::onReplyFinished()
{
    if (m_state != State::Running)
        return;
    if (!writeAvailable())
        return;

    const QNetworkReply::NetworkError error = m_reply->error();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (error != QNetworkReply::NoError || status >= 400) {
        fail(downloadText::networkFailure(error, status,
                                          m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(),
                                          m_request.url, m_reply->errorString()));
        return;
    }
    if (m_request.size >= 0 && m_received != m_request.size) {
        fail(QStringLiteral("%1 Only %2 of %3 arrived.")
                 .arg(downloadText::networkFailure(QNetworkReply::RemoteHostClosedError, 0, QString(), m_request.url,
                                                   QString()),
                      downloadText::byteSize(m_received), downloadText::byteSize(m_request.size)));
        return;
    }
    complete();
}

void DownloadJob::onTimedOut()
{
    if (m_state != State::Running)
        return;
    fail(downloadText::networkFailure(QNetworkReply::TimeoutError, 0, QString(), m_request.url, QString()));
}

void DownloadJob::complete()
{
    // A full disk can show only when the last bytes reach it, so the flush and
    // the sync are checked like every write.
    QString syncError;
    if (!m_part.flush())
        syncError = m_part.errorString();
#ifdef Q_OS_UNIX
    else if (::fsync(m_part.handle()) != 0)
        syncError = qt_error_string(errno);
#endif
    if (!syncError.isEmpty()) {
        fail(QStringLiteral("Could not finish writing \"%1\": %2.").arg(m_part.fileName(), syncError));
        return;
    }
    m_part.close();
    if (m_part.error() != QFileDevice::NoError) {
        fail(QStringLiteral("Could not finish writing \"%1\": %2.").arg(m_part.fileName(), m_part.errorString()));
        return;
    }

    // rename() replaces an existing target in one step, so there is never a
    // moment with neither the old file nor the new one.
    std::error_code renameError;
    std::filesystem::rename(nativePath(partPath()), nativePath(m_targetPath), renameError);
    if (renameError) {
        fail(QStringLiteral("Could not rename \"%1\" to \"%2\": %3.")
                 .arg(partPath(), m_targetPath, QString::fromLocal8Bit(renameError.message())));
        return;
    }
    m_partCreated = false;
    end(DownloadResult::Status::Completed, QString());
}

void DownloadJob::fail(const QString& errorText)
{
    end(DownloadResult::Status::Failed, errorText);
}

void DownloadJob::end(DownloadResult::Status status, const QString& errorText)
{
    m_state = State::Done;
    m_stallTimer.stop();
    releaseReply();
    discardPart();

    DownloadResult result;
    result.status = status;
    result.targetPath = m_targetPath;
    result.bytesReceived = m_received;
    result.errorText = errorText;
    Q_EMIT finished(result);
}

void DownloadJob::releaseReply()
{
    if (!m_reply)
        return;
    // abort() emits finished() at once; the job has already decided how it ends.
    m_reply->disconnect(this);
    if (!m_reply->isFinished())
        m_reply->abort();
    m_reply->deleteLater();
    m_reply = nullptr;
}

void DownloadJob::discardPart()
{
    if (m_part.isOpen())
        m_part.close();
    if (m_partCreated) {
        QFile::remove(m_part.fileName());
        m_partCreated = false;
    }
}
