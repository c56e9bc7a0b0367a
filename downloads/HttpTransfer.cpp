// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/HttpTransfer.h"

#include <QHostInfo>
#include <QSslSocket>
#include <QTcpSocket>

namespace {

// What the socket itself may hold beyond the body buffer; the kernel's own
// buffer holds the server back beyond that.
constexpr qint64 kSocketBufferBytes = 64 * 1024;
// Fifteen hex digits are at most 60 bits, so a chunk size that passes this limit always fits a
// qint64.
constexpr qsizetype kMaxChunkSizeDigits = 15;

// 304 is left out because it has no new address to go to; startBody() ends it as an answer without
// a body.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isTokenChar(char c)
{
    static const QByteArray extra = "!#$%&'*+-.^_`|~";
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || extra.contains(c);
}

// An empty name fails, and so does one with a space in it: "Host : x" gives the name "Host ",
// which is refused.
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

// Stricter than toLongLong(), which would also take a sign: "+5" and an empty text both fail here.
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

// An IPv6 address comes out of QUrl without its brackets, so they are put back; otherwise its
// colons would run into the port. The port is named only when it differs from the scheme's
// default: https on 443 gives "host", https on 8443 gives "host:8443".
QByteArray hostHeader(const QUrl& url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = url.scheme() == u"https" ? 443 : 80;
    if (url.port(defaultPort) != defaultPort)
        host += ':' + QByteArray::number(url.port());
    return host;
}

QByteArray requestTarget(const QUrl& url)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    return target;
}

// Used when the settings bring no resolver. The lookup's error is not passed on: a failed lookup
// arrives as an empty list, which connectTo() reports as a host not found. Giving the context to
// lookupHost() drops the callback if the transfer is destroyed first.
void systemResolver(const QString& host, QObject* context, std::function<void(const QList<QHostAddress>&)> done)
{
    QHostInfo::lookupHost(host, context, [done = std::move(done)](const QHostInfo& info) { done(info.addresses()); });
}

// Puts socket errors into the reply errors that failWith() stores, so callers see one kind of
// error whether the socket, the protocol or a redirect failed. The TLS errors listed here all
// become a failed handshake.
QNetworkReply::NetworkError replyError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::NetworkError:
        return QNetworkReply::TemporaryNetworkFailureError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

} // namespace

