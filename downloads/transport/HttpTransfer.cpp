// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/transport/HttpTransfer.h"

#include "downloads/transport/CredentialStore.h"
#include "downloads/transport/CurlFailure.h"
#include "downloads/transport/CurlLibrary.h"
#include "downloads/transport/CurlMulti.h"
#include "downloads/transport/HttpHead.h"
#include "downloads/transport/ProxyChoice.h"
#include "downloads/transport/ProxyLookup.h"
#include "downloads/transport/RequestRules.h"

#include <QPointer>
#include <QProcessEnvironment>

#include <curl/curl.h>

namespace {

const CurlLibrary& curl()
{
    return CurlLibrary::instance();
}

// libcurl copies the line, so a temporary will do. A null list starts a new one, and the result
// replaces the list passed in.
curl_slist* append(curl_slist* list, const QByteArray& line)
{
    curl_slist* longer = curl().slist_append(list, line.constData());
    if (!longer)
        throw std::bad_alloc();
    return longer;
}

} // namespace

// libcurl takes plain functions only, so the transfer travels as the user pointer. The count
// returned must equal the bytes given, or libcurl stops the transfer.
size_t HttpTransfer::headerCallback(char* data, size_t size, size_t count, void* transfer)
{
    return static_cast<HttpTransfer*>(transfer)->onHeaderLine(data, size * count);
}

int HttpTransfer::traceCallback(void*, int type, char* data, size_t size, void* transfer)
{
    // Only lines received before the tunnel stands are the proxy's; nothing
    // sent (which holds the credentials) is looked at.
    auto* self = static_cast<HttpTransfer*>(transfer);
    if (type != CURLINFO_HEADER_IN || self->m_headersReceived || self->m_status != 0)
        return 0;
    const QByteArray line(data, qsizetype(std::min<size_t>(size, 1024)));
    if (line.toLower().startsWith("proxy-authenticate:")) {
        if (self->m_tunnelChallenge.size() < 4096)
            self->m_tunnelChallenge += line.mid(19).trimmed() + ", ";
    }
    return 0;
}

size_t HttpTransfer::writeCallback(char* data, size_t size, size_t count, void* transfer)
{
    return static_cast<HttpTransfer*>(transfer)->onBodyData(data, size * count);
}

// Both timers have the same length but measure different things. The stall timer starts over
// whenever something arrives; the head timer runs once from the start of a hop, so a head sent in
// a slow trickle still runs out of time.
HttpTransfer::HttpTransfer(const Settings& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
{
    m_stallTimer.setSingleShot(true);
    m_stallTimer.setInterval(m_settings.stallTimeout);
    m_headTimer.setSingleShot(true);
    m_headTimer.setInterval(m_settings.stallTimeout);
    connect(&m_stallTimer, &QTimer::timeout, this, &HttpTransfer::onTimedOut);
    connect(&m_headTimer, &QTimer::timeout, this, &HttpTransfer::onTimedOut);
}

HttpTransfer::~HttpTransfer()
{
    // Before the buffer goes, since libcurl may write to it for as long as the handle exists.
    releaseHandle();
    delete[] m_errorBuffer;
}

void HttpTransfer::get(const QUrl& url, const HttpHeaders& headers)
{
    m_requestHeaders = headers;
    m_url = url;
    // The fragment is the client's own business and is not part of a request.
    m_url.setFragment(QString());
    // From the event loop, so that nothing is reported before the caller has
    // connected to the signals, whatever fails first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // An abort() that came before this call ran has left Idle, and then no request is
            // made. The same check lets only the first of two get() calls start.
            if (m_state == State::Idle)
                startHop();
        },
        Qt::QueuedConnection);
}

// Ends the transfer without a signal: m_aborted stops new ones from being scheduled and a queued
// one from being sent. A transfer that had already ended keeps its state and failure, but its
// unread body is dropped in either case.
void HttpTransfer::abort()
{
    releaseHandle();
    if (!isFinished()) {
        m_state = State::Failed;
        m_failure = TransferFailure();
        m_failure.code = TransferFailure::Code::Cancelled;
        m_failure.host = m_url.host();
    }
    m_aborted = true;
    m_body.clear();
}

