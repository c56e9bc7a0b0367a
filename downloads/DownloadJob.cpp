// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/DownloadJob.h"

#include "downloads/DownloadText.h"

#include <QDateTime>

#include <cerrno>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The most that is held in memory at a time, both when writing arriving bytes and when reading the
// .part back.
constexpr qint64 kChunkBytes = 256 * 1024;

bool isRetryableStatus(int status)
{
    // Server errors, a request timeout (408) and too many requests (429) may pass with time. Other
    // statuses that are not handled earlier end the job.
    return status >= 500 || status == 408 || status == 429;
}

bool isRetryableError(QNetworkReply::NetworkError error)
{
    // Only errors that a later attempt may not meet again are listed; any other error fails the
    // job without a retry.
    switch (error) {
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return false;
    }
}

// "bytes 100-999/1000": whether it is exactly the rest from start of a file of total bytes.
bool isRestFrom(const QByteArray& contentRange, qint64 start, qint64 total)
{
    const QByteArray value = contentRange.trimmed();
    if (!value.startsWith("bytes "))
        return false;
    const QList<QByteArray> rangeAndTotal = value.mid(6).trimmed().split('/');
    if (rangeAndTotal.size() != 2)
        return false;
    const QList<QByteArray> firstAndLast = rangeAndTotal.at(0).split('-');
    if (firstAndLast.size() != 2)
        return false;
    bool ok1 = false;
    bool ok2 = false;
    bool ok3 = false;
    const qint64 first = firstAndLast.at(0).trimmed().toLongLong(&ok1);
    const qint64 last = firstAndLast.at(1).trimmed().toLongLong(&ok2);
    const qint64 length = rangeAndTotal.at(1).trimmed().toLongLong(&ok3);
    // Positions count from 0 and the last one is included, so the rest of a 1000-byte file from
    // 100 on must end at 999.
    return ok1 && ok2 && ok3 && first == start && length == total && last == total - 1;
}

QString secondsText(std::chrono::milliseconds delay)
{
    // Rounds up and shows at least one second: 1500 ms becomes "2 s" and 0 ms becomes "1 s".
    const qint64 seconds = std::max<qint64>(1, (delay.count() + 999) / 1000);
    return QStringLiteral("%1 s").arg(seconds);
}

} // namespace

// The transfer handed in is only stored here; its signals are connected in start(), so nothing is
// written and no state changes before that call.
DownloadJob::DownloadJob(std::unique_ptr<HttpTransfer> transfer, const DownloadRequest& request,
                         const QString& targetPath, const DownloadSettings& settings, QObject* parent)
    : QObject(parent)
    , m_transfer(std::move(transfer))
    , m_request(request)
    , m_targetPath(targetPath)
    , m_partPath(partPathFor(targetPath))
    , m_settings(settings)
{
    m_retryTimer.setSingleShot(true);
    // Qt's default coarse timer may fire up to five per cent early, which could be before the time
    // a server asked for.
    m_retryTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_retryTimer, &QTimer::timeout, this, &DownloadJob::sendRequest);
}

DownloadJob::~DownloadJob()
{
    // The program is ending mid-download: nothing half-written may stay behind.
    if (m_state != State::Done) {
        dropTransfer();
        if (m_verifier)
            m_verifier->cancel();
        discardPart();
    }
}

QString DownloadJob::partPathFor(const QString& targetPath)
{
    return targetPath + QStringLiteral(".part");
}

