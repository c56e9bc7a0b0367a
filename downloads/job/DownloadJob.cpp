// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/DownloadJob.h"

#include "downloads/job/DownloadText.h"
#include "downloads/job/NavigationProbe.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

#include <cerrno>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The window shows about ten figures a second however fast the bytes come.
constexpr std::chrono::milliseconds kProgressInterval{100};

bool isRetryableStatus(int status)
{
    return status >= 500 || status == 408 || status == 429;
}

// A failure that a later attempt may not meet: the network, or the server,
// may be back. A library that could not be loaded stays so for the run.
bool isRetryable(TransferFailure::Code code)
{
    using C = TransferFailure::Code;
    switch (code) {
    case C::ConnectionClosed:
    case C::ClosedMidBody:
    case C::ConnectionReset:
    case C::ConnectionBroken:
    case C::TimedOut:
    case C::ConnectionRefused:
    case C::HostNotFound:
    case C::Other:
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
    return ok1 && ok2 && ok3 && first == start && length == total && last == total - 1;
}

} // namespace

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
    m_retryTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_retryTimer, &QTimer::timeout, this, &DownloadJob::beginAttempt);
    m_progressTimer.setSingleShot(true);
    connect(&m_progressTimer, &QTimer::timeout, this, [this] {
        if (m_progressPending)
            reportProgress(true);
    });
    connect(&m_hasher, &StreamHasher::fileHashed, this, &DownloadJob::onPartRehashed);
    connect(&m_hasher, &StreamHasher::digestReady, this, &DownloadJob::onDigest);
    connect(&m_hasher, &StreamHasher::caughtUp, this, &DownloadJob::onReadyRead);
    connect(&m_sync, &PartSync::synced, this, &DownloadJob::onPartSynced);
}

DownloadJob::DownloadJob(const DownloadRequest& request, const QString& targetPath, const KeptPart& kept,
                         const DownloadSettings& settings, QObject* parent)
    : DownloadJob(nullptr, request, targetPath, settings, parent)
{
    m_kept = kept;
}

DownloadJob::~DownloadJob()
{
    // The program is ending mid-download: nothing half-written may stay behind.
    if (m_state != State::Done) {
        dropTransfer();
        if (m_verifier)
            m_verifier->cancel();
        // Before the descriptor it may be reading closes.
        m_hasher.stop();
        m_sync.forget();
        discardPart();
    }
}

QString DownloadJob::partPathFor(const QString& targetPath)
{
    return targetPath + QStringLiteral(".part");
}

std::optional<std::chrono::milliseconds> DownloadJob::retryAfter(const QByteArray& value, const QDateTime& now)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool isNumber = false;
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
    if (m_state != State::NotStarted)
        return;
    m_state = State::Transferring;
    m_total = m_request.size;
    m_announcedSize = m_request.size;
    m_resumeUrl = m_request.url;
    m_hostUrl = m_request.requestedUrl;
    if (m_kept) {
        if (takeUpKeptPart()) {
            Q_EMIT partHeld();
            resumeKeptPart();
        }
        return;
    }

    // A .part left behind by a program that ended mid-way goes first, link
    // or file, so nothing it leads to is written through.
    if (m_startOverPart)
        QFile::remove(m_partPath);
    m_part.setFileName(m_partPath);
    // NewOnly: a .part that is already there belongs to someone else (another
    // download, or the user). Unbuffered: every write reaches the file system at once, so its result
    // is the real one.
    if (!m_part.open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        fail(m_part.exists() ? downloadText::partTaken(m_partPath)
                             : downloadText::partNotCreated(m_partPath, m_part.errorString()));
        return;
    }
    // The lock tells a later copy of this program that the .part is in use,
    // and a .part nobody holds that it was left behind.
    if (::flock(m_part.handle(), LOCK_EX | LOCK_NB) != 0) {
        m_part.close();
        fail(downloadText::partLocked(m_partPath));
        return;
    }
    m_partCreated = true;
    m_sinceSyncAsked.start();

    makeVerifier();

    takeValidators();
    // Said before a byte goes in: the first answer's may all be waiting.
    Q_EMIT partHeld();
    adopt(std::move(m_transfer));
    reportProgress(true);
    // The first answer's body may be waiting, or over, already.
    if (m_transfer && m_transfer->bytesAvailable() > 0)
        onReadyRead();
    if (m_state == State::Transferring && m_transfer && m_transfer->isFinished())
        onTransferFinished();
}