// Takes the transfer from its owner, leaving the pointer null. It is deleted from the event loop
// and not here, because the owner may be calling this from a slot of one of the transfer's own
// signals.
void HttpTransfer::discard(std::unique_ptr<HttpTransfer>& transfer, const QObject* owner)
{
    if (!transfer)
        return;
    transfer->disconnect(owner);
    transfer->abort();
    transfer.release()->deleteLater();
}

// Values of a repeated header are joined as one list, in the order received: two Content-Length
// lines of 5 give "5, 5", which headComplete() splits again.
QByteArray HttpTransfer::header(const QByteArray& name) const
{
    QByteArray value;
    for (const auto& [headerName, headerValue] : m_headers) {
        if (headerName.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (!value.isEmpty())
            value += ", ";
        value += headerValue;
    }
    return value;
}

// Tells an absent header from one with an empty value; header() returns an empty text for both.
bool HttpTransfer::hasHeader(const QByteArray& name) const
{
    for (const auto& entry : m_headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray HttpTransfer::read(qint64 maxBytes)
{
    QByteArray taken;
    // Taking everything swaps the buffers and copies nothing; only a partial read has to move the
    // rest forward.
    if (maxBytes >= m_body.size()) {
        taken.swap(m_body);
    } else {
        taken = m_body.left(maxBytes);
        m_body.remove(0, maxBytes);
    }
    // Last, because resuming can append new data to m_body from inside this call; what is returned
    // has been taken out by then.
    resumeIfWanted();
    return taken;
}

// A higher limit can wake a paused transfer at once. A lower one discards nothing already held, it
// only holds back what comes next.
void HttpTransfer::setReadBufferSize(qint64 bytes)
{
    m_settings.readBufferBytes = bytes;
    resumeIfWanted();
}

void HttpTransfer::resumeIfWanted()
{
    if (!m_paused || !m_easy || m_body.size() >= m_settings.readBufferBytes)
        return;
    // Cleared before libcurl is told: easy_pause() may call onBodyData() straight away, and that
    // may fill the buffer and set the flag again.
    m_paused = false;
    m_stallTimer.start();
    // libcurl hands over what it held back from inside this call, and wakes
    // the multi handle for the rest.
    curl().easy_pause(static_cast<CURL*>(m_easy), CURLPAUSE_CONT);
}

HostTable::const_iterator HttpTransfer::listedAddresses() const
{
    const auto listed = m_settings.hosts.constFind(m_url.host());
    return listed != m_settings.hosts.constEnd() ? listed : m_settings.hosts.constFind(kEveryOtherHost);
}

void HttpTransfer::startHop()
{
    releaseHandle();
    m_state = State::Requesting;
    m_status = 0;
    m_reason.clear();
    m_headers.clear();
    m_headSize = 0;
    m_headersReceived = false;
    m_contentLength = -1;
    m_pendingFailure = TransferFailure::Answer::None;
    m_pendingLimit = 0;
    m_pendingCoding.clear();
    m_redirectTarget = QUrl();
    m_redirecting = false;
    m_paused = false;
    m_loginStatus = 0;
    m_loginRealm.clear();
    m_stoppedAtLogin = false;
    m_tunnelChallenge.clear();
    ++m_hop;

    const auto listed = listedAddresses();
    if (listed != m_settings.hosts.constEnd() && listed->isEmpty()) {
        failWith(TransferFailure::Code::HostNotFound);
        return;
    }

    if (!curl().isLoaded()) {
        TransferFailure missing;
        missing.code = TransferFailure::Code::LibraryMissing;
        missing.libraryText = curl().problem;
        failWith(missing);
        return;
    }

    // The environment's proxy at once; the desktop's from a thread of its
    // own, as its lookup may take seconds.
    if (std::optional<ProxyChoice> chosen =
            ProxyChoice::fromEnvironment(m_url, QProcessEnvironment::systemEnvironment())) {
        sendHop(*chosen);
        return;
    }
    ProxyLookup& desktop = ProxyLookup::instance();
    if (const std::optional<ProxyLookup::Answer> known = desktop.known(m_url)) {
        m_wentDirectUnanswered = m_wentDirectUnanswered || known->late;
        sendHop(known->choice);
        return;
    }
    desktop.ask(m_url, m_settings.proxyLookupLimit, this, [this, hop = m_hop](const ProxyLookup::Answer& answer) {
        // An abort, or a hop started since, has made this answer moot.
        if (hop != m_hop || m_state != State::Requesting || m_easy)
            return;
        m_wentDirectUnanswered = m_wentDirectUnanswered || answer.late;
        sendHop(answer.choice);
    });
}

void HttpTransfer::sendHop(const ProxyChoice& proxy)
{
    const bool secure = m_url.scheme() == u"https";
    const QString host = m_url.host(QUrl::FullyEncoded);
    const auto listed = listedAddresses();
    CURL* easy = curl().easy_init();
    if (!easy) {
        failWith(TransferFailure::Code::SetupFailed);
        return;
    }
    m_easy = easy;
    if (!m_errorBuffer)
        m_errorBuffer = new char[CURL_ERROR_SIZE];
    m_errorBuffer[0] = '\0';

    curl_slist* headers = nullptr;
    headers = append(headers, "User-Agent: OrvekFileSearcher/1.0");
    headers = append(headers, "Accept: */*");
    // A compressed transfer would have to be unpacked on the fly, and its
    // length would no longer tell whether every byte arrived.
    headers = append(headers, "Accept-Encoding: identity");
    for (const auto& [name, value] : m_requestHeaders)
        headers = append(headers, name + ": " + value);
    m_headerList = headers;

    if (listed != m_settings.hosts.constEnd()) {
        QByteArray addresses;
        for (const IpAddress& address : *listed) {
            if (!addresses.isEmpty())
                addresses += ',';
            addresses += address.forResolve();
        }
        const int port = m_url.port(secure ? 443 : 80);
        m_resolveList = append(nullptr, host.toLatin1() + ':' + QByteArray::number(port) + ':' + addresses);
        curl().easy_setopt(easy, CURLOPT_RESOLVE, m_resolveList);
    }

    m_proxyName = proxy.name;
    // Set even when empty, so that libcurl's own reading of the environment
    // never disagrees with the choice made here.
    curl().easy_setopt(easy, CURLOPT_PROXY, proxy.address.toUtf8().constData());
    curl().easy_setopt(easy, CURLOPT_NOPROXY, "");
    // What the user gave for this proxy, and only for it, comes before what
    // its address carries: it was given when that was refused.
    std::optional<Credentials> proxyLogin;
    if (m_settings.credentials && !proxy.name.isEmpty())
        proxyLogin = m_settings.credentials->forProxy(proxy.name);
    if (!proxyLogin && !proxy.user.isEmpty())
        proxyLogin = Credentials{proxy.user, proxy.password};
    m_proxyCredentials = proxyLogin.has_value();
    if (proxyLogin) {
        curl().easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxyLogin->user.toUtf8().constData());
        curl().easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxyLogin->password.toUtf8().constData());
        curl().easy_setopt(easy, CURLOPT_PROXYAUTH, long(CURLAUTH_ANY));
    }
    // Each hop looks its own origin up, so a redirect to another host never
    // carries what was given for this one.
    const std::optional<Credentials> siteLogin =
        m_settings.credentials ? m_settings.credentials->forSite(m_url) : std::nullopt;
    m_siteCredentials = siteLogin.has_value();
    if (siteLogin) {
        curl().easy_setopt(easy, CURLOPT_USERNAME, siteLogin->user.toUtf8().constData());
        curl().easy_setopt(easy, CURLOPT_PASSWORD, siteLogin->password.toUtf8().constData());
        // Basic over plain http hands the password to anyone on the way:
        // only when the user was told so and signed in all the same.
        const bool clearTextAllowed = secure || siteLogin->clearTextAgreed;
        m_siteAuthentication = long(clearTextAllowed ? CURLAUTH_ANY : (CURLAUTH_ANY & ~CURLAUTH_BASIC));
        curl().easy_setopt(easy, CURLOPT_HTTPAUTH, m_siteAuthentication);
    }
    // The proxy's answer to CONNECT is not the server's head.
    curl().easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Its realm, should it ask for a login, is read from libcurl's trace of
    // the lines it received; only a tunnel through a proxy is traced.
    if (secure && !proxy.address.isEmpty()) {
        curl().easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &traceCallback);
        curl().easy_setopt(easy, CURLOPT_DEBUGDATA, this);
        curl().easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    }

    RequestRules rules;
    rules.connectTimeout = m_settings.stallTimeout;
    rules.certificateAuthorities = m_settings.certificateAuthorities;
    applyRequestRules(easy, rules);
    curl().easy_setopt(easy, CURLOPT_URL, m_url.toEncoded().constData());
    curl().easy_setopt(easy, CURLOPT_HTTPHEADER, m_headerList);
    curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &headerCallback);
    curl().easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeCallback);
    curl().easy_setopt(easy, CURLOPT_WRITEDATA, this);

    m_headTimer.start();
    m_stallTimer.start();
    CurlMulti::instance().add(this, easy);
}

