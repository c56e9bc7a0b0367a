// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/transport/HttpTransfer.h"

#include "downloads/transport/CredentialStore.h"
#include "downloads/transport/CurlLibrary.h"
#include "downloads/transport/CurlMulti.h"
#include "downloads/transport/ProxyChoice.h"
#include "downloads/transport/ProxyLookup.h"

#include <QPointer>
#include <QProcessEnvironment>

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

namespace {

const CurlLibrary& curl()
{
    return CurlLibrary::instance();
}

// libcurl's piece of the body per call; large pieces keep the calls few.
constexpr long kReceiveBufferBytes = 256 * 1024;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isTokenChar(char c)
{
    static const QByteArray extra = "!#$%&'*+-.^_`|~";
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || extra.contains(c);
}

bool isToken(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

bool allDigits(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// "HTTP/1.1 200 OK", "HTTP/2 200": the status (100 to 599), or 0 when it is
// not a status line.
int statusOf(const QByteArray& line, QByteArray* reason)
{
    qsizetype space = -1;
    if (line.startsWith("HTTP/1.") && line.size() >= 12 && line.at(8) == ' ')
        space = 8;
    else if ((line.startsWith("HTTP/2") || line.startsWith("HTTP/3")) && line.size() >= 10 && line.at(6) == ' ')
        space = 6;
    if (space < 0)
        return 0;
    const QByteArray digits = line.mid(space + 1, 3);
    if (!allDigits(digits) || (line.size() > space + 4 && line.at(space + 4) != ' '))
        return 0;
    // Three digits are not yet a status: "012" is none, and a line that
    // claims one cannot be read as an answer.
    const int status = digits.toInt();
    if (status < 100 || status > 599)
        return 0;
    *reason = line.mid(space + 5).trimmed();
    return status;
}

curl_slist* append(curl_slist* list, const QByteArray& line)
{
    curl_slist* longer = curl().slist_append(list, line.constData());
    if (!longer)
        throw std::bad_alloc();
    return longer;
}

// libcurl's verify result until OpenSSL has judged the chain: a handshake
// that broke off earlier has no verdict, whatever the result says.
constexpr long kNoVerdict = X509_V_ERR_UNSPECIFIED;

// libcurl 8.6 and later end a head line longer than its buffer with a code
// of their own; older ones say they are out of memory.
constexpr int kCurlTooLarge = 100;

bool hasVerdict(long verifyResult)
{
    return verifyResult != X509_V_OK && verifyResult != kNoVerdict;
}

// OpenSSL's words when the server offers no TLS version this program takes:
// the server's own alert, or its hello with an older version.
bool isOutdatedProtocol(const QString& curlText)
{
    return curlText.contains(QStringLiteral("alert protocol version"))
           || curlText.contains(QStringLiteral("unsupported protocol"));
}

// The ways a proxy or server lets one log in, from libcurl's reading of its
// Proxy-Authenticate or WWW-Authenticate headers.
QStringList loginSchemes(long available)
{
    static const QList<QPair<long, const char*>> names{
        {long(CURLAUTH_BASIC), "Basic"}, {long(CURLAUTH_DIGEST), "Digest"}, {long(CURLAUTH_NEGOTIATE), "Negotiate"},
        {long(CURLAUTH_NTLM), "NTLM"},   {long(CURLAUTH_BEARER), "Bearer"},
    };
    QStringList schemes;
    for (const auto& [bit, name] : names) {
        if (available & bit)
            schemes.append(QString::fromLatin1(name));
    }
    return schemes;
}

// What was wrong with a certificate, from OpenSSL's verdict on the chain.
TransferFailure::Certificate certificateFault(long verifyResult, const QString& curlText)
{
    using C = TransferFailure::Certificate;
    // libcurl checks the name itself, after OpenSSL's verdict on the chain.
    const bool nameMismatch =
        verifyResult == X509_V_ERR_HOSTNAME_MISMATCH || verifyResult == X509_V_ERR_IP_ADDRESS_MISMATCH
        || curlText.contains(QStringLiteral("subject name")) || curlText.contains(QStringLiteral("host name"));
    if (nameMismatch)
        return C::NameMismatch;
    switch (verifyResult) {
    case X509_V_OK:
    case kNoVerdict:
        return C::None;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return C::SelfSigned;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return C::Expired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return C::NotYetValid;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        return C::UnknownIssuer;
    case X509_V_ERR_CERT_REVOKED:
        return C::Revoked;
    default:
        return C::OtherFault;
    }
}

// The realm of the first challenge that names one: Basic realm="corp", ...
QString realmOf(const QByteArray& challenges)
{
    const qsizetype at = challenges.toLower().indexOf("realm=");
    if (at < 0)
        return QString();
    QByteArray value = challenges.mid(at + 6).trimmed();
    if (value.startsWith('"')) {
        const qsizetype close = value.indexOf('"', 1);
        value = close > 0 ? value.mid(1, close - 1) : value.mid(1);
    } else {
        const qsizetype end = value.indexOf(',');
        value = end >= 0 ? value.left(end).trimmed() : value;
    }
    return QString::fromUtf8(value.left(200));
}

} // namespace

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
    releaseHandle();
    delete[] m_errorBuffer;
}

void HttpTransfer::get(const QUrl& url, const HttpHeaders& headers)
{
    m_requestHeaders = headers;
    m_url = url;
    m_url.setFragment(QString());
    // From the event loop, so that nothing is reported before the caller has
    // connected to the signals, whatever fails first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_state == State::Idle)
                startHop();
        },
        Qt::QueuedConnection);
}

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