// Reads a Retry-After value, either seconds or an HTTP date, as a wait from `now`. "120" gives
// 120,000 ms, a date already past gives 0, and empty, negative or unreadable values give nothing,
// so that broken() falls back on its own delays.
std::optional<std::chrono::milliseconds> DownloadJob::retryAfter(const QByteArray& value, const QDateTime& now)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool isNumber = false;
    // Seconds are cut to one day before they are multiplied, so a huge number cannot overflow. A
    // number too long for 64 bits is no number here and then fails as a date.
    const qint64 seconds = text.toLongLong(&isNumber);
    if (isNumber)
        return seconds < 0 ? std::nullopt
                           : std::optional(std::chrono::milliseconds(std::min<qint64>(seconds, 86'400) * 1000));
    // An HTTP date ("Wed, 21 Oct 2015 07:28:00 GMT") is an RFC 2822 one with
    // its zone spelt out.
    QString date = QString::fromLatin1(text);
    if (date.endsWith(QStringLiteral(" GMT")))
        date = date.chopped(4) + QStringLiteral(" +0000");
    const QDateTime when = QDateTime::fromString(date, Qt::RFC2822Date);
    if (!when.isValid())
        return std::nullopt;
    return std::chrono::milliseconds(std::max<qint64>(0, now.msecsTo(when)));
}

void DownloadJob::start()
{
    // A job runs once; a second call does nothing.
    if (m_state != State::NotStarted)
        return;
    m_state = State::Transferring;
    m_total = m_request.size;
    // Retries go here. It begins as the request's address and is replaced by the address that
    // answers a fresh retry.
    m_resumeUrl = m_request.url;

    // A .part left behind by a program that ended mid-way goes first, link
    // or file, so nothing it leads to is written through.
    if (m_startOverPart)
        QFile::remove(m_partPath);
    m_part.setFileName(m_partPath);
    // NewOnly: a .part that is already there belongs to someone else (another
    // download, or the user). Unbuffered: every write reaches the file system at once, so its result
    // is the real one.
    if (!m_part.open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        // Reached before m_partCreated is set, so fail() leaves the existing file alone.
        const QString reason =
            m_part.exists() ? QStringLiteral("a file of that name is already there") : m_part.errorString();
        fail(QStringLiteral("Could not create \"%1\": %2.").arg(m_partPath, reason));
        return;
    }
    // The lock tells a later copy of this program that the .part is in use,
    // and a .part nobody holds that it was left behind.
    if (::flock(m_part.handle(), LOCK_EX | LOCK_NB) != 0) {
        m_part.close();
        fail(QStringLiteral("Could not create \"%1\": another download is writing it.").arg(m_partPath));
        return;
    }
    // From here on the .part is this job's own, and discardPart() may delete it.
    m_partCreated = true;

    // Made now, so a verifier can start on the bytes while they arrive.
    m_verifier =
        m_settings.verifierFactory ? m_settings.verifierFactory(m_request.requestedUrl, m_settings.http) : nullptr;
    if (m_verifier) {
        connect(m_verifier.get(), &DownloadVerifier::finished, this, &DownloadJob::onVerified);
        m_verifier->transferStarted(m_partPath, m_request.requestedUrl);
    }

    // The first transfer's headersArrived is not connected yet, so its validators and length are
    // read directly. The length replaces the size from the request.
    takeValidators();
    // Moves the transfer out of the member and back into it, which for the first transfer serves
    // only to connect and set it up.
    adopt(std::move(m_transfer));
    Q_EMIT progress(m_received, m_total);
    // The first answer's body may be waiting, or over, already.
    if (m_transfer && m_transfer->bytesAvailable() > 0)
        onReadyRead();
    // The state is asked again because onReadyRead() may have failed the job, for instance on a
    // full disk.
    if (m_state == State::Transferring && m_transfer && m_transfer->isFinished())
        onTransferFinished();
}

void DownloadJob::cancel()
{
    // Waiting, verifying and a taken name can all be cancelled. After giving up, the result
    // carries the last failure, so the reason is not lost.
    if (m_state == State::Done || m_state == State::NotStarted)
        return;
    end(DownloadResult::Status::Cancelled, m_state == State::GaveUp ? m_lastFailure : QString());
}

void DownloadJob::retry()
{
    if (m_state != State::GaveUp)
        return;
    // A retry by hand gets the full set of automatic attempts again. The received bytes and
    // validators stay, so it can still resume.
    m_retries = 0;
    sendRequest();
}

void DownloadJob::replaceTakenName()
{
    if (m_state != State::NameTaken)
        return;
    // The identity of the file now at the target goes to placeFile() as the one that may be
    // replaced.
    m_replaceable = fileIdentity(m_targetPath);
    place();
}

void DownloadJob::saveAs(const QString& targetPath)
{
    if (m_state != State::NameTaken)
        return;
    // Only the final name changes; m_partPath stays the one built from the first target, which is
    // where the bytes are.
    m_targetPath = targetPath;
    place();
}

void DownloadJob::adopt(std::unique_ptr<HttpTransfer> transfer)
{
    m_transfer = std::move(transfer);
    if (!m_transfer)
        return;
    // Every transfer, the first and each retry, comes through here, so all get the same buffer
    // limit and the same three connections.
    m_transfer->setParent(this);
    m_transfer->setReadBufferSize(m_settings.http.readBufferBytes);
    connect(m_transfer.get(), &HttpTransfer::headersArrived, this, &DownloadJob::onHeadersArrived);
    connect(m_transfer.get(), &HttpTransfer::readyRead, this, &DownloadJob::onReadyRead);
    connect(m_transfer.get(), &HttpTransfer::finished, this, &DownloadJob::onTransferFinished);
}

bool DownloadJob::canResume() const
{
    // A resumed answer is checked against the total, so a known length is needed, along with a
    // validator for If-Range. Without one, the old and new bytes could come from different
    // versions of the file.
    return m_received > 0 && m_total >= 0 && (!m_etag.isEmpty() || !m_lastModified.isEmpty());
}

// Sends the next request, after the retry timer, by hand from retry() or at once from
// startFreshNow(). It asks for the missing rest when that is possible and for the whole file
// otherwise.
void DownloadJob::sendRequest()
{
    if (m_state == State::Done)
        return;
    // startFreshNow() comes here while the refused answer is still attached, so that transfer must
    // go before a new one is adopted.
    dropTransfer();
    m_state = State::Transferring;
    Q_EMIT statusChanged(
        m_retries > 0
            ? QStringLiteral("Trying again (attempt %1 of %2)…").arg(m_retries).arg(m_settings.retryDelays.size())
            : QStringLiteral("Trying again…"));
    m_statusShown = true;

    HttpTransfer::Settings http = m_settings.http;
    HttpHeaders headers;
    // The order matters: the .part is read back only when a resume is possible. If that fails,
    // startOverPart() clears the half-built hash.
    if (canResume() && rehashPart()) {
        m_requestKind = Request::Resume;
        headers.append({"Range", "bytes=" + QByteArray::number(m_received) + '-'});
        headers.append({"If-Range", m_etag.isEmpty() ? m_lastModified : m_etag});
        // A resumed request goes to the address the first answer came from;
        // a redirect elsewhere now could splice two copies, so it starts over.
        http.maxRedirects = 0;
    } else {
        m_requestKind = Request::Fresh;
        // On failure the job has already ended through fail(), and no request may follow.
        if (!startOverPart())
            return;
    }
    adopt(std::make_unique<HttpTransfer>(http));
    m_transfer->get(m_resumeUrl, headers);
}

void DownloadJob::startFreshNow()
{
    // Without validators canResume() is false, so the next request is a fresh one. It cannot come
    // back here, because only answers to a resume request do.
    m_etag.clear();
    m_lastModified.clear();
    sendRequest();
}

void DownloadJob::onHeadersArrived()
{
    // An answer may arrive after the job was cancelled or ended; it is ignored.
    if (m_state != State::Transferring || !m_transfer)
        return;
    const int status = m_transfer->status();
    const QString reason = m_transfer->reasonPhrase();
    // A resumed answer must prove that it continues the .part. With 100 of 1000 bytes received,
    // only "bytes 100-999/1000" will do, and a Content-Length, if given, must be 900. Anything
    // else sent as 206 starts the file over.
    if (m_requestKind == Request::Resume) {
        if (status == 206) {
            if (isRestFrom(m_transfer->header("Content-Range"), m_received, m_total)
                && (m_transfer->contentLength() < 0 || m_transfer->contentLength() == m_total - m_received))
                return;
            startFreshNow();
            return;
        }
        if (status == 200) {
            // The range was ignored: this is the whole file again.
            if (!startOverPart())
                return;
            // Treated as a fresh answer from here on. The validators and total are taken anew,
            // since the file may have changed; the address stays, as redirects were off for this
            // request.
            m_requestKind = Request::Fresh;
            takeValidators();
            return;
        }
        // 416 means the server has no such range, and a redirect was not followed: both call for
        // the whole file.
        if (status == 416 || (status >= 300 && status < 400)) {
            startFreshNow();
            return;
        }
    } else if (status == 200) {
        takeValidators();
        m_resumeUrl = m_transfer->url();
        return;
    }
    if (isRetryableStatus(status)) {
        const auto wait = retryAfter(m_transfer->header("Retry-After"), QDateTime::currentDateTimeUtc());
        broken(QStringLiteral("The server answered \"%1 %2\"").arg(status).arg(reason), wait);
        return;
    }
    // Statuses below 300 that get this far, such as 204, are answers without a usable file and get
    // their own wording.
    fail(status >= 300 ? downloadText::networkFailure(QNetworkReply::NoError, status, reason, m_resumeUrl, QString())
                       : downloadText::notAFile(status, reason, m_resumeUrl));
}

void DownloadJob::takeValidators()
{
    if (!m_transfer)
        return;
    // A weak tag such as W/"abc" does not begin with a quote and is dropped. The length test keeps
    // a lone quote from counting as both the opening and the closing one.
    const QByteArray etag = m_transfer->header("ETag").trimmed();
    // A weak tag only says two copies mean the same, not that their bytes are.
    m_etag = etag.startsWith('"') && etag.size() >= 2 && etag.endsWith('"') ? etag : QByteArray();
    m_lastModified = m_transfer->header("Last-Modified").trimmed();
    // Negative when the server names no length; then the job cannot resume and the final size
    // check is left out.
    m_total = m_transfer->contentLength();
    m_request.size = m_total;
}

void DownloadJob::onReadyRead()
{
    if (m_state != State::Transferring || !m_transfer)
        return;
    if (!m_transfer->headersReceived() || m_transfer->bytesAvailable() == 0)
        return;
    if (!writeAvailable())
        return;
    // The retry message is withdrawn only when new bytes have been written, not when the request
    // is sent.
    if (m_statusShown) {
        m_statusShown = false;
        Q_EMIT statusChanged(QString());
    }
    Q_EMIT progress(m_received, m_total);
}

bool DownloadJob::writeAvailable()
{
    // Writes everything the transfer holds to the .part, hashes it and counts it. False means that
    // fail() has already ended the job, so callers must return at once.
    while (m_transfer && m_transfer->bytesAvailable() > 0) {
        const QByteArray chunk = m_transfer->read(kChunkBytes);
        // A short write is tried again: either the rest goes through, or the
        // retry fails and names the reason (disk full, file too large...).
        for (qint64 written = 0; written < chunk.size();) {
            const qint64 n = m_part.write(chunk.constData() + written, chunk.size() - written);
            // Zero counts as failure as well; otherwise a write that makes no progress would loop
            // for ever.
            if (n <= 0) {
                fail(QStringLiteral("Could not write to \"%1\": %2.").arg(m_part.fileName(), m_part.errorString()));
                return false;
            }
            written += n;
        }
        // Hashed and counted only after the whole chunk is written, so the hash and m_received
        // keep in step with the file.
        m_hash.addData(chunk);
        m_received += chunk.size();
    }
    if (m_verifier)
        m_verifier->transferProgressed(m_received);
    return true;
}

bool DownloadJob::startOverPart()
{
    // The count, hash, file and verifier go back to the start together; if one kept its old state,
    // the new copy would be added to the old one.
    m_received = 0;
    m_hash.reset();
    const bool truncated = m_part.resize(0);
    // Told before the result is checked, so the verifier drops what it has seen even if the job
    // fails below.
    if (m_verifier)
        m_verifier->transferRestarted();
    if (!truncated || !m_part.seek(0)) {
        fail(QStringLiteral("Could not start \"%1\" over: %2.").arg(m_part.fileName(), m_part.errorString()));
        return false;
    }
    Q_EMIT progress(m_received, m_total);
    return true;
}

bool DownloadJob::rehashPart()
{
    // The checksum covers the bytes on disk, which are the ones that get the
    // final name; a .part that is not what was written starts over.
    m_hash.reset();
    // A size other than the count means that the file was changed from outside or not fully
    // written.
    if (m_part.size() != m_received)
        return false;
    // Read through a second handle, so the write position of m_part is not moved by it.
    QFile reader(m_partPath);
    if (!reader.open(QIODevice::ReadOnly))
        return false;
    qint64 left = m_received;
    while (left > 0) {
        const QByteArray chunk = reader.read(std::min(left, kChunkBytes));
        // Covers a read error and a file that ends early; either way the caller starts over.
        if (chunk.isEmpty())
            return false;
        m_hash.addData(chunk);
        left -= chunk.size();
    }
    // New bytes must follow the old ones directly.
    return m_part.seek(m_received);
}

void DownloadJob::onTransferFinished()
{
    if (m_state != State::Transferring || !m_transfer)
        return;
    // Takes what is still in the buffer before looking at the error: after a broken connection
    // these bytes need not be fetched again.
    if (m_transfer->headersReceived() && !writeAvailable())
        return;
    const QNetworkReply::NetworkError error = m_transfer->error();
    if (error == QNetworkReply::NoError) {
        // An end without an error is not enough: when the length is known, a connection closed
        // early shows only in this count.
        if (m_total >= 0 && m_received != m_total) {
            broken(QStringLiteral("Only %1 of %2 arrived")
                       .arg(downloadText::byteSize(m_received), downloadText::byteSize(m_total)));
            return;
        }
        transferComplete();
        return;
    }
    // With no redirects allowed, a redirect of the resumed request ends in this error; the fresh
    // request may follow it again.
    if (m_requestKind == Request::Resume && error == QNetworkReply::TooManyRedirectsError) {
        startFreshNow();
        return;
    }
    if (isRetryableError(error)) {
        broken(error == QNetworkReply::TimeoutError ? QStringLiteral("The server stopped sending")
                                                    : QStringLiteral("Connection lost"));
        return;
    }
    fail(downloadText::networkFailure(error, 0, QString(), m_resumeUrl, m_transfer->errorString()));
}

void DownloadJob::broken(const QString& cause, std::optional<std::chrono::milliseconds> retryAfterWait)
{
    // The bytes received so far stay in the .part for the next attempt; only the connection is
    // dropped.
    dropTransfer();
    const QString where = QStringLiteral("%1 at %2").arg(cause, downloadText::byteSize(m_received));
    m_lastFailure = QStringLiteral("%1.").arg(where);
    const int allowed = int(m_settings.retryDelays.size());
    if (m_retries < allowed) {
        // A wait named by the server goes before the job's own delay but is capped, so a far-off
        // date cannot hold the download for days.
        const std::chrono::milliseconds wait =
            retryAfterWait ? std::min(*retryAfterWait, m_settings.retryAfterCap) : m_settings.retryDelays.at(m_retries);
        // Counts over the whole job and is not set back when bytes arrive. With three delays the
        // fourth failure gives up, and the message says 4 attempts, the first one included.
        ++m_retries;
        m_state = State::WaitingToRetry;
        m_retryTimer.start(wait);
        m_statusShown = true;
        Q_EMIT statusChanged(QStringLiteral("%1; trying again in %2 (attempt %3 of %4)")
                                 .arg(where, secondsText(wait))
                                 .arg(m_retries)
                                 .arg(allowed));
        return;
    }
    // Not an end: the .part stays open and locked until retry() or cancel().
    m_state = State::GaveUp;
    m_statusShown = true;
    const QString words =
        allowed > 0 ? QStringLiteral("%1; gave up after %2 attempts.").arg(where).arg(allowed + 1) : m_lastFailure;
    Q_EMIT statusChanged(words);
    Q_EMIT gaveUp(words);
}

void DownloadJob::transferComplete()
{
    dropTransfer();
    // A full disk can show only when the last bytes reach it, so the flush and
    // the sync are checked like every write.
    QString syncError;
    // The system error is read straight after the call that failed, before another call can change
    // it.
    if (!m_part.flush())
        syncError = m_part.errorString();
    else if (::fsync(m_part.handle()) != 0)
        syncError = qt_error_string(errno);
    if (!syncError.isEmpty()) {
        fail(QStringLiteral("Could not finish writing \"%1\": %2.").arg(m_part.fileName(), syncError));
        return;
    }
    m_sha256 = QString::fromLatin1(m_hash.result().toHex());

    if (!m_verifier) {
        m_receiptLine = QStringLiteral("Not verified: no signature is known for files from this address.");
        place();
        return;
    }
    // Set before the verifier starts, because onVerified() ignores an outcome in any other state,
    // even one that comes during start().
    m_state = State::Verifying;
    Q_EMIT statusChanged(QStringLiteral("Verifying…"));
    DownloadVerification input;
    input.partPath = m_partPath;
    input.requestedUrl = m_request.requestedUrl;
    input.finalUrl = m_resumeUrl;
    input.size = m_received;
    input.sha256 = m_sha256;
    m_verifier->start(input);
}

void DownloadJob::onVerified(const VerificationOutcome& outcome)
{
    if (m_state != State::Verifying)
        return;
    m_verifier->disconnect(this);
    // The verifier is the sender of the signal being handled, so it is deleted later from the
    // event loop. Releasing it here also keeps end() from cancelling a verifier that has finished.
    m_verifier.release()->deleteLater();
    if (!outcome.accepted) {
        fail(outcome.failureText.isEmpty() ? QStringLiteral("The file did not pass verification.")
                                           : outcome.failureText);
        return;
    }
    m_receiptLine = outcome.receiptLine;
    place();
}

void DownloadJob::place()
{
    QString error;
    // The .part stays open, and locked, until it has its name.
    switch (placeFile(m_partPath, m_targetPath, m_replaceable, &error)) {
    case Placement::Placed:
        m_part.close();
        // The .part now bears the final name. Clearing the flag keeps end() from deleting a new
        // file that someone else may have put at the old path.
        m_partCreated = false;
        end(DownloadResult::Status::Completed, QString());
        return;
    case Placement::NameTaken:
        // The job now waits, with the finished .part kept, for replaceTakenName(), saveAs() or
        // cancel().
        m_state = State::NameTaken;
        Q_EMIT statusChanged(QStringLiteral("\"%1\" was saved by someone else meanwhile.").arg(m_targetPath));
        Q_EMIT nameTaken(m_targetPath);
        return;
    case Placement::Failed:
        fail(QStringLiteral("Could not rename \"%1\" to \"%2\": %3.").arg(m_partPath, m_targetPath, error));
        return;
    }
}

void DownloadJob::fail(const QString& errorText)
{
    end(DownloadResult::Status::Failed, errorText);
}

void DownloadJob::end(DownloadResult::Status status, const QString& errorText)
{
    // Every ending comes through here: completed, failed or cancelled. The state is set first, so
    // signals that still come in while things are taken down return at their state checks.
    m_state = State::Done;
    m_retryTimer.stop();
    dropTransfer();
    if (m_verifier) {
        m_verifier->disconnect(this);
        m_verifier->cancel();
        m_verifier.release()->deleteLater();
    }
    // After a completed download this deletes nothing, since place() has closed the file and
    // cleared m_partCreated.
    discardPart();

    DownloadResult result;
    result.status = status;
    result.targetPath = m_targetPath;
    result.bytesReceived = m_received;
    result.errorText = errorText;
    // Size, checksum and receipt are filled in only for a file that got its name; other results
    // carry just the bytes received and the error text.
    if (status == DownloadResult::Status::Completed) {
        result.size = m_received;
        result.sha256 = m_sha256;
        result.receiptLine = m_receiptLine;
    }
    // Sent last, when the timer, transfer, verifier and .part are already dealt with.
    Q_EMIT finished(result);
}

void DownloadJob::dropTransfer()
{
    HttpTransfer::discard(m_transfer, this);
}

void DownloadJob::discardPart()
{
    // Closing also gives up the lock. The file is deleted only if this job created it, and the
    // cleared flag makes a second call harmless.
    if (m_part.isOpen())
        m_part.close();
    if (m_partCreated) {
        QFile::remove(m_partPath);
        m_partCreated = false;
    }
}