// Can be called at any time and more than once, as whatever is released is also set to null. The
// order matters: the easy handle goes first, then the lists it points to.
void HttpTransfer::releaseHandle()
{
    m_stallTimer.stop();
    m_headTimer.stop();
    if (m_easy) {
        CURL* easy = static_cast<CURL*>(m_easy);
        // Cleared before the handle is removed, so that resumeIfWanted() and onDone() see no
        // handle from here on.
        m_easy = nullptr;
        // Removing it closes its connection now: nothing is read after this.
        CurlMulti::instance().remove(easy);
        curl().easy_cleanup(easy);
    }
    // Only a transfer that got as far as libcurl has anything of it to free.
    if (m_headerList)
        curl().slist_free_all(static_cast<curl_slist*>(m_headerList));
    m_headerList = nullptr;
    if (m_resolveList)
        curl().slist_free_all(static_cast<curl_slist*>(m_resolveList));
    m_resolveList = nullptr;
    m_paused = false;
}

size_t HttpTransfer::onHeaderLine(const char* data, size_t size)
{
    if (m_state == State::Body)
        return onTrailerLine(size);
    if (m_state != State::Requesting)
        return 0;
    m_stallTimer.start();
    m_headSize += qsizetype(size);
    const httpHead::Limits limits{m_settings.maxHeadBytes, m_settings.maxLineBytes, m_settings.maxHeaderCount};
    httpHead::Line line = httpHead::read(data, qsizetype(size), m_headSize, m_status != 0, m_headers.size(), limits);
    switch (line.kind) {
    case httpHead::Line::Kind::Status:
        m_status = line.status;
        m_reason = std::move(line.reason);
        return size;
    case httpHead::Line::Kind::End:
        return headComplete() ? size : 0;
    case httpHead::Line::Kind::Field:
        m_headers.append(qMakePair(std::move(line.name), std::move(line.value)));
        return size;
    case httpHead::Line::Kind::Refused:
        break;
    }
    return refuseHead(line.refusal, line.limit);
}

