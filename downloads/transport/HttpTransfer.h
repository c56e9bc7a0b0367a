// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/transport/IpAddress.h"
#include "downloads/transport/TransferFailure.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Host names answered here instead of by the system's resolver, each with
// every address it has, tried in turn; an empty list means not found. The
// entry kEveryOtherHost answers for every host the table does not name, an
// address too: {kEveryOtherHost, {}} keeps the resolver and every address
// not listed out of reach.
using HostTable = QHash<QString, QList<IpAddress>>;
inline const QString kEveryOtherHost = QStringLiteral("*");

class CredentialStore;
class CurlMulti;
struct ProxyChoice;

// One HTTP GET, its redirects and its answer. libcurl does the connecting
// (every address of a host, IPv6 and IPv4 raced), TLS, proxies and the framing
// of the body; this class keeps the rules of this program on top: the limits
// on a head, which redirects are followed, and that abort() means nothing
// more is read, kept or spent. Redirects are followed here, one request per
// hop, because the proxy and the host table are chosen for each address.
// Every signal is sent from the event loop, never from inside libcurl.
class HttpTransfer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpTransfer)

public:
    struct Settings
    {
        int maxRedirects = 10;
        // No byte for this long while bytes are wanted, or a head that takes
        // longer than this to arrive, ends the transfer with TimedOut.
        std::chrono::milliseconds stallTimeout{30'000};
        // The most of a body held in memory before the server is held back.
        qint64 readBufferBytes = 4 * 1024 * 1024;
        qsizetype maxLineBytes = 8 * 1024;
        int maxHeaderCount = 100;
        qsizetype maxHeadBytes = 64 * 1024;
        HostTable hosts;
        // The longest a hop waits for the desktop's proxy settings before it
        // goes direct.
        std::chrono::milliseconds proxyLookupLimit{3'000};
        // PEM certificates trusted instead of the system's store; empty: the
        // system's store.
        QByteArray certificateAuthorities;
        // What the user gave this run for proxies and sites; none when null.
        std::shared_ptr<CredentialStore> credentials;
    };

    explicit HttpTransfer(const Settings& settings, QObject* parent = nullptr);
    ~HttpTransfer() override;

    // Sends GET url with the given extra headers; nothing is reported before
    // the event loop runs.
    void get(const QUrl& url, const HttpHeaders& headers = {});
    // Closes the connection at once; no signal follows.
    void abort();
    // Aborts a transfer its owner is done with: `owner` hears nothing more
    // from it, and it is deleted from the event loop, as it may be the sender
    // of the signal being handled.
    static void discard(std::unique_ptr<HttpTransfer>& transfer, const QObject* owner);

    // The address the answer came from, after redirects.
    QUrl url() const { return m_url; }
    int status() const { return m_status; }
    QString reasonPhrase() const { return QString::fromLatin1(m_reason); }
    // The value of a header of the final answer (names compared ignoring case;
    // repeated headers joined with ", "); empty when it was not sent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // The body's length as framed by Content-Length; -1 for a chunked body or
    // one that runs until the connection closes.
    qint64 contentLength() const { return m_contentLength; }
    bool headersReceived() const { return m_headersReceived; }
    bool isFinished() const { return m_state == State::Finished || m_state == State::Failed; }
    // A hop went direct because the desktop's proxy settings did not answer
    // within Settings::proxyLookupLimit.
    bool wentDirectUnanswered() const { return m_wentDirectUnanswered; }
    // Code::None while it runs and after a whole answer.
    const TransferFailure& failure() const { return m_failure; }

    qint64 bytesAvailable() const { return m_body.size(); }
    // Takes up to maxBytes of the body; all of it hands the buffer over whole.
    QByteArray read(qint64 maxBytes);
    void setReadBufferSize(qint64 bytes);

Q_SIGNALS:
    // The final answer's status line and headers are in.
    void headersArrived();
    void readyRead();
    // The body is complete, or the transfer failed (failure() says how).
    void finished();

private:
    friend class CurlMulti;
    // Idle: get() not yet run. Requesting: one hop waits for the desktop's
    // proxy (no handle yet), then its request is out and its head is being
    // read; a redirect starts the next hop here. Body: the final
    // answer's body arrives. Finished and Failed are the ends.
    enum class State { Idle, Requesting, Body, Finished, Failed };

    void startHop();
    // The host table's entry for this hop's host, or its entry for every other
    // host; end() when neither is there.
    HostTable::const_iterator listedAddresses() const;
    // The rest of a hop, once its proxy is known.
    void sendHop(const ProxyChoice& proxy);
    void releaseHandle();
    // libcurl's callbacks: they only record, and schedule what is to be told.
    static size_t headerCallback(char* data, size_t size, size_t count, void* transfer);
    static size_t writeCallback(char* data, size_t size, size_t count, void* transfer);
    static int traceCallback(void* easy, int type, char* data, size_t size, void* transfer);
    size_t onHeaderLine(const char* data, size_t size);
    size_t onTrailerLine(size_t size);
    size_t onBodyData(const char* data, size_t size);
    void onDone(int curlCode);
    bool headComplete();
    void followRedirect(const QUrl& target);
    void failWith(TransferFailure failure);
    void failWith(TransferFailure::Code code);
    // Keeps why a head is refused, for when libcurl has stopped.
    size_t refuseHead(TransferFailure::Answer answer, qint64 limit = 0);
    void failFromCurl(int curlCode);
    void failForLogin();
    void onTimedOut();
    void resumeIfWanted();
    void scheduleSignals();
    void sendSignals();

    Settings m_settings;
    QUrl m_url;
    HttpHeaders m_requestHeaders;
    State m_state = State::Idle;
    int m_redirects = 0;
    quint64 m_hop = 0; // counts the hops started, so an answer for an earlier one is known
    bool m_wentDirectUnanswered = false;

    void* m_easy = nullptr;        // CURL*, while a hop runs
    void* m_headerList = nullptr;  // curl_slist*
    void* m_resolveList = nullptr; // curl_slist*
    char* m_errorBuffer = nullptr;
    QString m_proxyName; // the request's proxy as host:port, for messages; empty when none
    // A user name and password go to the proxy, or to the server.
    bool m_proxyCredentials = false;
    bool m_siteCredentials = false;
    long m_siteAuthentication = 0; // the ways libcurl may send them to the server
    // The last head asked for a login (401, or a proxy's 407 without a
    // tunnel), with the realm it named; libcurl answers it when it has
    // credentials, and otherwise was stopped at it.
    int m_loginStatus = 0;
    QString m_loginRealm;
    bool m_stoppedAtLogin = false;
    // What the proxy's answer to CONNECT asked, which libcurl reads itself.
    QByteArray m_tunnelChallenge;
    bool m_paused = false;
    bool m_redirecting = false; // the hop's head was a redirect to m_redirectTarget
    bool m_aborted = false;
    bool m_signalsScheduled = false;
    bool m_headersTold = false;
    bool m_bodyUntold = false;
    bool m_finishedTold = false;
    QTimer m_stallTimer;
    QTimer m_headTimer;

    // The current hop's head, then the final answer's.
    qsizetype m_headSize = 0;
    int m_status = 0;
    QByteArray m_reason;
    HttpHeaders m_headers;
    bool m_headersReceived = false;
    // A head this program refuses, told when libcurl stops.
    TransferFailure::Answer m_pendingFailure = TransferFailure::Answer::None;
    qint64 m_pendingLimit = 0;
    QString m_pendingCoding;
    QUrl m_redirectTarget;
    int m_trailerCount = 0;

    qint64 m_contentLength = -1;
    QByteArray m_body;

    TransferFailure m_failure;
};