bool DownloadJob::takeUpKeptPart()
{
    // Whatever has the name is what the record was kept for only if it is
    // a plain file that nobody else holds; a link is never written through.
    if (QFileInfo(m_partPath).isSymLink()) {
        fail(downloadText::partTaken(m_partPath));
        return false;
    }
    m_part.setFileName(m_partPath);
    if (!m_part.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
        fail(downloadText::partNotCreated(m_partPath, m_part.errorString()));
        return false;
    }
    if (::flock(m_part.handle(), LOCK_EX | LOCK_NB) != 0) {
        m_part.close();
        fail(downloadText::partLocked(m_partPath));
        return false;
    }
    // From here on it is this job's, to remove on Cancel as one it made.
    m_partCreated = true;
    m_sinceSyncAsked.start();
    m_etag = m_kept->etag;
    m_lastModified = m_kept->lastModified;
    m_resumeUrl = m_kept->sourceUrl;
    m_total = m_kept->total;
    m_announcedSize = m_kept->total;
    m_request.size = m_kept->total;
    // Bytes past the trusted length may be stale: they go before anything
    // is built on the rest.
    const qint64 trusted = std::clamp<qint64>(m_kept->trustedLength, 0, m_part.size());
    if (m_part.size() > trusted && !m_part.resize(trusted)) {
        fail(downloadText::partNotStartedOver(m_partPath, m_part.errorString()));
        return false;
    }
    m_received = trusted;
    m_attemptStart = trusted;
    m_syncedLength = std::min(m_kept->syncedLength, trusted);
    m_syncAskedLength = m_syncedLength;

    makeVerifier();
    if (m_verifier)
        m_verifier->transferProgressed(m_received);
    return true;
}

void DownloadJob::resumeKeptPart()
{
    reportProgress(true);
    // As a resume after Pause: the bytes on disk are hashed again and the
    // rest asked for, or the whole file when it cannot be.
    m_state = State::Paused;
    beginAttempt();
}

void DownloadJob::makeVerifier()
{
    // Made when the .part is, so a verifier can start on the bytes while they arrive.
    m_verifier =
        m_settings.verifierFactory ? m_settings.verifierFactory(m_request.requestedUrl, m_settings.http) : nullptr;
    if (m_verifier) {
        connect(m_verifier.get(), &DownloadVerifier::finished, this, &DownloadJob::onVerified);
        m_verifier->transferStarted(m_partPath, m_request.requestedUrl);
    }
}

void DownloadJob::cancel()
{
    if (m_state == State::Done || m_state == State::NotStarted)
        return;
    end(DownloadResult::Status::Cancelled, m_state == State::GaveUp ? m_lastFailure : QString());
}

void DownloadJob::keepForLater()
{
    if (m_state == State::Done || m_state == State::NotStarted)
        return;
    end(DownloadResult::Status::Kept, QString());
}

void DownloadJob::retry()
{
    if (m_state != State::GaveUp)
        return;
    m_retries = 0;
    // Every host had its turn; the user's retry gives each another, from
    // the address chosen on.
    if (m_host > 0) {
        m_host = 0;
        m_hostUrl = m_resumeUrl = m_request.requestedUrl;
    }
    beginAttempt();
}

void DownloadJob::pause()
{
    if (m_state != State::Transferring && m_state != State::Rehashing && m_state != State::WaitingToRetry)
        return;
    // The connection goes, not only the reading: one held open would go on
    // filling its socket's buffers. What was written, and hashed, stays; a
    // read-back under way is simply not waited for.
    dropTransfer();
    m_retryTimer.stop();
    // A pause may last past the program, or the power.
    syncPart(true);
    m_state = State::Paused;
    m_statusShown = true;
    reportProgress(true);
    Q_EMIT statusChanged(downloadText::paused(m_received));
    Q_EMIT pausedChanged(true);
}