size_t HttpTransfer::onTrailerLine(size_t size)
{
    // A chunked body's trailers are read past, within the head's limits.
    if (qsizetype(size) > m_settings.maxLineBytes + 2) {
        return refuseHead(TransferFailure::Answer::LineTooLong, m_settings.maxLineBytes);
    }
    if (++m_trailerCount > m_settings.maxHeaderCount + 1) {
        return refuseHead(TransferFailure::Answer::TooManyTrailers, m_settings.maxHeaderCount);
    }
    return size;
}

bool HttpTransfer::headComplete()
{
    // Through a proxy without a tunnel, a 407 is the proxy's own answer, not
    // the server's. A login asked for is libcurl's to answer when it has
    // credentials (it asks again by itself); otherwise it stops here, and
    // the proxy or site is named.
    const bool proxyLogin = m_status == 407 && !m_proxyName.isEmpty() && m_url.scheme() == u"http";
    if (proxyLogin || m_status == 401) {
        m_loginStatus = m_status;
        m_loginRealm = httpHead::realmOf(header(proxyLogin ? "Proxy-Authenticate" : "WWW-Authenticate"));
        if (!(proxyLogin ? m_proxyCredentials : m_siteCredentials)) {
            m_stoppedAtLogin = true;
            return false;
        }
    }
    if ((m_status >= 100 && m_status < 200) || m_loginStatus == m_status) {
        // An interim answer: the real one follows.
        m_status = 0;
        m_reason.clear();
        m_headers.clear();
        return true;
    }
    if (httpHead::isRedirect(m_status) && hasHeader("Location")) {
        // Followed once libcurl has let go of this hop; its body is not read.
        m_redirectTarget = m_url.resolved(QUrl(QString::fromUtf8(header("Location")), QUrl::TolerantMode));
        m_redirecting = true;
        return false;
    }
    const bool bodiless = m_status == 204 || m_status == 304;
    if (hasHeader("Transfer-Encoding") && !bodiless) {
        // Only plain chunking was asked for; any length that comes with it is not the body's.
        const QByteArray coding = header("Transfer-Encoding").trimmed().toLower();
        if (coding != "chunked") {
            m_pendingCoding = QString::fromLatin1(coding);
            refuseHead(TransferFailure::Answer::TransferCoding);
            return false;
        }
    } else if (hasHeader("Content-Length") && !bodiless) {
        const qint64 length = httpHead::contentLengthOf(header("Content-Length"));
        if (length < 0) {
            refuseHead(TransferFailure::Answer::ContentLength);
            return false;
        }
        m_contentLength = length;
    }
    m_headTimer.stop();
    m_headersReceived = true;
    m_state = State::Body;
    scheduleSignals();
    return true;
}

