// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/transport/HttpTransfer.h"

#include "downloads/transport/CurlLibrary.h"
#include "downloads/transport/CurlMulti.h"
#include "downloads/transport/ProxyChoice.h"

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

// "HTTP/1.1 200 OK", "HTTP/2 200": the status, or 0 when it is not a status line.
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
    *reason = line.mid(space + 5).trimmed();
    return digits.toInt();
}

curl_slist* append(curl_slist* list, const QByteArray& line)
{
    curl_slist* longer = curl().slist_append(list, line.constData());
    if (!longer)
        throw std::bad_alloc();
    return longer;
}

// What was wrong with a certificate, in words; OpenSSL's own words for the rarer cases.
QString certificateProblem(long verifyResult, const QString& curlText)
{
    // libcurl checks the name itself, after OpenSSL's verdict on the chain.
    const bool nameMismatch =
        verifyResult == X509_V_ERR_HOSTNAME_MISMATCH || verifyResult == X509_V_ERR_IP_ADDRESS_MISMATCH
        || curlText.contains(QStringLiteral("subject name")) || curlText.contains(QStringLiteral("host name"));
    if (nameMismatch)
        return QStringLiteral("The host name did not match any of the valid hosts for this certificate");
    switch (verifyResult) {
    case X509_V_OK:
        return curlText;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return QStringLiteral("The certificate is self-signed, and untrusted");
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return QStringLiteral("The certificate has expired");
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return QStringLiteral("The certificate is not yet valid");
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        return QStringLiteral("The issuer certificate could not be found, so the certificate is untrusted");
    case X509_V_ERR_CERT_REVOKED:
        return QStringLiteral("The certificate has been revoked");
    default:
        return QStringLiteral("The certificate could not be verified (%1)")
            .arg(QString::fromLatin1(X509_verify_cert_error_string(verifyResult)));
    }
}

} // namespace

size_t HttpTransfer::headerCallback(char* data, size_t size, size_t count, void* transfer)
{
    return static_cast<HttpTransfer*>(transfer)->onHeaderLine(data, size * count);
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
        m_error = QNetworkReply::OperationCanceledError;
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
    m_pendingFailure.clear();
    m_redirectTarget = QUrl();
    m_redirecting = false;
    m_paused = false;

    const bool secure = m_url.scheme() == u"https";
    const QString host = m_url.host(QUrl::FullyEncoded);
    const auto listed = m_settings.hosts.constFind(m_url.host());
    if (listed != m_settings.hosts.constEnd() && listed->isEmpty()) {
        failWith(QNetworkReply::HostNotFoundError, QStringLiteral("Host %1 not found").arg(m_url.host()));
        return;
    }

    if (!curl().isLoaded()) {
        failWith(QNetworkReply::UnknownNetworkError, curl().problem);
        return;
    }
    CURL* easy = curl().easy_init();
    if (!easy) {
        failWith(QNetworkReply::UnknownNetworkError, QStringLiteral("the transfer could not be set up"));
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
        for (const QHostAddress& address : *listed) {
            if (!addresses.isEmpty())
                addresses += ',';
            addresses += address.protocol() == QAbstractSocket::IPv6Protocol ? '[' + address.toString().toLatin1() + ']'
                                                                             : address.toString().toLatin1();
        }
        const int port = m_url.port(secure ? 443 : 80);
        m_resolveList = append(nullptr, host.toLatin1() + ':' + QByteArray::number(port) + ':' + addresses);
        curl().easy_setopt(easy, CURLOPT_RESOLVE, m_resolveList);
    }

    const ProxyChoice proxy = ProxyChoice::forUrl(m_url, QProcessEnvironment::systemEnvironment());
    m_proxyName = proxy.name;
    // Set even when empty, so that libcurl's own reading of the environment
    // never disagrees with the choice made here.
    curl().easy_setopt(easy, CURLOPT_PROXY, proxy.address.toUtf8().constData());
    curl().easy_setopt(easy, CURLOPT_NOPROXY, "");
    if (!proxy.user.isEmpty()) {
        curl().easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxy.user.toUtf8().constData());
        curl().easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxy.password.toUtf8().constData());
    }
    // The proxy's answer to CONNECT is not the server's head.
    curl().easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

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
    curl().easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(m_settings.stallTimeout.count()));
    curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &headerCallback);
    curl().easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeCallback);
    curl().easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_settings.certificateAuthorities.isEmpty()) {
        curl_blob blob{const_cast<char*>(m_settings.certificateAuthorities.constData()),
                       size_t(m_settings.certificateAuthorities.size()), CURL_BLOB_COPY};
        curl().easy_setopt(easy, CURLOPT_CAINFO, nullptr);
        curl().easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        curl().easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
        curl().easy_setopt(easy, CURLOPT_PROXY_CAINFO, nullptr);
        curl().easy_setopt(easy, CURLOPT_PROXY_CAPATH, nullptr);
        curl().easy_setopt(easy, CURLOPT_PROXY_CAINFO_BLOB, &blob);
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
        m_pendingFailure = QStringLiteral("a head longer than %1 bytes").arg(m_settings.maxHeadBytes);
        return 0;
    }
    QByteArray line(data, qsizetype(size));
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.size() > m_settings.maxLineBytes) {
        m_pendingFailure = QStringLiteral("a line longer than %1 bytes").arg(m_settings.maxLineBytes);
        return 0;
    }
    if (m_status == 0) {
        m_status = statusOf(line, &m_reason);
        if (m_status == 0) {
            m_pendingFailure = QStringLiteral("a status line that is not HTTP/1.x");
            return 0;
        }
        return size;
    }
    if (line.isEmpty())
        return headComplete() ? size : 0;
    if (line.at(0) == ' ' || line.at(0) == '\t') {
        m_pendingFailure = QStringLiteral("a header folded over lines");
        return 0;
    }
    const qsizetype colon = line.indexOf(':');
    const QByteArray name = colon > 0 ? line.left(colon) : QByteArray();
    if (!isToken(name)) {
        m_pendingFailure = QStringLiteral("a malformed header line");
        return 0;
    }
    if (m_headers.size() >= m_settings.maxHeaderCount) {
        m_pendingFailure = QStringLiteral("more than %1 headers").arg(m_settings.maxHeaderCount);
        return 0;
    }
    m_headers.append(qMakePair(name, line.mid(colon + 1).trimmed()));
    return size;
}