void DownloadJob::resume()
{
    if (m_state != State::Paused)
        return;
    // Whatever broke before the pause is past: the automatic retries start afresh.
    m_retries = 0;
    Q_EMIT pausedChanged(false);
    beginAttempt();
}

void DownloadJob::replaceTakenName()
{
    if (m_state != State::NameTaken)
        return;
    m_replaceable = fileIdentity(m_targetPath);
    place();
}

void DownloadJob::saveAs(const QString& targetPath)
{
    if (m_state != State::NameTaken)
        return;
    m_targetPath = targetPath;
    place();
}

void DownloadJob::adopt(std::unique_ptr<HttpTransfer> transfer)
{
    m_transfer = std::move(transfer);
    if (!m_transfer)
        return;
    m_transfer->setParent(this);
    m_transfer->setReadBufferSize(m_settings.http.readBufferBytes);
    connect(m_transfer.get(), &HttpTransfer::headersArrived, this, &DownloadJob::onHeadersArrived);
    connect(m_transfer.get(), &HttpTransfer::readyRead, this, &DownloadJob::onReadyRead);
    connect(m_transfer.get(), &HttpTransfer::finished, this, &DownloadJob::onTransferFinished);
}

bool DownloadJob::canResume() const
{
    // A range from the end of the file on asks for nothing it has.
    return m_received > 0 && m_received < m_total && (m_pinDecides || !m_etag.isEmpty() || !m_lastModified.isEmpty());
}

void DownloadJob::beginAttempt()
{
    m_wentBack = false;
    requestAgain();
}

void DownloadJob::requestAgain()
{
    if (m_state == State::Done)
        return;
    dropTransfer();
    Q_EMIT statusChanged(m_state == State::Paused
                             ? downloadText::resuming()
                             : downloadText::tryingAgain(m_retries, int(m_settings.retryDelays.size())));
    m_statusShown = true;
    sendAgain();
}

void DownloadJob::sendAgain()
{
    // The checksum covers the bytes on disk, which are the ones that get the
    // final name, so a resume hashes the .part again first: read through the
    // open file, on the hasher's thread. A .part that is not what was written
    // starts over.
    if (canResume() && m_part.size() == m_received) {
        m_state = State::Rehashing;
        m_hasher.restartWithFile(m_part.handle(), m_received);
        return;
    }
    send(Request::Fresh);
}

void DownloadJob::sendToNextHost()
{
    // The .part was read back for the attempt that just failed, and nothing
    // was written since: reading it again would find the same bytes.
    if (m_readBackAt == m_received && canResume() && m_part.size() == m_received && m_part.seek(m_received)) {
        send(Request::Resume);
        return;
    }
    sendAgain();
}

void DownloadJob::onPartRehashed(bool whole)
{
    if (m_state != State::Rehashing)
        return;
    m_readBackAt = whole ? m_received : -1;
    send(whole && m_part.seek(m_received) ? Request::Resume : Request::Fresh);
}

void DownloadJob::send(Request kind)
{
    dropTransfer();
    m_state = State::Transferring;
    m_requestKind = kind;
    HttpTransfer::Settings http = m_settings.http;
    HttpHeaders headers;
    if (kind == Request::Resume) {
        m_attemptStart = m_received;
        headers.append({"Range", "bytes=" + QByteArray::number(m_received) + '-'});
        // Without a validator (the bytes came from another host) the pin
        // checks the splice once the file is whole.
        const QByteArray validator = m_etag.isEmpty() ? m_lastModified : m_etag;
        if (!validator.isEmpty())
            headers.append({"If-Range", validator});
        // A resumed request goes to the address the first answer came from;
        // a redirect elsewhere now could splice two copies, so it starts
        // over. Back at the address the user chose, its redirect is the way
        // to the file, and the answer's validator and range still decide.
        // Where the pin decides, a splice of two copies is refused at the
        // end anyway, and a mirror's redirector is the way to the file.
        if (!m_wentBack && !m_pinDecides)
            http.maxRedirects = 0;
    } else if (kind == Request::Fresh && !startOverPart()) {
        return;
    }
    adopt(std::make_unique<HttpTransfer>(http));
    m_transfer->get(m_resumeUrl, headers);
}

void DownloadJob::startFreshNow()
{
    // Whatever the .part holds, this host will not send its rest.
    m_pinDecides = false;
    m_etag.clear();
    m_lastModified.clear();
    requestAgain();
}