// Two timers share one interval but measure different things. The stall timer is started again
// whenever the connection gets further or bytes arrive, so it catches silence. The head timer is
// started only by connectTo() and runs until the final head is complete, so a server sending its
// head one byte at a time still runs out of time.
HttpTransfer::HttpTransfer(const Settings& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
{
    if (!m_settings.resolver)
        m_settings.resolver = systemResolver;
    m_stallTimer.setSingleShot(true);
    m_stallTimer.setInterval(m_settings.stallTimeout);
    m_headTimer.setSingleShot(true);
    m_headTimer.setInterval(m_settings.stallTimeout);
    connect(&m_stallTimer, &QTimer::timeout, this, &HttpTransfer::onTimedOut);
    connect(&m_headTimer, &QTimer::timeout, this, &HttpTransfer::onTimedOut);
}

// closeSocket() disconnects the socket's signals before aborting it, so none of them reaches an
// object that is being destroyed.
HttpTransfer::~HttpTransfer()
{
    closeSocket();
}

// Only notes what to ask for; the connection is begun later from the event loop. An abort() in
// between moves the state away from Idle, and the queued call then does nothing.
void HttpTransfer::get(const QUrl& url, const HttpHeaders& headers)
{
    m_requestHeaders = headers;
    m_url = url;
    // From the event loop, so that nothing is reported before the caller has
    // connected to the signals, whatever fails first.
    QMetaObject::invokeMethod(
        this,
        [this, url] {
            if (m_state == State::Idle)
                connectTo(url);
        },
        Qt::QueuedConnection);
}

// Emits nothing, unlike failWith(): the caller knows it stopped the transfer. A transfer that had
// already ended keeps its state and error, but unread body bytes are dropped in either case.
void HttpTransfer::abort()
{
    closeSocket();
    if (!isFinished()) {
        m_state = State::Failed;
        m_error = QNetworkReply::OperationCanceledError;
    }
    m_body.clear();
}

// Lets go of a transfer even from inside a slot that one of its own signals called, which is why
// it uses deleteLater() and not a direct delete. The owner is disconnected first, so it hears
// nothing more, and its pointer is null afterwards.
void HttpTransfer::discard(std::unique_ptr<HttpTransfer>& transfer, const QObject* owner)
{
    if (!transfer)
        return;
    transfer->disconnect(owner);
    transfer->abort();
    transfer.release()->deleteLater();
}

// Headers sent more than once are joined with ", " in the order they came: two Content-Length
// lines of 5 and 6 read as "5, 6", which startBody() splits again to compare. A missing header and
// an empty one both give an empty result; hasHeader() tells them apart.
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

// Also what sets a full transfer going again. Once the buffer is below its limit, the stall timer
// that pump() stopped is started and a pump is queued; queuing keeps a read() made from a
// readyRead() slot from re-entering the decoder. Bytes left over after the transfer has ended can
// still be taken.
QByteArray HttpTransfer::read(qint64 maxBytes)
{
    const QByteArray taken = m_body.left(maxBytes);
    m_body.remove(0, taken.size());
    if (m_state == State::Body && m_body.size() < m_settings.readBufferBytes) {
        if (!m_stallTimer.isActive())
            m_stallTimer.start();
        schedulePump();
    }
    return taken;
}

// A smaller limit drops nothing already decoded; decoding just pauses until enough has been read.
// With a limit of 0, decodeBody() takes no bytes at all, so the body stays held back until the
// limit is raised.
void HttpTransfer::setReadBufferSize(qint64 bytes)
{
    m_settings.readBufferBytes = bytes;
    schedulePump();
}

// Starts one connection, for the first address and again for each redirect, so everything learned
// from an earlier head is cleared here. The redirect count is not, because its limit covers the
// whole chain.
void HttpTransfer::connectTo(const QUrl& url)
{
    m_url = url;
    // A fragment is meant for the client alone and has no place in a request.
    m_url.setFragment(QString());
    m_state = State::Connecting;
    m_status = 0;
    m_reason.clear();
    m_headers.clear();
    m_headSize = 0;
    m_lineBuffer.clear();
    m_socketClosed = false;
    m_headTimer.start();
    m_stallTimer.start();

    const QString host = m_url.host(QUrl::FullyEncoded);
    QHostAddress address;
    // A host that is already an IP address needs no lookup.
    if (address.setAddress(host)) {
        connectToAddress(address);
        return;
    }
    QPointer<HttpTransfer> self(this);
    const QUrl asked = m_url;
    m_settings.resolver(host, this, [self, asked](const QList<QHostAddress>& addresses) {
        if (!self)
            return;
        // Through the event loop even when the answer comes at once, so that
        // get() never reports before its caller has connected to the signals.
        QMetaObject::invokeMethod(
            self,
            [self, asked, addresses] {
                // The transfer may have moved on (a timeout, an abort) while the name was looked up.
                if (!self || self->m_state != State::Connecting || self->m_url != asked || self->m_socket)
                    return;
                if (addresses.isEmpty()) {
                    self->failWith(QNetworkReply::HostNotFoundError,
                                   QStringLiteral("Host %1 not found").arg(asked.host()));
                    return;
                }
                self->connectToAddress(addresses.first());
            },
            Qt::QueuedConnection);
    });
}

// Creates the socket, which this object owns as its child, and connects its signals before
// starting the connection. Over https the request waits for encrypted() and not connected(),
// because nothing may be written before the handshake is done.
void HttpTransfer::connectToAddress(const QHostAddress& address)
{
    const bool secure = m_url.scheme() == u"https";
    const quint16 port = static_cast<quint16>(m_url.port(secure ? 443 : 80));
    QTcpSocket* socket = nullptr;
    if (secure) {
        auto* ssl = new QSslSocket(this);
        // The default configuration's trust store, and nothing is ever ignored:
        // a certificate error ends the handshake.
        ssl->setSslConfiguration(QSslConfiguration::defaultConfiguration());
        ssl->setPeerVerifyMode(QSslSocket::VerifyPeer);
        connect(ssl, &QSslSocket::encrypted, this, &HttpTransfer::onConnected);
        socket = ssl;
    } else {
        socket = new QTcpSocket(this);
        connect(socket, &QTcpSocket::connected, this, &HttpTransfer::onConnected);
    }
    m_socket = socket;
    socket->setReadBufferSize(kSocketBufferBytes);
    connect(socket, &QTcpSocket::readyRead, this, &HttpTransfer::onSocketReadyRead);
    connect(socket, &QTcpSocket::errorOccurred, this, &HttpTransfer::onSocketError);
    connect(socket, &QTcpSocket::disconnected, this, &HttpTransfer::onDisconnected);
    // The connection goes to the address already looked up, but the host name is passed as the
    // peer name; without it the certificate would be checked against the IP address.
    if (auto* ssl = qobject_cast<QSslSocket*>(socket))
        ssl->connectToHostEncrypted(address.toString(), port, m_url.host());
    else
        socket->connectToHost(address, port);
}

// Writes the whole request at once and moves on to reading the head. Asking the server to close
// afterwards fits the rest of the class, which reads one answer per socket and can take the close
// as the end of a body of unstated length.
void HttpTransfer::onConnected()
{
    if (!m_socket || m_state != State::Connecting)
        return;
    QByteArray request = "GET " + requestTarget(m_url) + " HTTP/1.1\r\n";
    request += "Host: " + hostHeader(m_url) + "\r\n";
    request += "User-Agent: OrvekFileSearcher/1.0\r\n";
    request += "Accept: */*\r\n";
    // A compressed transfer would have to be unpacked on the fly, and its
    // length would no longer tell whether every byte arrived.
    request += "Accept-Encoding: identity\r\n";
    request += "Connection: close\r\n";
    for (const auto& [name, value] : m_requestHeaders)
        request += name + ": " + value + "\r\n";
    request += "\r\n";
    m_state = State::Head;
    m_socket->write(request);
    m_stallTimer.start();
}

void HttpTransfer::onSocketReadyRead()
{
    m_stallTimer.start();
    pump();
}

// A close by the server is not yet a failure: it may be the proper end of the body, so it goes the
// way of a plain disconnect. Other errors end the transfer at once.
void HttpTransfer::onSocketError()
{
    if (!m_socket || isFinished())
        return;
    const QAbstractSocket::SocketError error = m_socket->error();
    if (error == QAbstractSocket::RemoteHostClosedError) {
        onDisconnected();
        return;
    }
    // Taken before failWith(), which lets go of the socket.
    QString text = m_socket->errorString();
    failWith(replyError(error), text);
}

// Only notes the close and pumps, since the socket may still hold bytes that were not decoded.
// pump() judges whether the answer was complete once those are used up.
void HttpTransfer::onDisconnected()
{
    if (isFinished())
        return;
    m_socketClosed = true;
    pump();
}

void HttpTransfer::onTimedOut()
{
    if (isFinished())
        return;
    failWith(QNetworkReply::TimeoutError, QStringLiteral("The transfer timed out"));
}

// Joins many requests into one: a caller that empties the buffer with ten small reads queues a
// single pump.
void HttpTransfer::schedulePump()
{
    if (m_pumpScheduled || isFinished())
        return;
    m_pumpScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before pumping, so that a read() made by a slot during this pump can queue
            // the next one.
            m_pumpScheduled = false;
            pump();
        },
        Qt::QueuedConnection);
}