size_t HttpTransfer::onBodyData(const char* data, size_t size)
{
    if (m_state != State::Body)
        return size; // an interim answer's bytes, if any
    // Checked before the piece is added, so the buffer can pass its limit by one piece: with one
    // byte of room left, the next piece is still taken whole. A piece held back stays with
    // libcurl, which offers it again after resumeIfWanted().
    if (m_body.size() >= m_settings.readBufferBytes) {
        // Held back on purpose: the silence is ours, not the server's.
        m_paused = true;
        m_stallTimer.stop();
        return CURL_WRITEFUNC_PAUSE;
    }
    m_stallTimer.start();
    m_body.append(data, qsizetype(size));
    m_bodyUntold = true;
    scheduleSignals();
    return size;
}

void HttpTransfer::onDone(int curlCode)
{
    if (isFinished() || !m_easy)
        return;
    const auto code = CURLcode(curlCode);
    // libcurl took no for an answer, or was never given credentials to try.
    if (!m_headersReceived && m_loginStatus != 0 && (code == CURLE_OK || m_stoppedAtLogin)) {
        failForLogin();
        return;
    }
    if (code == CURLE_OK) {
        releaseHandle();
        if (!m_headersReceived) {
            failWith(TransferFailure::Code::ConnectionClosed);
            return;
        }
        m_state = State::Finished;
        scheduleSignals();
        return;
    }
    if (m_redirecting) {
        const QUrl target = m_redirectTarget;
        releaseHandle();
        followRedirect(target);
        return;
    }
    if (m_pendingFailure != TransferFailure::Answer::None) {
        TransferFailure failure;
        failure.code = TransferFailure::Code::UnreadableAnswer;
        failure.answer = m_pendingFailure;
        failure.limit = m_pendingLimit;
        failure.coding = m_pendingCoding;
        failWith(failure);
        return;
    }
    failFromCurl(curlCode);
}

void HttpTransfer::failFromCurl(int curlCode)
{
    CURL* easy = static_cast<CURL*>(m_easy);
    curlFailure::Facts facts;
    facts.code = curlCode;
    facts.said = QString::fromUtf8(m_errorBuffer ? m_errorBuffer : "");
    if (facts.said.isEmpty())
        facts.said = QString::fromUtf8(curl().easy_strerror(CURLcode(curlCode)));
    if (easy) {
        curl().easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &facts.verifyResult);
        curl().easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &facts.connectCode);
        curl().easy_getinfo(easy, CURLINFO_PROXYAUTH_AVAIL, &facts.proxyAuthentication);
    }
    facts.viaProxy = !m_proxyName.isEmpty();
    facts.webAddress = m_url.scheme() == u"http" || m_url.scheme() == u"https";
    facts.status = m_status;
    facts.requesting = m_state == State::Requesting;
    facts.headersReceived = m_headersReceived;
    facts.tunnelChallenge = m_tunnelChallenge;
    facts.loginRealm = m_loginRealm;
    facts.proxyCredentialsSent = m_proxyCredentials;
    facts.headBytes = m_headSize;
    facts.maxLineBytes = m_settings.maxLineBytes;
    facts.maxHeadBytes = m_settings.maxHeadBytes;
    TransferFailure failure = curlFailure::fromCode(facts);
    // OpenSSL's own words for the rarer faults.
    if (failure.certificate == TransferFailure::Certificate::OtherFault)
        failure.libraryText = QString::fromLatin1(curl().verify_cert_error_string(facts.verifyResult));
    failWith(failure);
}

