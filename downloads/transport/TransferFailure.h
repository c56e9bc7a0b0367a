// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// How a transfer ended when it brought no whole answer: a code, and the
// details a sentence about it needs. The sentences are the job's
// (downloadText::transferFailure); nothing here is meant to be read as is.
struct TransferFailure
{
    enum class Code {
        None,
        Cancelled,         // abort()
        NotWebAddress,     // the address is not http or https
        RedirectNotWeb,    // a redirect to an address that is not http or https
        InsecureRedirect,  // https redirected to plain http, refused
        TooManyRedirects,  // more than Settings::maxRedirects
        HostNotFound,      // host
        ConnectionRefused, // by the server, or it could not be reached
        ConnectionClosed,  // before any answer
        ClosedMidBody,     // before the body was complete
        ConnectionReset,
        ConnectionBroken,   // another receive or send error; libraryText
        TimedOut,           // no byte for Settings::stallTimeout, or no head in that time
        Tls,                // certificate says why
        TlsOutdated,        // the server offers no TLS version from 1.2 on
        ProxyNotFound,      // proxy
        ProxyUnreachable,   // proxy refused the connection, or could not be reached
        ProxyRefusedTunnel, // proxy answered proxyStatus to CONNECT for host
        ProxyClosed,        // proxy closed the connection while the tunnel was made; libraryText
        ProxyLogin,         // proxy answered 407: proxySchemes, proxyCredentialsSent, realm
        ServerLogin,        // the server answered 401: siteSchemes, siteCredentialsSent, realm
        UnreadableAnswer,   // answer says which rule the server's answer broke
        LibraryMissing,     // libcurl or libcrypto could not be opened; libraryText says why
        SetupFailed,        // libcurl could not make a handle
        Other,              // libcurl's own words in libraryText
    };
    // The rule of this program an answer broke.
    enum class Answer {
        None,
        HeadTooLong, // limit
        LineTooLong, // limit
        NotHttp,     // a status line that is not HTTP/1.x
        FoldedHeader,
        MalformedHeader,
        TooManyHeaders,  // limit
        TooManyTrailers, // limit
        TransferCoding,  // coding
        ContentLength,   // not one number
        ChunkSize,       // a malformed chunk size
        ChunkOverrun,    // a chunk longer than its size
        Other,           // libcurl's words in libraryText
    };
    // What was wrong with the server's certificate.
    enum class Certificate {
        None,         // not a certificate problem: libraryText says what
        NameMismatch, // not issued to the host
        SelfSigned,
        Expired,
        NotYetValid,
        UnknownIssuer,
        Revoked,
        OtherFault, // verifyResult: OpenSSL's X509_V_ERR_ code
    };

    Code code = Code::None;
    QString host;        // the host of the hop that failed
    QString proxy;       // host:port, never credentials
    int proxyStatus = 0; // the proxy's answer to CONNECT
    // How a proxy that answered 407 lets one log in ("Basic", "Digest", ...),
    // and whether a user name and password went with the request.
    QStringList proxySchemes;
    bool proxyCredentialsSent = false;
    // The same of a server that answered 401.
    QStringList siteSchemes;
    bool siteCredentialsSent = false;
    QString realm; // as the 401 or 407 named it; empty when it named none
    Answer answer = Answer::None;
    qint64 limit = 0; // the limit an answer went over
    QString coding;   // a transfer coding not asked for
    Certificate certificate = Certificate::None;
    long verifyResult = 0;
    QString libraryText; // libcurl's or OpenSSL's words where they are all there is
    friend bool operator==(const TransferFailure&, const TransferFailure&) = default;

    bool failed() const { return code != Code::None; }
};