bool DownloadJob::onRedirectTarget() const
{
    return !m_wentBack && m_resumeUrl != m_hostUrl;
}

void DownloadJob::goBackToChosenAddress()
{
    // The first answer was led to an address that may serve only once, or
    // only for a while (a signed link); the address the user chose leads to
    // a new one. Nothing of this request reached the .part, so what was
    // hashed for it still holds.
    m_wentBack = true;
    m_resumeUrl = m_hostUrl;
    send(m_requestKind);
}

void DownloadJob::onHeadersArrived()
{
    if (m_state != State::Transferring || !m_transfer)
        return;
    const int status = m_transfer->status();
    const QString reason = m_transfer->reasonPhrase();
    if (m_requestKind == Request::Resume) {
        if (status == 206) {
            // Only the rest of the version resumed may be spliced on.
            if (isRestFrom(m_transfer->header("Content-Range"), m_received, m_total)
                && (m_transfer->contentLength() < 0 || m_transfer->contentLength() == m_total - m_received)
                && hasResumedValidator()) {
                m_resumeUrl = m_transfer->url();
                return;
            }
            startFreshNow();
            return;
        }
        if (status == 416) {
            startFreshNow();
            return;
        }
        if (status >= 300 && status < 400) {
            resumeRedirected();
            return;
        }
    }
    if (status == 200) {
        // After a resume (the range ignored, or the request redirected) this
        // is the whole file again, if it is the file at all: the .part is
        // kept until it is.
        if (!isSameKindAsFirst() || (m_requestKind != Request::Fresh && !startOverPart()))
            return;
        m_requestKind = Request::Fresh;
        takeValidators();
        m_resumeUrl = m_transfer->url();
        return;
    }
    if (status >= 400 && onRedirectTarget()) {
        goBackToChosenAddress();
        return;
    }
    if (isRetryableStatus(status)) {
        const auto wait = retryAfter(m_transfer->header("Retry-After"), QDateTime::currentDateTimeUtc());
        downloadText::BrokenAttempt broken;
        broken.cause = downloadText::BrokenAttempt::Cause::ServerAnswered;
        broken.status = status;
        broken.reason = reason;
        retryOrGiveUp(broken, wait);
        return;
    }
    hostFailed(status >= 300 ? downloadText::serverAnswered(status, reason, m_resumeUrl)
                             : downloadText::notAFile(status, reason, m_resumeUrl));
}

void DownloadJob::resumeRedirected()
{
    // Where the first answer was redirected to, the address the user chose
    // may lead to the file again, and the answer's validator and range still
    // decide. Anywhere else the rest cannot be asked for safely, so the whole
    // file is; a captive portal's login page must not cost the bytes so far,
    // so they are kept until the file itself comes.
    if (onRedirectTarget())
        goBackToChosenAddress();
    else
        send(Request::Replace);
}

bool DownloadJob::isSameKindAsFirst()
{
    // A retry answered by a login page (a captive portal's) or by another
    // file must not be saved under the first one's name. Neither is what
    // was asked for, so it counts as a broken attempt.
    const QByteArray type = m_transfer->header("Content-Type");
    if (NavigationProbe::isPage(QString::fromLatin1(type), m_transfer->header("Content-Disposition"))) {
        downloadText::BrokenAttempt broken;
        broken.cause = downloadText::BrokenAttempt::Cause::WebPage;
        broken.mediaType = QString::fromLatin1(type.split(';').first().trimmed());
        retryOrGiveUp(broken);
        return false;
    }
    const qint64 length = m_transfer->contentLength();
    if (m_announcedSize >= 0 && length >= 0 && length != m_announcedSize) {
        downloadText::BrokenAttempt broken;
        broken.cause = downloadText::BrokenAttempt::Cause::OtherSize;
        broken.size = length;
        broken.expected = m_announcedSize;
        retryOrGiveUp(broken);
        return false;
    }
    return true;
}