// The one place that moves an answer forward: head, then headersArrived(), then body with
// readyRead(), then finished(). It may be called at any time and does as much as the bytes at hand
// allow. Any slot it calls may abort or delete the transfer, so after each signal it checks that
// the object is still there and looks at the state again before going on.
void HttpTransfer::pump()
{
    if (isFinished() || m_state == State::Connecting || !m_socket)
        return;
    QPointer<HttpTransfer> self(this);
    if (m_state == State::Head) {
        if (!readHead() || !self)
            return;
        if (m_state == State::Head) {
            // The head is incomplete and no more bytes can come.
            if (m_socketClosed && m_socket && m_socket->bytesAvailable() == 0)
                failWith(QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed"));
            return;
        }
        if (m_state != State::Body && m_state != State::Finished)
            return; // redirected: a new connection is on its way
        // Sent before any of the body is decoded, so a listener can look at the status and headers
        // and set the read buffer size first.
        Q_EMIT headersArrived();
        if (!self)
            return;
    }
    if (m_state == State::Body) {
        const qint64 before = m_body.size();
        if (!decodeBody() || !self)
            return;
        const bool full = m_body.size() >= m_settings.readBufferBytes;
        if (full)
            m_stallTimer.stop(); // held back on purpose: the silence is ours
        // The second condition announces bytes still unread when the body ends, even if this pass
        // added none.
        if (m_body.size() > before || (m_state == State::Finished && m_body.size() > 0)) {
            Q_EMIT readyRead();
            if (!self || m_state == State::Failed)
                return;
        }
        // Everything the server sent has been decoded, and it has closed.
        if (!full && m_state == State::Body && m_socketClosed && m_socket && m_socket->bytesAvailable() == 0)
            finishBody();
    }
    if (m_state == State::Finished) {
        // The socket goes first, so that nothing it signals can follow finished(). Decoded bytes
        // stay in the buffer for read().
        closeSocket();
        Q_EMIT finished();
    }
}

// Takes one line without its ending, accepting a bare LF as well as CRLF. False means either that
// more bytes are needed or that the line was too long and the transfer has failed; callers tell
// the two apart with isFinished(). Bytes after the line stay in m_lineBuffer for whoever reads
// next, be it the next header or the body.
bool HttpTransfer::takeLine(QByteArray& line)
{
    for (;;) {
        const qsizetype end = m_lineBuffer.indexOf('\n');
        if (end >= 0) {
            line = m_lineBuffer.left(end);
            m_lineBuffer.remove(0, end + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.size() > m_settings.maxLineBytes) {
                protocolFailure(QStringLiteral("a line longer than %1 bytes").arg(m_settings.maxLineBytes));
                return false;
            }
            return true;
        }
        if (m_lineBuffer.size() > m_settings.maxLineBytes) {
            protocolFailure(QStringLiteral("a line longer than %1 bytes").arg(m_settings.maxLineBytes));
            return false;
        }
        if (!m_socket || m_socket->bytesAvailable() == 0)
            return false;
        // The limit plus two leaves room for the CR and LF of a line of exactly the longest
        // length. Since the buffer is no longer than the limit here, at least two bytes are always
        // asked for.
        m_lineBuffer += m_socket->read(m_settings.maxLineBytes + 2 - m_lineBuffer.size());
    }
}

// Reads lines until the head is complete or the bytes run out. True means pump() may carry on,
// with the state still Head if more bytes are needed; false means the transfer failed or went off
// to another address.
bool HttpTransfer::readHead()
{
    QByteArray line;
    while (m_state == State::Head) {
        if (!takeLine(line))
            return !isFinished();
        // The two bytes stand for the line ending that takeLine() removed.
        m_headSize += line.size() + 2;
        if (m_headSize > m_settings.maxHeadBytes) {
            protocolFailure(QStringLiteral("a head longer than %1 bytes").arg(m_settings.maxHeadBytes));
            return false;
        }

        // A status of 0 marks that no status line has been read yet. In "HTTP/1.1 200 OK" the
        // space is at 8, the code at 9 to 11 and the reason from 13; a line that ends after the
        // code, 12 characters long, is accepted too.
        if (m_status == 0) {
            // "HTTP/1.x 200 Reason"
            if (line.size() < 12 || !line.startsWith("HTTP/1.") || line.at(8) != ' ' || !allDigits(line.mid(9, 3))
                || (line.size() > 12 && line.at(12) != ' ')) {
                protocolFailure(QStringLiteral("a status line that is not HTTP/1.x"));
                return false;
            }
            m_status = line.mid(9, 3).toInt();
            m_reason = line.mid(13).trimmed();
            continue;
        }
        if (!line.isEmpty()) {
            if (line.at(0) == ' ' || line.at(0) == '\t') {
                protocolFailure(QStringLiteral("a header folded over lines"));
                return false;
            }
            // With no colon, or with one at the very start, the name is left empty and isToken()
            // refuses it.
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = colon > 0 ? line.left(colon) : QByteArray();
            if (!isToken(name)) {
                protocolFailure(QStringLiteral("a malformed header line"));
                return false;
            }
            if (m_headers.size() >= m_settings.maxHeaderCount) {
                protocolFailure(QStringLiteral("more than %1 headers").arg(m_settings.maxHeaderCount));
                return false;
            }
            m_headers.append(qMakePair(name, line.mid(colon + 1).trimmed()));
            continue;
        }

        // The head is complete.
        if (m_status >= 100 && m_status < 200) {
            // An interim answer: the real one follows.
            m_status = 0;
            // m_headSize is kept, so a long run of interim answers still meets the limit on the
            // head's size.
            m_reason.clear();
            m_headers.clear();
            continue;
        }
        // A redirect status without a Location is handed to the listener like any other answer.
        if (isRedirect(m_status) && hasHeader("Location")) {
            const QUrl target = m_url.resolved(QUrl(QString::fromUtf8(header("Location")), QUrl::TolerantMode));
            // By the time this returns, the state may belong to the next connection or the
            // transfer may be gone, so false makes pump() return without touching anything.
            followRedirect(target);
            return false;
        }
        m_headTimer.stop();
        return startBody();
    }
    return true;
}

// Decides how the end of the body will be recognised. The order matters: a status that has no body
// wins over the headers, and chunking wins over a length. Without either header, only the server's
// close marks the end.
bool HttpTransfer::startBody()
{
    const QByteArray coding = header("Transfer-Encoding").trimmed().toLower();
    const QList<QByteArray> lengths = header("Content-Length").split(',');
    if (m_status == 204 || m_status == 304) {
        m_framing = Framing::None;
    } else if (!coding.isEmpty()) {
        // Only plain chunking was asked for; any length that comes with it is not the body's.
        if (coding != "chunked") {
            protocolFailure(
                QStringLiteral("a transfer coding other than chunked (%1)").arg(QString::fromLatin1(coding)));
            return false;
        }
        m_framing = Framing::Chunked;
        m_chunkState = ChunkState::Size;
    } else if (hasHeader("Content-Length")) {
        const QByteArray first = lengths.first().trimmed();
        for (const QByteArray& length : lengths) {
            // Repeated lengths pass only if they all agree: "5, 5" is 5, while "5, 6" fails.
            // Eighteen digits always fit a qint64.
            if (!allDigits(length.trimmed()) || length.trimmed() != first || first.size() > 18) {
                protocolFailure(QStringLiteral("a Content-Length that is not one number"));
                return false;
            }
        }
        m_contentLength = first.toLongLong();
        m_remaining = m_contentLength;
        m_framing = Framing::Length;
    } else {
        m_framing = Framing::UntilClose;
    }
    m_state = State::Body;
    m_stallTimer.start();
    // With nothing to wait for, the transfer is finished already; pump() then sends
    // headersArrived() and finished() with no readyRead() between them.
    if (m_framing == Framing::None || (m_framing == Framing::Length && m_remaining == 0))
        m_state = State::Finished;
    return true;
}

// Moves bytes from the socket through m_lineBuffer into m_body, taking off the framing. It stops
// when the body buffer is full, the bytes run out or the body ends; false means the transfer
// failed. The limit is checked before each step, so m_body may pass it by at most what
// m_lineBuffer held.
bool HttpTransfer::decodeBody()
{
    // Bytes already read past the head are the body's first.
    while (m_state == State::Body && m_body.size() < m_settings.readBufferBytes) {
        // Reads from the socket only when the next step can't be done with what is held: no bytes
        // at all, or a chunk line whose end has not arrived.
        if (m_lineBuffer.isEmpty()
            || (m_framing == Framing::Chunked && m_chunkState != ChunkState::Data && !m_lineBuffer.contains('\n'))) {
            if (!m_socket || m_socket->bytesAvailable() == 0)
                return true;
            const qint64 room = m_framing == Framing::Chunked && m_chunkState != ChunkState::Data
                                    ? m_settings.maxLineBytes + 2 - m_lineBuffer.size()
                                    : std::max<qint64>(1, m_settings.readBufferBytes - m_body.size());
            if (room <= 0) {
                protocolFailure(QStringLiteral("a chunk line longer than %1 bytes").arg(m_settings.maxLineBytes));
                return false;
            }
            m_lineBuffer += m_socket->read(std::min<qint64>(room, kSocketBufferBytes));
        }

        switch (m_framing) {
        case Framing::None:
            m_state = State::Finished;
            return true;
        case Framing::UntilClose:
            m_body += m_lineBuffer;
            m_lineBuffer.clear();
            break;
        case Framing::Length: {
            // Never takes more than the announced length; anything the server sends beyond it is
            // dropped below.
            const qint64 take = std::min<qint64>(m_lineBuffer.size(), m_remaining);
            m_body += m_lineBuffer.left(take);
            m_lineBuffer.remove(0, take);
            m_remaining -= take;
            if (m_remaining == 0) {
                m_lineBuffer.clear();
                m_state = State::Finished;
            }
            break;
        }
        // Goes round Size, Data, DataEnd and back to Size until a chunk of size 0 leads to
        // Trailer. For "5;x=1", "hello", "0" and an empty line, each ended by CRLF: the size line
        // sets m_remaining to 5, "hello" brings it to 0, the empty rest of that line passes
        // DataEnd, "0" leads to Trailer and the last empty line finishes the body.
        case Framing::Chunked: {
            if (m_chunkState == ChunkState::Data) {
                const qint64 take = std::min<qint64>(m_lineBuffer.size(), m_remaining);
                m_body += m_lineBuffer.left(take);
                m_lineBuffer.remove(0, take);
                m_remaining -= take;
                if (m_remaining == 0)
                    m_chunkState = ChunkState::DataEnd;
                break;
            }
            QByteArray line;
            if (!takeLine(line))
                return !isFinished();
            if (m_chunkState == ChunkState::DataEnd) {
                // The line ending must follow the chunk's last byte directly; any other text
                // before it means that the size and the data disagree.
                if (!line.isEmpty()) {
                    protocolFailure(QStringLiteral("a chunk longer than its size"));
                    return false;
                }
                m_chunkState = ChunkState::Size;
            } else if (m_chunkState == ChunkState::Size) {
                // Whatever follows a semicolon is a chunk extension and is ignored.
                const QByteArray digits = line.split(';').first().trimmed();
                bool ok = !digits.isEmpty() && digits.size() <= kMaxChunkSizeDigits;
                const qint64 size = ok ? digits.toLongLong(&ok, 16) : 0;
                if (!ok || size < 0) {
                    protocolFailure(QStringLiteral("a malformed chunk size"));
                    return false;
                }
                m_remaining = size;
                m_chunkState = size == 0 ? ChunkState::Trailer : ChunkState::Data;
                m_trailerCount = 0;
            } else if (line.isEmpty()) {
                m_lineBuffer.clear();
                m_state = State::Finished;
            } else if (++m_trailerCount > m_settings.maxHeaderCount) {
                protocolFailure(QStringLiteral("more than %1 trailer lines").arg(m_settings.maxHeaderCount));
                return false;
            }
            break;
        }
        }
    }
    return true;
}

// Follows only http and https addresses, and never goes from https down to http. With maxRedirects
// at 5, the fifth redirect is followed and the sixth fails.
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
    // The old socket and both timers are stopped before the signal, so nothing from the old
    // connection can come in while a slot runs. The slot may abort or delete the transfer, and
    // then no new connection is made.
    closeSocket();
    QPointer<HttpTransfer> self(this);
    Q_EMIT redirected(target);
    if (self && !isFinished())
        connectTo(target);
}