void HttpTransfer::discard(std::unique_ptr<HttpTransfer>& transfer, const QObject* owner)
{
    if (!transfer)
        return;
    transfer->disconnect(owner);
    transfer->abort();
    transfer.release()->deleteLater();
}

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
    if (maxBytes >= m_body.size()) {
        taken.swap(m_body);
    } else {
        taken = m_body.left(maxBytes);
        m_body.remove(0, maxBytes);
    }
    resumeIfWanted();
    return taken;
}

void HttpTransfer::setReadBufferSize(qint64 bytes)
{
    m_settings.readBufferBytes = bytes;
    resumeIfWanted();
}

void HttpTransfer::resumeIfWanted()
{
    if (!m_paused || !m_easy || m_body.size() >= m_settings.readBufferBytes)
        return;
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

    curl().easy_setopt(easy, CURLOPT_URL, m_url.toEncoded().constData());
    curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl().easy_setopt(easy, CURLOPT_HTTPHEADER, m_headerList);
    // The saved bytes are the bytes sent: chunking is undone, nothing else.
    curl().easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl().easy_setopt(easy, CURLOPT_HTTP_TRANSFER_DECODING, 1L);
    // One answer per connection: after it, or after an abort, nothing of the
    // connection is kept.
    curl().easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Letting go of a handle must not wait for its name lookup, which runs
    // on a thread of libcurl's and may hang for as long as the name server
    // keeps silent: the thread is left to end on its own.
    curl().easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl().easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(m_settings.stallTimeout.count()));
    curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &headerCallback);
    curl().easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeCallback);
    curl().easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // TLS 1.0 and 1.1 are refused here, whatever the system's OpenSSL allows:
    // a server that offers nothing newer is named as such.
    curl().easy_setopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    if (!m_settings.certificateAuthorities.isEmpty()) {
        curl_blob blob{const_cast<char*>(m_settings.certificateAuthorities.constData()),
                       size_t(m_settings.certificateAuthorities.size()), CURL_BLOB_COPY};
        curl().easy_setopt(easy, CURLOPT_CAINFO, nullptr);
        curl().easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        curl().easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
        curl().easy_setopt(easy, CURLOPT_PROXY_CAINFO, nullptr);
        curl().easy_setopt(easy, CURLOPT_PROXY_CAPATH, nullptr);
        curl().easy_setopt(easy, CURLOPT_PROXY_CAINFO_BLOB, &blob);
    } else {
        // The system's bundle alone, which holds every certificate of its
        // folder: libcurl then keeps the store it read for the next
        // handshakes, instead of reading some 140 certificates on the event
        // loop's thread at each one.
        curl().easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        curl().easy_setopt(easy, CURLOPT_PROXY_CAPATH, nullptr);
    }

    m_headTimer.start();
    m_stallTimer.start();
    CurlMulti::instance().add(this, easy);
}