bool DownloadJob::hasResumedValidator() const
{
    // RFC 9110 13.1.5: a 206 to If-Range is the rest of the version named,
    // and says which it is; one that names another, or none, proves nothing.
    // None was sent when the bytes so far came from another host.
    if (m_etag.isEmpty() && m_lastModified.isEmpty())
        return m_pinDecides;
    if (!m_etag.isEmpty())
        return m_transfer->header("ETag").trimmed() == m_etag;
    return m_transfer->header("Last-Modified").trimmed() == m_lastModified;
}

void DownloadJob::takeValidators()
{
    if (!m_transfer)
        return;
    const QByteArray etag = m_transfer->header("ETag").trimmed();
    // A weak tag only says two copies mean the same, not that their bytes are.
    m_etag = etag.startsWith('"') && etag.size() >= 2 && etag.endsWith('"') ? etag : QByteArray();
    m_lastModified = m_transfer->header("Last-Modified").trimmed();
    // An answer that does not say its length is still held to the one announced first.
    m_total = m_transfer->contentLength() >= 0 ? m_transfer->contentLength() : m_announcedSize;
    m_request.size = m_total;
}

void DownloadJob::onReadyRead()
{
    if (m_state != State::Transferring || !m_transfer)
        return;
    if (!m_transfer->headersReceived() || m_transfer->bytesAvailable() == 0)
        return;
    // Hashing that falls behind holds the transfer back (caughtUp() comes
    // back here) rather than piling the bytes up in memory.
    if (m_hasher.backlogged())
        return;
    if (!writeAvailable())
        return;
    if (m_statusShown) {
        m_statusShown = false;
        Q_EMIT statusChanged(QString());
    }
    reportProgress(false);
}

bool DownloadJob::writeAvailable()
{
    while (m_transfer && m_transfer->bytesAvailable() > 0) {
        if (m_total >= 0 && m_transfer->bytesAvailable() > m_total - m_received) {
            dropOverLongAnswer();
            return false;
        }
        // All there is, in one write: the pieces are as large as the
        // transfer's buffer allows.
        const QByteArray chunk = m_transfer->read(m_transfer->bytesAvailable());
        // A short write is tried again: either the rest goes through, or the
        // retry fails and names the reason (disk full, file too large...).
        for (qint64 written = 0; written < chunk.size();) {
            const qint64 n = m_part.write(chunk.constData() + written, chunk.size() - written);
            if (n <= 0) {
                fail(downloadText::partNotWritten(m_part.fileName(), m_part.errorString()));
                return false;
            }
            written += n;
        }
        m_hasher.append(chunk);
        m_received += chunk.size();
        m_readBackAt = -1;
    }
    syncPart(false);
    if (m_verifier)
        m_verifier->transferProgressed(m_received);
    return true;
}

void DownloadJob::dropOverLongAnswer()
{
    // An answer that runs past the end of the file is not its rest, so none
    // of its bytes are kept: the .part goes back to where the answer began,
    // and a retry asks from there.
    dropTransfer();
    m_readBackAt = -1;
    m_received = m_attemptStart;
    const bool cut = m_part.resize(m_received) && m_part.seek(m_received);
    partCutBack();
    if (m_verifier) {
        m_verifier->transferRestarted();
        m_verifier->transferProgressed(m_received);
    }
    if (!cut) {
        fail(downloadText::partNotStartedOver(m_part.fileName(), m_part.errorString()));
        return;
    }
    reportProgress(true);
    downloadText::BrokenAttempt broken;
    broken.cause = downloadText::BrokenAttempt::Cause::TooLong;
    broken.expected = m_total;
    retryOrGiveUp(broken);
}

bool DownloadJob::startOverPart()
{
    m_readBackAt = -1;
    m_partHost = m_host;
    m_received = 0;
    m_attemptStart = 0;
    m_hasher.restart();
    const bool truncated = m_part.resize(0);
    partCutBack();
    if (m_verifier)
        m_verifier->transferRestarted();
    if (!truncated || !m_part.seek(0)) {
        fail(downloadText::partNotStartedOver(m_part.fileName(), m_part.errorString()));
        return false;
    }
    reportProgress(true);
    return true;
}