void HttpTransfer::failForLogin()
{
    long available = 0;
    if (m_easy)
        curl().easy_getinfo(static_cast<CURL*>(m_easy),
                            m_loginStatus == 401 ? CURLINFO_HTTPAUTH_AVAIL : CURLINFO_PROXYAUTH_AVAIL, &available);
    TransferFailure failure;
    failure.realm = m_loginRealm;
    if (m_loginStatus == 401) {
        failure.code = TransferFailure::Code::ServerLogin;
        failure.siteSchemes = curlFailure::loginSchemes(available);
        // Credentials kept back from every way the site offers never went.
        failure.siteCredentialsSent = m_siteCredentials && (available & m_siteAuthentication) != 0;
    } else {
        failure.code = TransferFailure::Code::ProxyLogin;
        failure.proxySchemes = curlFailure::loginSchemes(available);
        failure.proxyCredentialsSent = m_proxyCredentials;
    }
    // An answer in the end, though not the file: its status is kept.
    const int status = m_loginStatus;
    failWith(failure);
    m_status = status;
}

void HttpTransfer::followRedirect(const QUrl& target)
{
    const bool web =
        target.isValid() && (target.scheme() == u"http" || target.scheme() == u"https") && !target.host().isEmpty();
    if (!web) {
        failWith(TransferFailure::Code::RedirectNotWeb);
        return;
    }
    // Only the step down from https is refused; going from http to https is allowed.
    if (m_url.scheme() == u"https" && target.scheme() == u"http") {
        failWith(TransferFailure::Code::InsecureRedirect);
        return;
    }
    // Counted before comparing: with a limit of 5, the sixth redirect fails.
    if (++m_redirects > m_settings.maxRedirects) {
        failWith(TransferFailure::Code::TooManyRedirects);
        return;
    }
    m_url = target;
    m_url.setFragment(QString());
    startHop();
}

// Serves both timers, so a stall and an overlong head are reported alike.
void HttpTransfer::onTimedOut()
{
    if (isFinished())
        return;
    failWith(TransferFailure::Code::TimedOut);
}

// The first ending stands, and any later one is ignored. Body bytes already received stay in
// m_body and can still be read.
void HttpTransfer::failWith(TransferFailure failure)
{
    if (isFinished())
        return;
    releaseHandle();
    m_state = State::Failed;
    failure.host = m_url.host();
    // Filled in only when the caller named no proxy itself.
    if (failure.proxy.isEmpty())
        failure.proxy = m_proxyName;
    m_failure = std::move(failure);
    scheduleSignals();
}

void HttpTransfer::failWith(TransferFailure::Code code)
{
    TransferFailure failure;
    failure.code = code;
    failWith(std::move(failure));
}

// Only notes the reason. This runs inside a libcurl callback, where failWith() would free the
// handle libcurl is still working with.
size_t HttpTransfer::refuseHead(TransferFailure::Answer answer, qint64 limit)
{
    m_pendingFailure = answer;
    m_pendingLimit = limit;
    // Zero bytes taken: libcurl stops the transfer, and onDone() tells why.
    return 0;
}

// Signals go out from the event loop and not from libcurl's callbacks, so a slot may abort or
// delete the transfer. Calls made while one is queued are folded into it, so many pieces of body
// can give a single readyRead().
void HttpTransfer::scheduleSignals()
{
    if (m_signalsScheduled || m_aborted)
        return;
    m_signalsScheduled = true;
    QMetaObject::invokeMethod(this, &HttpTransfer::sendSignals, Qt::QueuedConnection);
}

void HttpTransfer::sendSignals()
{
    // Cleared before anything is emitted, so that news arriving during a slot schedules another
    // round.
    m_signalsScheduled = false;
    if (m_aborted)
        return;
    QPointer<HttpTransfer> self(this);
    if (m_headersReceived && !m_headersTold) {
        m_headersTold = true;
        Q_EMIT headersArrived();
        // The slot may have deleted this object, so self is tested before any member is touched.
        if (!self || m_aborted)
            return;
    }
    // Nothing is told when the slot for the head has already read the body empty.
    if (m_bodyUntold && !m_body.isEmpty()) {
        m_bodyUntold = false;
        Q_EMIT readyRead();
        if (!self || m_aborted)
            return;
    }
    // Last, so that a receiver hears of the head and of the remaining body before the end, even
    // when all three came in the same round.
    if (isFinished() && !m_finishedTold) {
        m_finishedTold = true;
        Q_EMIT finished();
    }
}