size_t HttpTransfer::onTrailerLine(size_t size)
{
    // A chunked body's trailers are read past, within the head's limits.
    if (qsizetype(size) > m_settings.maxLineBytes + 2) {
        m_pendingFailure = QStringLiteral("a line longer than %1 bytes").arg(m_settings.maxLineBytes);
        return 0;
    }
    if (++m_trailerCount > m_settings.maxHeaderCount + 1) {
        m_pendingFailure = QStringLiteral("more than %1 trailer lines").arg(m_settings.maxHeaderCount);
        return 0;
    }
    return size;
}

bool HttpTransfer::headComplete()
{
    if (m_status >= 100 && m_status < 200) {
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
            m_pendingFailure =
                QStringLiteral("a transfer coding other than chunked (%1)").arg(QString::fromLatin1(coding));
            return false;
        }
    } else if (hasHeader("Content-Length") && !bodiless) {
        const QList<QByteArray> lengths = header("Content-Length").split(',');
        const QByteArray first = lengths.first().trimmed();
        for (const QByteArray& length : lengths) {
            if (!allDigits(length.trimmed()) || length.trimmed() != first || first.size() > 18) {
                m_pendingFailure = QStringLiteral("a Content-Length that is not one number");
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
    if (code == CURLE_OK) {
        releaseHandle();
        if (!m_headersReceived) {
            failWith(QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed"));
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
    if (!m_pendingFailure.isEmpty()) {
        protocolFailure(m_pendingFailure);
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
    long verifyResult = X509_V_OK;
    long connectCode = 0;
    if (easy) {
        curl().easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
        curl().easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    }
    const bool viaProxy = !m_proxyName.isEmpty();
    const QString host = m_url.host();

    using E = QNetworkReply::NetworkError;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        failWith(E::HostNotFoundError, QStringLiteral("Host %1 not found").arg(host));
        return;
    case CURLE_COULDNT_RESOLVE_PROXY:
        failWith(E::ProxyNotFoundError, QStringLiteral("the proxy %1 could not be found").arg(m_proxyName));
        return;
    case CURLE_COULDNT_CONNECT:
        if (viaProxy)
            failWith(E::ProxyConnectionRefusedError,
                     QStringLiteral("the proxy %1 refused the connection or could not be reached").arg(m_proxyName));
        else
            failWith(E::ConnectionRefusedError, QStringLiteral("Connection refused"));
        return;
    case CURLE_OPERATION_TIMEDOUT:
        failWith(E::TimeoutError, QStringLiteral("The transfer timed out"));
        return;
    case CURLE_GOT_NOTHING:
        failWith(E::RemoteHostClosedError, QStringLiteral("Connection closed"));
        return;
    case CURLE_PARTIAL_FILE:
        failWith(E::RemoteHostClosedError, QStringLiteral("Connection closed before the body was complete"));
        return;
    case CURLE_UNSUPPORTED_PROTOCOL:
        if (m_url.scheme() != u"http" && m_url.scheme() != u"https") {
            failWith(E::ProtocolUnknownError, QStringLiteral("an address that is not http or https"));
            return;
        }
        protocolFailure(QStringLiteral("a status line that is not HTTP/1.x"));
        return;
    case CURLE_WEIRD_SERVER_REPLY:
        if (said.contains(QStringLiteral("Content-Length")))
            protocolFailure(QStringLiteral("a Content-Length that is not one number"));
        else
            protocolFailure(m_status == 0 ? QStringLiteral("a status line that is not HTTP/1.x") : said);
        return;
    case CURLE_BAD_CONTENT_ENCODING:
        protocolFailure(said);
        return;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        if (viaProxy && connectCode >= 300) {
            failWith(connectCode == 407 ? E::ProxyAuthenticationRequiredError : E::ProxyConnectionRefusedError,
                     QStringLiteral("the proxy %1 answered %2 to the request for a tunnel to %3")
                         .arg(m_proxyName)
                         .arg(connectCode)
                         .arg(host));
            return;
        }
        if (said.contains(QStringLiteral("chunked-encoding"))) {
            protocolFailure(said.contains(QStringLiteral("hexadecimal"))
                                ? QStringLiteral("a malformed chunk size")
                                : QStringLiteral("a chunk longer than its size, or a malformed chunked body"));
            return;
        }
        if (viaProxy && !m_headersReceived && said.contains(QStringLiteral("CONNECT"))) {
            failWith(E::ProxyConnectionClosedError,
                     QStringLiteral("the proxy %1 closed the connection: %2").arg(m_proxyName, said));
            return;
        }
        // A reset, not a close: whatever length the body had, it is not whole.
        failWith(E::RemoteHostClosedError,
                 said.contains(QStringLiteral("reset")) ? QStringLiteral("The connection was reset") : said);
        return;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        failWith(E::SslHandshakeFailedError, certificateProblem(verifyResult, said));
        return;
    default:
        failWith(E::UnknownNetworkError, said);
        return;
    }
}

void HttpTransfer::followRedirect(const QUrl& target)
{
    const bool web =
        target.isValid() && (target.scheme() == u"http" || target.scheme() == u"https") && !target.host().isEmpty();
    if (!web) {
        failWith(QNetworkReply::ProtocolUnknownError,
                 QStringLiteral("a redirect to an address that is not http or https"));
        return;
    }
    if (m_url.scheme() == u"https" && target.scheme() == u"http") {
        failWith(QNetworkReply::InsecureRedirectError, QStringLiteral("Insecure redirect"));
        return;
    }
    if (++m_redirects > m_settings.maxRedirects) {
        failWith(QNetworkReply::TooManyRedirectsError, QStringLiteral("Too many redirects"));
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
    failWith(QNetworkReply::TimeoutError, QStringLiteral("The transfer timed out"));
}

void HttpTransfer::failWith(QNetworkReply::NetworkError error, const QString& text)
{
    if (isFinished())
        return;
    releaseHandle();
    m_state = State::Failed;
    m_error = error;
    m_errorString = text;
    scheduleSignals();
}

void HttpTransfer::protocolFailure(const QString& why)
{
    failWith(QNetworkReply::ProtocolFailure,
             QStringLiteral("the server sent an answer this program does not read (%1)").arg(why));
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