void DownloadJob::onTransferFinished()
{
    if (m_state != State::Transferring || !m_transfer)
        return;
    if (m_transfer->headersReceived() && !writeAvailable())
        return;
    const TransferFailure& failure = m_transfer->failure();
    using C = TransferFailure::Code;
    if (m_requestKind == Request::Resume && failure.code == C::TooManyRedirects) {
        resumeRedirected();
        return;
    }
    // A redirect target that cannot be reached at all any more: no answer came.
    if (failure.failed() && m_transfer->status() == 0 && onRedirectTarget()) {
        goBackToChosenAddress();
        return;
    }
    downloadText::BrokenAttempt broken;
    if (!failure.failed()) {
        if (m_total >= 0 && m_received != m_total) {
            broken.cause = downloadText::BrokenAttempt::Cause::ShortBody;
            broken.expected = m_total;
            retryOrGiveUp(broken);
            return;
        }
        transferComplete();
        return;
    }
    if (failure.code == C::ProxyLogin || failure.code == C::ServerLogin) {
        signIn(failure);
        return;
    }
    // A host that refuses or cannot be found is down: a mirror is as good
    // as the host once it is back, as the pin decides either way.
    if ((failure.code == C::ConnectionRefused || failure.code == C::HostNotFound)
        && tryNextHost(downloadText::HostChange::NotAnswering)) {
        sendToNextHost();
        return;
    }
    if (isRetryable(failure.code)) {
        broken.cause = failure.code == C::TimedOut ? downloadText::BrokenAttempt::Cause::StoppedSending
                                                   : downloadText::BrokenAttempt::Cause::ConnectionLost;
        retryOrGiveUp(broken);
        return;
    }
    hostFailed(downloadText::transferFailure(failure, m_resumeUrl));
}

void DownloadJob::hostFailed(const QString& errorText)
{
    if (tryNextHost(downloadText::HostChange::NotAnswering))
        sendToNextHost();
    else
        fail(withMirrorsProblem(errorText));
}

bool DownloadJob::tryNextHost(downloadText::HostChange why)
{
    if (m_host >= m_request.mirrors.size())
        return false;
    dropTransfer();
    m_retryTimer.stop();
    const int from = m_host;
    ++m_host;
    m_hostUrl = m_resumeUrl = m_request.mirrors.at(m_host - 1);
    m_wentBack = false;
    m_retries = 0;
    // The first host's validators say nothing of another's copy.
    m_etag.clear();
    m_lastModified.clear();
    m_pinDecides = true;
    m_state = State::Transferring;
    m_statusShown = true;
    Q_EMIT statusChanged(
        downloadText::tryingMirror(why, from, m_host, int(m_request.mirrors.size()), m_hostUrl.host()));
    return true;
}

QString DownloadJob::withMirrorsProblem(const QString& words) const
{
    return m_request.mirrorsProblem.isEmpty() ? words
                                              : words + u' ' + downloadText::mirrorsNotRead(m_request.mirrorsProblem);
}

void DownloadJob::signIn(const TransferFailure& failure)
{
    const QString refused = downloadText::transferFailure(failure, m_resumeUrl);
    const bool asking = m_signIn.ask(failure, m_transfer->url(), m_settings.http, m_settings.askSignIn, this,
                                     [this, refused](bool signedIn) {
                                         if (m_state != State::SigningIn)
                                             return;
                                         if (signedIn)
                                             send(m_requestKind);
                                         else
                                             fail(refused);
                                     });
    dropTransfer();
    if (!asking) {
        fail(refused);
        return;
    }
    m_state = State::SigningIn;
}

void DownloadJob::retryOrGiveUp(downloadText::BrokenAttempt broken,
                                std::optional<std::chrono::milliseconds> retryAfterWait)
{
    dropTransfer();
    // The wait, or the user's answer once every retry failed, may last past
    // the program.
    syncPart(true);
    broken.at = m_received;
    m_lastFailure = downloadText::brokenAttempt(broken);
    const int allowed = int(m_settings.retryDelays.size());
    if (m_retries < allowed) {
        std::chrono::milliseconds wait =
            retryAfterWait ? std::min(*retryAfterWait, m_settings.retryAfterCap) : m_settings.retryDelays.at(m_retries);
        // With a mirror standing by, a connection that broke is tried again
        // at once: a host that went down refuses it at once, and the mirror
        // takes over without the user waiting out a delay.
        if (m_retries == 0 && m_host < m_request.mirrors.size()
            && broken.cause == downloadText::BrokenAttempt::Cause::ConnectionLost)
            wait = std::chrono::milliseconds(0);
        ++m_retries;
        m_state = State::WaitingToRetry;
        m_retryTimer.start(wait);
        m_statusShown = true;
        Q_EMIT statusChanged(downloadText::retryingAfter(broken, wait, m_retries, allowed));
        return;
    }
    if (tryNextHost(downloadText::HostChange::NotAnswering)) {
        sendToNextHost();
        return;
    }
    m_state = State::GaveUp;
    m_statusShown = true;
    const QString words = withMirrorsProblem(downloadText::gaveUp(broken, allowed));
    Q_EMIT statusChanged(words);
    Q_EMIT gaveUp(words);
}