void HttpTransfer::releaseHandle()
{
    m_stallTimer.stop();
    m_headTimer.stop();
    if (m_easy) {
        CURL* easy = static_cast<CURL*>(m_easy);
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
    if (m_headSize > m_settings.maxHeadBytes) {
        return refuseHead(TransferFailure::Answer::HeadTooLong, m_settings.maxHeadBytes);
    }
    QByteArray line(data, qsizetype(size));
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.size() > m_settings.maxLineBytes) {
        return refuseHead(TransferFailure::Answer::LineTooLong, m_settings.maxLineBytes);
    }
    if (m_status == 0) {
        m_status = statusOf(line, &m_reason);
        if (m_status == 0) {
            return refuseHead(TransferFailure::Answer::NotHttp);
        }
        return size;
    }
    if (line.isEmpty())
        return headComplete() ? size : 0;
    if (line.at(0) == ' ' || line.at(0) == '\t') {
        return refuseHead(TransferFailure::Answer::FoldedHeader);
    }
    const qsizetype colon = line.indexOf(':');
    const QByteArray name = colon > 0 ? line.left(colon) : QByteArray();
    if (!isToken(name)) {
        return refuseHead(TransferFailure::Answer::MalformedHeader);
    }
    if (m_headers.size() >= m_settings.maxHeaderCount) {
        return refuseHead(TransferFailure::Answer::TooManyHeaders, m_settings.maxHeaderCount);
    }
    m_headers.append(qMakePair(name, line.mid(colon + 1).trimmed()));
    return size;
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
        m_loginRealm = realmOf(header(proxyLogin ? "Proxy-Authenticate" : "WWW-Authenticate"));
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
    if (isRedirect(m_status) && hasHeader("Location")) {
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
        const QList<QByteArray> lengths = header("Content-Length").split(',');
        const QByteArray first = lengths.first().trimmed();
        for (const QByteArray& length : lengths) {
            if (!allDigits(length.trimmed()) || length.trimmed() != first || first.size() > 18) {
                refuseHead(TransferFailure::Answer::ContentLength);
                return false;
            }
        }
        m_contentLength = first.toLongLong();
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
    const auto code = CURLcode(curlCode);
    CURL* easy = static_cast<CURL*>(m_easy);
    QString said = QString::fromUtf8(m_errorBuffer ? m_errorBuffer : "");
    if (said.isEmpty())
        said = QString::fromUtf8(curl().easy_strerror(code));
    long verifyResult = kNoVerdict;
    long connectCode = 0;
    long proxyAuthentication = 0;
    if (easy) {
        curl().easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
        curl().easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
        curl().easy_getinfo(easy, CURLINFO_PROXYAUTH_AVAIL, &proxyAuthentication);
    }
    const bool viaProxy = !m_proxyName.isEmpty();

    using C = TransferFailure::Code;
    using A = TransferFailure::Answer;
    TransferFailure failure;
    failure.libraryText = said;
    // The 407 came to CONNECT, or headComplete() stopped at it.
    if (viaProxy && (connectCode == 407 || (m_status == 407 && m_state == State::Requesting))) {
        failure.code = C::ProxyLogin;
        failure.proxySchemes = loginSchemes(proxyAuthentication);
        failure.realm = connectCode == 407 ? realmOf(m_tunnelChallenge) : m_loginRealm;
        failure.proxyCredentialsSent = m_proxyCredentials;
        failWith(failure);
        return;
    }
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        failure.code = C::HostNotFound;
        break;
    case CURLE_COULDNT_RESOLVE_PROXY:
        failure.code = C::ProxyNotFound;
        break;
    case CURLE_COULDNT_CONNECT:
        failure.code = viaProxy ? C::ProxyUnreachable : C::ConnectionRefused;
        break;
    case CURLE_OPERATION_TIMEDOUT:
        failure.code = C::TimedOut;
        break;
    case CURLE_GOT_NOTHING:
        failure.code = C::ConnectionClosed;
        break;
    case CURLE_PARTIAL_FILE:
        failure.code = C::ClosedMidBody;
        break;
    case CURLE_UNSUPPORTED_PROTOCOL:
        if (m_url.scheme() != u"http" && m_url.scheme() != u"https") {
            failure.code = C::NotWebAddress;
            break;
        }
        failure.code = C::UnreadableAnswer;
        failure.answer = A::NotHttp;
        break;
    case CURLE_WEIRD_SERVER_REPLY:
        failure.code = C::UnreadableAnswer;
        if (said.contains(QStringLiteral("Content-Length")))
            failure.answer = A::ContentLength;
        else
            failure.answer = m_status == 0 ? A::NotHttp : A::Other;
        break;
    case CURLE_BAD_CONTENT_ENCODING:
        failure.code = C::UnreadableAnswer;
        failure.answer = A::Other;
        break;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        if (viaProxy && connectCode >= 300) {
            failure.code = C::ProxyRefusedTunnel;
            failure.proxyStatus = int(connectCode);
            break;
        }
        if (said.contains(QStringLiteral("chunked-encoding"))) {
            failure.code = C::UnreadableAnswer;
            failure.answer = said.contains(QStringLiteral("hexadecimal")) ? A::ChunkSize : A::ChunkOverrun;
            break;
        }
        if (viaProxy && !m_headersReceived && said.contains(QStringLiteral("CONNECT"))) {
            failure.code = C::ProxyClosed;
            break;
        }
        // A reset, not a close: whatever length the body had, it is not whole.
        failure.code = said.contains(QStringLiteral("reset")) ? C::ConnectionReset : C::ConnectionBroken;
        break;
    case CURLE_OUT_OF_MEMORY:
    case CURLcode(kCurlTooLarge):
        if (m_state != State::Requesting) {
            failure.code = C::Other;
            break;
        }
        // A line longer than libcurl's buffer (100 kB), which it never hands
        // over: whichever of this program's limits it passed first.
        failure.code = C::UnreadableAnswer;
        if (m_headSize + m_settings.maxLineBytes >= m_settings.maxHeadBytes) {
            failure.answer = A::HeadTooLong;
            failure.limit = m_settings.maxHeadBytes;
        } else {
            failure.answer = A::LineTooLong;
            failure.limit = m_settings.maxLineBytes;
        }
        break;
    case CURLE_SSL_CONNECT_ERROR:
        // The handshake broke off before any verdict on the certificate: the
        // connection was lost, or the server wants an old TLS.
        if (!hasVerdict(verifyResult)) {
            if (isOutdatedProtocol(said)) {
                failure.code = C::TlsOutdated;
                break;
            }
            if (said.contains(QStringLiteral("reset"))) {
                failure.code = C::ConnectionReset;
                break;
            }
            if (said.contains(QStringLiteral("SSL_ERROR_SYSCALL")) || said.contains(QStringLiteral("unexpected eof"))
                || said.contains(QStringLiteral("Broken pipe"))) {
                failure.code = C::ConnectionClosed;
                break;
            }
        }
        [[fallthrough]];
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        failure.code = C::Tls;
        failure.certificate = certificateFault(verifyResult, said);
        failure.verifyResult = verifyResult;
        // OpenSSL's own words for the rarer faults.
        if (failure.certificate == TransferFailure::Certificate::OtherFault)
            failure.libraryText = QString::fromLatin1(curl().verify_cert_error_string(verifyResult));
        break;
    default:
        failure.code = C::Other;
        break;
    }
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
        failure.siteSchemes = loginSchemes(available);
        // Credentials kept back from every way the site offers never went.
        failure.siteCredentialsSent = m_siteCredentials && (available & m_siteAuthentication) != 0;
    } else {
        failure.code = TransferFailure::Code::ProxyLogin;
        failure.proxySchemes = loginSchemes(available);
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
    if (m_url.scheme() == u"https" && target.scheme() == u"http") {
        failWith(TransferFailure::Code::InsecureRedirect);
        return;
    }
    if (++m_redirects > m_settings.maxRedirects) {
        failWith(TransferFailure::Code::TooManyRedirects);
        return;
    }
    m_url = target;
    m_url.setFragment(QString());
    startHop();
}

