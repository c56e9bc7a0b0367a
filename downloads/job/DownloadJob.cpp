// SPDX-License-Identifier: GPL-3.0-or-later
// Past the usual size on purpose: what is left here is the job's state
// machine, the handlers that read and move m_state and the small helpers
// they share (the transfer, the hasher, the verifier), so that each
// transition reads in one place. Whatever needs no state stands apart:
// PartFile holds the .part (made or taken up, locked, cut back, written, put
// on the disk, and whether its name still leads to it), HostSequence says
// which host is asked and whether the digest still covers the .part,
// RetryPolicy whether and when to try again, ResumeRules whether the bytes
// so far may be built on and how, and FilePlacement gives the file its name.
#include "downloads/job/DownloadJob.h"

#include "downloads/job/DownloadText.h"
#include "downloads/job/ResumeRules.h"

#include <QDateTime>

namespace {

// The window shows about ten figures a second however fast the bytes come.
constexpr std::chrono::milliseconds kProgressInterval{100};

// A failure of the .part at path (or of the file it became), with the
// system's word for why where there is one.
DownloadFailure partFailure(DownloadFailure::Kind kind, const QString& path, const QString& error = QString())
{
    DownloadFailure failure;
    failure.kind = kind;
    failure.path = path;
    failure.error = error;
    return failure;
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
    , m_part(m_partPath)
    , m_hosts(request.requestedUrl, request.mirrors)
{
    m_part.setSyncEvery(m_settings.syncInterval, m_settings.syncBytes);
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
    connect(&m_part, &PartFile::synced, this, &DownloadJob::partSynced);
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
        m_part.discard();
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
    m_state = State::Transferring;
    m_total = m_request.size;
    m_announcedSize = m_request.size;
    m_resumeUrl = m_request.url;
    if (m_kept) {
        if (takeUpKeptPart()) {
            Q_EMIT partHeld();
            resumeKeptPart();
        }
        return;
    }

    if (const std::optional<DownloadFailure> failure = m_part.create(m_startOverPart)) {
        fail(*failure);
        return;
    }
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
    // a plain file that nobody else holds.
    if (const std::optional<DownloadFailure> failure = m_part.takeUp()) {
        fail(*failure);
        return false;
    }
    m_etag = m_kept->etag;
    m_lastModified = m_kept->lastModified;
    m_resumeUrl = m_kept->sourceUrl;
    m_total = m_kept->total;
    m_announcedSize = m_kept->total;
    m_request.size = m_kept->total;
    // Bytes past the trusted length go before anything is built on the rest.
    if (const std::optional<DownloadFailure> failure =
            m_part.keepTrusted(m_kept->trustedLength, m_kept->syncedLength)) {
        fail(*failure);
        return false;
    }
    m_attemptStart = m_part.length();

    makeVerifier();
    if (m_verifier)
        m_verifier->transferProgressed(m_part.length());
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
    end(DownloadResult::Status::Cancelled, m_state == State::GaveUp ? m_lastFailure : DownloadFailure());
}

void DownloadJob::keepForLater()
{
    if (m_state == State::Done || m_state == State::NotStarted)
        return;
    end(DownloadResult::Status::Kept, DownloadFailure());
}

void DownloadJob::retry()
{
    if (m_state != State::GaveUp)
        return;
    m_retries = 0;
    // Every host had its turn; the user's retry gives each another, from
    // the address chosen on.
    if (m_hosts.backToChosen())
        m_resumeUrl = m_hosts.url();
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
    m_part.syncNow();
    m_state = State::Paused;
    m_statusShown = true;
    reportProgress(true);
    Q_EMIT statusChanged(downloadText::paused(m_part.length()));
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
    return resumeRules::canResume(m_part.length(), m_total, {m_etag, m_lastModified}, m_pinDecides);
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
    Q_EMIT statusChanged(m_state == State::Paused ? downloadText::resuming()
                                                  : downloadText::tryingAgain(m_retries, m_settings.retry.retries()));
    m_statusShown = true;
    sendAgain();
}

void DownloadJob::sendAgain()
{
    // The checksum covers the bytes on disk, which are the ones that get the
    // final name, so a resume hashes the .part again first: read through the
    // open file, on the hasher's thread. A .part that is not what was written
    // starts over.
    if (canResume() && m_part.isAsWritten()) {
        // After a pause or the user's retry, or for a .part of an earlier
        // run, the file is read back as any resume does.
        const bool movingOn = m_state == State::WaitingToRetry || m_state == State::Transferring;
        if (m_hosts.digestGoesOn(m_part.length(), movingOn) && m_part.nameLeadsHere() && m_part.seekToEnd()) {
            send(Request::Resume);
            return;
        }
        m_state = State::Rehashing;
        m_hosts.readingBack();
        m_bytesReadBack += m_part.length();
        m_hasher.restartWithFile(m_part.handle(), m_part.length());
        return;
    }
    send(Request::Fresh);
}

void DownloadJob::sendToNextHost()
{
    if (m_hosts.readBackStillHolds(m_part.length()) && canResume() && m_part.isAsWritten() && m_part.seekToEnd()) {
        send(Request::Resume);
        return;
    }
    sendAgain();
}

void DownloadJob::onPartRehashed(bool whole)
{
    if (m_state != State::Rehashing)
        return;
    m_hosts.readBack(m_part.length(), whole);
    send(whole && m_part.seekToEnd() ? Request::Resume : Request::Fresh);
}

void DownloadJob::send(Request kind)
{
    dropTransfer();
    m_state = State::Transferring;
    m_requestKind = kind;
    HttpTransfer::Settings http = m_settings.http;
    HttpHeaders headers;
    if (kind == Request::Resume) {
        m_attemptStart = m_part.length();
        const resumeRules::ResumeRequest resume =
            resumeRules::resumeRequest(m_part.length(), {m_etag, m_lastModified}, m_wentBack, m_pinDecides);
        headers = resume.headers;
        if (!resume.followsRedirects)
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
    return !m_wentBack && m_resumeUrl != m_hosts.url();
}

void DownloadJob::goBackToChosenAddress()
{
    // The first answer was led to an address that may serve only once, or
    // only for a while (a signed link); the address the user chose leads to
    // a new one. Nothing of this request reached the .part, so what was
    // hashed for it still holds.
    m_wentBack = true;
    m_resumeUrl = m_hosts.url();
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
            if (resumeRules::isRestFrom(m_transfer->header("Content-Range"), m_part.length(), m_total)
                && (m_transfer->contentLength() < 0 || m_transfer->contentLength() == m_total - m_part.length())
                && resumeRules::hasResumedValidator({m_etag, m_lastModified}, m_transfer->header("ETag"),
                                                    m_transfer->header("Last-Modified"), m_pinDecides)) {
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
    if (RetryPolicy::isRetryableStatus(status)) {
        const auto wait = RetryPolicy::retryAfter(m_transfer->header("Retry-After"), QDateTime::currentDateTimeUtc());
        downloadText::BrokenAttempt broken;
        broken.cause = downloadText::BrokenAttempt::Cause::ServerAnswered;
        broken.status = status;
        broken.reason = reason;
        retryOrGiveUp(broken, wait);
        return;
    }
    hostFailed({.status = status, .reason = reason});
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
    const std::optional<downloadText::BrokenAttempt> broken =
        resumeRules::otherKindThanFirst(m_transfer->header("Content-Type"), m_transfer->header("Content-Disposition"),
                                        m_transfer->contentLength(), m_announcedSize);
    if (!broken)
        return true;
    retryOrGiveUp(*broken);
    return false;
}

void DownloadJob::takeValidators()
{
    if (!m_transfer)
        return;
    const resumeRules::Validators validators =
        resumeRules::validatorsOf(m_transfer->header("ETag"), m_transfer->header("Last-Modified"));
    m_etag = validators.etag;
    m_lastModified = validators.lastModified;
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
        if (m_total >= 0 && m_transfer->bytesAvailable() > m_total - m_part.length()) {
            dropOverLongAnswer();
            return false;
        }
        // All there is, in one write: the pieces are as large as the
        // transfer's buffer allows.
        const QByteArray chunk = m_transfer->read(m_transfer->bytesAvailable());
        if (const std::optional<DownloadFailure> failure = m_part.write(chunk)) {
            fail(*failure);
            return false;
        }
        m_hasher.append(chunk);
        m_hosts.wrote(chunk.size());
    }
    m_part.syncIfDue();
    if (m_verifier)
        m_verifier->transferProgressed(m_part.length());
    return true;
}

void DownloadJob::dropOverLongAnswer()
{
    // An answer that runs past the end of the file is not its rest, so none
    // of its bytes are kept: the .part goes back to where the answer began,
    // and a retry asks from there.
    dropTransfer();
    m_hosts.cutBack();
    const std::optional<DownloadFailure> notCut = m_part.cutBack(m_attemptStart);
    if (m_verifier) {
        m_verifier->transferRestarted();
        m_verifier->transferProgressed(m_part.length());
    }
    if (notCut) {
        fail(*notCut);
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
    m_hosts.startedOver();
    m_attemptStart = 0;
    m_hasher.restart();
    const std::optional<DownloadFailure> notCut = m_part.cutBack(0);
    if (m_verifier)
        m_verifier->transferRestarted();
    if (notCut) {
        fail(*notCut);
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
        if (m_total >= 0 && m_part.length() != m_total) {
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
    if (RetryPolicy::isHostDown(failure.code) && tryNextHost(downloadText::HostChange::NotAnswering)) {
        sendToNextHost();
        return;
    }
    if (RetryPolicy::isRetryable(failure.code)) {
        broken.cause = failure.code == C::TimedOut ? downloadText::BrokenAttempt::Cause::StoppedSending
                                                   : downloadText::BrokenAttempt::Cause::ConnectionLost;
        retryOrGiveUp(broken);
        return;
    }
    hostFailed({.transfer = failure});
}

void DownloadJob::hostFailed(const downloadText::NavigationFailure& answer)
{
    if (tryNextHost(downloadText::HostChange::NotAnswering))
        sendToNextHost();
    else
        fail(withMirrorsProblem(noFile(answer)));
}

bool DownloadJob::tryNextHost(downloadText::HostChange why)
{
    if (!m_hosts.hasNext())
        return false;
    dropTransfer();
    m_retryTimer.stop();
    const int from = m_hosts.current();
    m_hosts.next();
    m_resumeUrl = m_hosts.url();
    m_wentBack = false;
    m_retries = 0;
    // The first host's validators say nothing of another's copy.
    m_etag.clear();
    m_lastModified.clear();
    m_pinDecides = true;
    m_state = State::Transferring;
    m_statusShown = true;
    Q_EMIT statusChanged(
        downloadText::tryingMirror(why, from, m_hosts.current(), m_hosts.mirrorCount(), m_hosts.url().host()));
    return true;
}

DownloadFailure DownloadJob::noFile(const downloadText::NavigationFailure& answer) const
{
    DownloadFailure failure;
    failure.kind = DownloadFailure::Kind::NoFile;
    failure.answer = answer;
    failure.url = m_resumeUrl;
    return failure;
}

DownloadFailure DownloadJob::withMirrorsProblem(DownloadFailure failure) const
{
    failure.mirrorsProblem = m_request.mirrorsProblem;
    return failure;
}

QString DownloadJob::withMirrorsProblem(const QString& words) const
{
    return m_request.mirrorsProblem.isEmpty() ? words
                                              : words + u' ' + downloadText::mirrorsNotRead(m_request.mirrorsProblem);
}

void DownloadJob::signIn(const TransferFailure& failure)
{
    const DownloadFailure refused = noFile({.transfer = failure});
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
    m_part.syncNow();
    broken.at = m_part.length();
    m_lastFailure.kind = DownloadFailure::Kind::AttemptBroke;
    m_lastFailure.broken = broken;
    const int allowed = m_settings.retry.retries();
    RetryPolicy::Broken asked;
    asked.retriesDone = m_retries;
    asked.serverWait = retryAfterWait;
    asked.connectionLost = broken.cause == downloadText::BrokenAttempt::Cause::ConnectionLost;
    asked.mirrorStandingBy = m_hosts.hasNext();
    if (const std::optional<std::chrono::milliseconds> wait = m_settings.retry.nextWait(asked)) {
        ++m_retries;
        m_state = State::WaitingToRetry;
        m_retryTimer.start(*wait);
        m_statusShown = true;
        Q_EMIT statusChanged(downloadText::retryingAfter(broken, *wait, m_retries, allowed));
        return;
    }
    if (tryNextHost(downloadText::HostChange::NotAnswering)) {
        sendToNextHost();
        return;
    }
    m_state = State::GaveUp;
    m_statusShown = true;
    DownloadFailure gaveUpFailure;
    gaveUpFailure.kind = DownloadFailure::Kind::GaveUp;
    gaveUpFailure.broken = broken;
    gaveUpFailure.retries = allowed;
    const QString words = withMirrorsProblem(downloadText::gaveUp(broken, allowed));
    Q_EMIT statusChanged(words);
    Q_EMIT gaveUp(withMirrorsProblem(gaveUpFailure));
}

void DownloadJob::transferComplete()
{
    dropTransfer();
    // A full disk can show only when the last bytes reach it, so the flush and
    // the sync are checked like every write.
    if (const std::optional<DownloadFailure> failure = m_part.finish()) {
        fail(*failure);
        return;
    }
    reportProgress(true);
    m_state = State::Finishing;
    m_hasher.finish();
}

void DownloadJob::onDigest(const QByteArray& sha256)
{
    if (m_state != State::Finishing)
        return;
    if (sha256.isEmpty()) {
        fail(partFailure(DownloadFailure::Kind::ChecksumFailed, m_partPath));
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
    input.size = m_part.length();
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
        DownloadFailure refused;
        refused.kind = DownloadFailure::Kind::Refused;
        refused.refusal = outcome.refusal;
        fail(refused);
        return;
    }
    m_receiptLine = outcome.receiptLine;
    place();
}

bool DownloadJob::fetchAgainFromZero()
{
    // A mirror may hold a damaged or altered copy; the next one may not. A
    // file made of two hosts' bytes may be wrong only where they meet.
    if (m_fetchedAgain || !m_hosts.hasMirrors())
        return false;
    const bool spliced = m_hosts.isSpliced();
    if (!tryNextHost(downloadText::HostChange::WrongBytes)) {
        if (!spliced)
            return false;
        m_state = State::Transferring;
        m_retries = 0;
        m_statusShown = true;
        Q_EMIT statusChanged(downloadText::tryingAgain(0, m_settings.retry.retries()));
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
    const std::optional<DownloadFailure> replaced = m_part.checkStillOurs();
    if (replaced)
        fail(*replaced);
    return !replaced;
}

void DownloadJob::place()
{
    if (!partIsStillOurs())
        return;
    QString error;
    // The .part stays open, and locked, until it has its name.
    switch (placeFile(m_partPath, m_targetPath, m_replaceable, &error)) {
    case Placement::Placed:
        m_part.letGo();
        end(DownloadResult::Status::Completed, DownloadFailure());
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
        m_part.letGo();
        DownloadFailure notRenamed = partFailure(DownloadFailure::Kind::NotRenamed, m_partPath, error);
        notRenamed.target = m_targetPath;
        fail(notRenamed);
        return;
    }
}

void DownloadJob::fail(const DownloadFailure& failure)
{
    end(DownloadResult::Status::Failed, failure);
}

void DownloadJob::end(DownloadResult::Status status, const DownloadFailure& failure)
{
    m_state = State::Done;
    m_retryTimer.stop();
    m_progressTimer.stop();
    dropTransfer();
    m_hasher.stop();
    if (m_verifier) {
        m_verifier->disconnect(this);
        m_verifier->cancel();
        m_verifier.release()->deleteLater();
    }
    if (status == DownloadResult::Status::Kept)
        m_part.release();
    else
        m_part.discard();

    DownloadResult result;
    result.status = status;
    result.targetPath = m_targetPath;
    result.bytesReceived = m_part.length();
    result.failure = failure;
    if (status == DownloadResult::Status::Completed) {
        result.size = m_part.length();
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
    Q_EMIT progress(m_part.length(), m_total);
}