void DownloadJob::transferComplete()
{
    dropTransfer();
    // The sync below covers whatever one under way would.
    m_sync.forget();
    // A full disk can show only when the last bytes reach it, so the flush and
    // the sync are checked like every write.
    QString syncError;
    if (!m_part.flush())
        syncError = m_part.errorString();
    else if (::fsync(m_part.handle()) != 0)
        syncError = qt_error_string(errno);
    if (!syncError.isEmpty()) {
        fail(downloadText::partNotFinished(m_part.fileName(), syncError));
        return;
    }
    onPartSynced(m_received);
    reportProgress(true);
    m_state = State::Finishing;
    m_hasher.finish();
}

void DownloadJob::onDigest(const QByteArray& sha256)
{
    if (m_state != State::Finishing)
        return;
    if (sha256.isEmpty()) {
        fail(downloadText::checksumFailed(m_partPath));
        return;
    }
    m_sha256 = QString::fromLatin1(sha256.toHex());
    if (!partIsStillOurs())
        return;

    if (!m_verifier) {
        m_receiptLine = downloadText::noSignatureKnown();
        place();
        return;
    }
    m_state = State::Verifying;
    Q_EMIT statusChanged(downloadText::verifying());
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
    m_verifier.release()->deleteLater();
    if (!outcome.accepted) {
        if (outcome.wrongBytes && fetchAgainFromZero())
            return;
        fail(outcome.failureText.isEmpty() ? downloadText::failedVerification() : outcome.failureText);
        return;
    }
    m_receiptLine = outcome.receiptLine;
    place();
}

bool DownloadJob::fetchAgainFromZero()
{
    // A mirror may hold a damaged or altered copy; the next one may not. A
    // file made of two hosts' bytes may be wrong only where they meet.
    if (m_fetchedAgain || m_request.mirrors.isEmpty())
        return false;
    const bool spliced = m_partHost != m_host;
    if (!tryNextHost(downloadText::HostChange::WrongBytes)) {
        if (!spliced)
            return false;
        m_state = State::Transferring;
        m_retries = 0;
        m_statusShown = true;
        Q_EMIT statusChanged(downloadText::tryingAgain(0, int(m_settings.retryDelays.size())));
    }
    m_fetchedAgain = true;
    m_etag.clear();
    m_lastModified.clear();
    makeVerifier();
    send(Request::Fresh);
    return true;
}

bool DownloadJob::partIsStillOurs()
{
    // The checksum and the verifier's word are about the file this job
    // wrote; a link or another file put in its place meanwhile must never
    // get the final name.
    if (namesOpenFile(m_partPath, m_part.handle()))
        return true;
    // Whatever has the name now is not ours to remove.
    m_partCreated = false;
    fail(downloadText::partReplaced(m_partPath));
    return false;
}

void DownloadJob::place()
{
    if (!partIsStillOurs())
        return;
    QString error;
    // The .part stays open, and locked, until it has its name.
    switch (placeFile(m_partPath, m_targetPath, m_replaceable, &error)) {
    case Placement::Placed:
        m_part.close();
        m_partCreated = false;
        end(DownloadResult::Status::Completed, QString());
        return;
    case Placement::NameTaken:
        m_state = State::NameTaken;
        Q_EMIT statusChanged(downloadText::nameTakenMeanwhile(m_targetPath));
        Q_EMIT nameTaken(m_targetPath);
        return;
    case Placement::Failed:
        // The file is whole, and verified when it could be: it stays under
        // the .part's name for the user to move, rather than be thrown away
        // for want of a rename (which a folder that refuses one would refuse
        // too).
        m_part.close();
        m_partCreated = false;
        fail(downloadText::notRenamed(m_partPath, m_targetPath, error));
        return;
    }
}