void HttpTransfer::onTimedOut()
{
    if (isFinished())
        return;
    failWith(TransferFailure::Code::TimedOut);
}

void HttpTransfer::failWith(TransferFailure failure)
{
    if (isFinished())
        return;
    releaseHandle();
    m_state = State::Failed;
    failure.host = m_url.host();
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

size_t HttpTransfer::refuseHead(TransferFailure::Answer answer, qint64 limit)
{
    m_pendingFailure = answer;
    m_pendingLimit = limit;
    // Zero bytes taken: libcurl stops the transfer, and onDone() tells why.
    return 0;
}

void HttpTransfer::scheduleSignals()
{
    if (m_signalsScheduled || m_aborted)
        return;
    m_signalsScheduled = true;
    QMetaObject::invokeMethod(this, &HttpTransfer::sendSignals, Qt::QueuedConnection);
}

void HttpTransfer::sendSignals()
{
    m_signalsScheduled = false;
    if (m_aborted)
        return;
    QPointer<HttpTransfer> self(this);
    if (m_headersReceived && !m_headersTold) {
        m_headersTold = true;
        Q_EMIT headersArrived();
        if (!self || m_aborted)
            return;
    }
    if (m_bodyUntold && !m_body.isEmpty()) {
        m_bodyUntold = false;
        Q_EMIT readyRead();
        if (!self || m_aborted)
            return;
    }
    if (isFinished() && !m_finishedTold) {
        m_finishedTold = true;
        Q_EMIT finished();
    }
}