// Called when the server has closed and every byte is decoded. Only a body of unstated length may
// end this way; with a length or chunks, reaching this point means that the end was cut off.
void HttpTransfer::finishBody()
{
    if (m_framing == Framing::UntilClose) {
        m_state = State::Finished;
        return;
    }
    failWith(QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed before the body was complete"));
}

// The first failure wins, and one after the transfer has ended is ignored, so finished() is not
// sent twice. State and error are set before the signal for its slots to read, and nothing is
// touched after it, since a slot may delete the transfer. Body bytes decoded so far are kept.
void HttpTransfer::failWith(QNetworkReply::NetworkError error, const QString& text)
{
    if (isFinished())
        return;
    closeSocket();
    m_state = State::Failed;
    m_error = error;
    m_errorString = text;
    Q_EMIT finished();
}

void HttpTransfer::protocolFailure(const QString& why)
{
    failWith(QNetworkReply::ProtocolFailure,
             QStringLiteral("the server sent an answer this program does not read (%1)").arg(why));
}

// May be called repeatedly, and with no socket it just stops the timers. The member is cleared and
// the signals disconnected before abort(), which would otherwise call back into onDisconnected().
// deleteLater() is needed because this often runs inside a slot called by that same socket.
void HttpTransfer::closeSocket()
{
    m_stallTimer.stop();
    m_headTimer.stop();
    if (!m_socket)
        return;
    QTcpSocket* socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    // abort() closes the descriptor now: nothing is read after this.
    socket->abort();
    socket->deleteLater();
}