void DownloadJob::fail(const QString& errorText)
{
    end(DownloadResult::Status::Failed, errorText);
}

void DownloadJob::end(DownloadResult::Status status, const QString& errorText)
{
    m_state = State::Done;
    m_retryTimer.stop();
    m_progressTimer.stop();
    dropTransfer();
    m_hasher.stop();
    m_sync.forget();
    if (m_verifier) {
        m_verifier->disconnect(this);
        m_verifier->cancel();
        m_verifier.release()->deleteLater();
    }
    if (status == DownloadResult::Status::Kept)
        releasePart();
    else
        discardPart();

    DownloadResult result;
    result.status = status;
    result.targetPath = m_targetPath;
    result.bytesReceived = m_received;
    result.errorText = errorText;
    if (status == DownloadResult::Status::Completed) {
        result.size = m_received;
        result.sha256 = m_sha256;
        result.receiptLine = m_receiptLine;
        result.sourceUrl = m_resumeUrl;
        // Whoever sent it, the pin vouches for it; the user still learns who did.
        if (!m_request.mirrors.isEmpty())
            result.receiptLine += u' ' + downloadText::cameFrom(m_resumeUrl.host());
        if (m_wentDirectUnanswered)
            result.receiptLine += u' ' + downloadText::proxySettingsTooSlow(m_settings.http.proxyLookupLimit);
    }
    Q_EMIT finished(result);
}

void DownloadJob::dropTransfer()
{
    if (m_transfer && m_transfer->wentDirectUnanswered())
        m_wentDirectUnanswered = true;
    HttpTransfer::discard(m_transfer, this);
}

void DownloadJob::reportProgress(bool now)
{
    if (!now && m_progressTimer.isActive()) {
        m_progressPending = true;
        return;
    }
    m_progressPending = false;
    m_progressTimer.start(kProgressInterval);
    Q_EMIT progress(m_received, m_total);
}

void DownloadJob::syncPart(bool now)
{
    const bool timed = m_settings.syncInterval.count() > 0;
    const bool sized = m_settings.syncBytes > 0;
    if ((!timed && !sized) || !m_part.isOpen() || m_received == m_syncAskedLength)
        return;
    if (!now) {
        const bool due = (timed && m_sinceSyncAsked.elapsed() >= m_settings.syncInterval.count())
                         || (sized && m_received - m_syncAskedLength >= m_settings.syncBytes);
        // A disk slower than the network would pile requests up; the next
        // write asks again.
        if (!due || m_sync.busy())
            return;
    }
    m_syncAskedLength = m_received;
    m_sinceSyncAsked.start();
    m_sync.request(m_part.handle(), m_received);
}

void DownloadJob::onPartSynced(qint64 length)
{
    // A sync of bytes since cut away says nothing about the ones there now.
    if (length <= m_syncedLength || length > m_received)
        return;
    m_syncedLength = length;
    Q_EMIT partSynced(length);
}

void DownloadJob::partCutBack()
{
    m_sync.forget();
    m_syncAskedLength = std::min(m_syncAskedLength, m_received);
    if (m_syncedLength > m_received) {
        m_syncedLength = m_received;
        Q_EMIT partSynced(m_syncedLength);
    }
}

void DownloadJob::discardPart()
{
    // Only the file this job made goes: a name that leads elsewhere now is left as it is.
    const bool ours = m_partCreated && m_part.isOpen() && namesOpenFile(m_partPath, m_part.handle());
    if (m_part.isOpen())
        m_part.close();
    if (ours)
        QFile::remove(m_partPath);
    m_partCreated = false;
}

void DownloadJob::releasePart()
{
    // A later run, or another copy of the program, takes the lock up again;
    // the bytes were written unbuffered, so nothing waits to be flushed.
    if (m_part.isOpen()) {
        ::flock(m_part.handle(), LOCK_UN);
        m_part.close();
    }
    m_partCreated = false;
}
