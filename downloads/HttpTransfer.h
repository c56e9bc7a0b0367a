// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QTcpSocket;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Finds the addresses of a host name and hands them to done, from the event
// loop; an empty list means the host could not be found. Numeric hosts never
// reach it.
using HostResolver =
    std::function<void(const QString& host, QObject* context, std::function<void(const QList<QHostAddress>&)> done)>;

// One HTTP/1.1 GET, its redirects and its answer, on sockets of its own in the
// calling thread. It is our own rather than Qt's network access manager
// because that one reads on in a thread of its own after it has been told to
// stop, and abort() here must mean that nothing more is read, kept or spent.
// Every answer is read with hard limits on its head; the body is handed out as
// it arrives and is complete only when its own framing says so.
class HttpTransfer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpTransfer)

public:
    struct Settings
    {
        int maxRedirects = 10;
        // No byte for this long while bytes are wanted, or a head that takes
        // longer than this to arrive, ends the transfer with TimeoutError.
        std::chrono::milliseconds stallTimeout{30'000};
        // The most of a body held in memory before the server is held back.
        qint64 readBufferBytes = 1024 * 1024;
        qsizetype maxLineBytes = 8 * 1024;
        int maxHeaderCount = 100;
        qsizetype maxHeadBytes = 64 * 1024;
        HostResolver resolver; // empty: the system's resolver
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
    bool headersReceived() const { return m_state >= State::Body; }
    bool isFinished() const { return m_state == State::Finished || m_state == State::Failed; }
    QNetworkReply::NetworkError error() const { return m_error; }
    QString errorString() const { return m_errorString; }

    qint64 bytesAvailable() const { return m_body.size(); }
    QByteArray read(qint64 maxBytes);
    void setReadBufferSize(qint64 bytes);

Q_SIGNALS:
    void redirected(const QUrl& url);
    // The final answer's status line and headers are in.
    void headersArrived();
    void readyRead();
    // The body is complete, or the transfer failed (error() says which).
    void finished();

private:
    enum class State { Idle, Connecting, Head, Body, Finished, Failed };
    enum class Framing { None, Length, Chunked, UntilClose };
    enum class ChunkState { Size, Data, DataEnd, Trailer };

    void connectTo(const QUrl& url);
    void connectToAddress(const QHostAddress& address);
    void onConnected();
    void onSocketReadyRead();
    void onSocketError();
    void onDisconnected();
    void onTimedOut();
    void pump();
    void schedulePump();
    bool readHead();
    bool takeLine(QByteArray& line);
    bool startBody();
    bool decodeBody();
    void followRedirect(const QUrl& target);
    void finishBody();
    void failWith(QNetworkReply::NetworkError error, const QString& text);
    void protocolFailure(const QString& why);
    void closeSocket();
    void restartStallTimer();

    Settings m_settings;
    QUrl m_url;
    HttpHeaders m_requestHeaders;
    QPointer<QTcpSocket> m_socket;
    QTimer m_stallTimer;
    QTimer m_headTimer;
    State m_state = State::Idle;
    int m_redirects = 0;
    bool m_pumpScheduled = false;
    bool m_socketClosed = false;

    qsizetype m_headSize = 0; // the head read so far, for its limit
    QByteArray m_lineBuffer;
    int m_status = 0;
    QByteArray m_reason;
    HttpHeaders m_headers;

    Framing m_framing = Framing::None;
    qint64 m_contentLength = -1;
    qint64 m_remaining = 0;
    ChunkState m_chunkState = ChunkState::Size;
    int m_trailerCount = 0;
    QByteArray m_body;

    QNetworkReply::NetworkError m_error = QNetworkReply::NoError;
    QString m_errorString;
};
