// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/transport/CurlFailure.h"

#include "downloads/transport/HttpHead.h"

#include <QList>
#include <QPair>

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

namespace curlFailure {

namespace {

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

} // namespace

Facts::Facts()
    : verifyResult(kNoVerdict)
{
}

long noVerdict()
{
    return kNoVerdict;
}

TransferFailure fromCode(const Facts& facts)
{
    const auto code = CURLcode(facts.code);
    using C = TransferFailure::Code;
    using A = TransferFailure::Answer;
    TransferFailure failure;
    failure.libraryText = facts.said;
    // The 407 came to CONNECT, or headComplete() stopped at it.
    if (facts.viaProxy && (facts.connectCode == 407 || (facts.status == 407 && facts.requesting))) {
        failure.code = C::ProxyLogin;
        failure.proxySchemes = loginSchemes(facts.proxyAuthentication);
        failure.realm = facts.connectCode == 407 ? httpHead::realmOf(facts.tunnelChallenge) : facts.loginRealm;
        failure.proxyCredentialsSent = facts.proxyCredentialsSent;
        return failure;
    }
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        failure.code = C::HostNotFound;
        break;
    case CURLE_COULDNT_RESOLVE_PROXY:
        failure.code = C::ProxyNotFound;
        break;
    case CURLE_COULDNT_CONNECT:
        failure.code = facts.viaProxy ? C::ProxyUnreachable : C::ConnectionRefused;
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
        if (!facts.webAddress) {
            failure.code = C::NotWebAddress;
            break;
        }
        failure.code = C::UnreadableAnswer;
        failure.answer = A::NotHttp;
        break;
    case CURLE_WEIRD_SERVER_REPLY:
        failure.code = C::UnreadableAnswer;
        if (facts.said.contains(QStringLiteral("Content-Length")))
            failure.answer = A::ContentLength;
        else
            failure.answer = facts.status == 0 ? A::NotHttp : A::Other;
        break;
    case CURLE_BAD_CONTENT_ENCODING:
        failure.code = C::UnreadableAnswer;
        failure.answer = A::Other;
        break;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        if (facts.viaProxy && facts.connectCode >= 300) {
            failure.code = C::ProxyRefusedTunnel;
            failure.proxyStatus = int(facts.connectCode);
            break;
        }
        if (facts.said.contains(QStringLiteral("chunked-encoding"))) {
            failure.code = C::UnreadableAnswer;
            failure.answer = facts.said.contains(QStringLiteral("hexadecimal")) ? A::ChunkSize : A::ChunkOverrun;
            break;
        }
        if (facts.viaProxy && !facts.headersReceived && facts.said.contains(QStringLiteral("CONNECT"))) {
            failure.code = C::ProxyClosed;
            break;
        }
        // A reset, not a close: whatever length the body had, it is not whole.
        failure.code = facts.said.contains(QStringLiteral("reset")) ? C::ConnectionReset : C::ConnectionBroken;
        break;
    case CURLE_OUT_OF_MEMORY:
    case CURLcode(kCurlTooLarge):
        if (!facts.requesting) {
            failure.code = C::Other;
            break;
        }
        // A line longer than libcurl's buffer (100 kB), which it never hands
        // over: whichever of this program's limits it passed first.
        failure.code = C::UnreadableAnswer;
        if (facts.headBytes + facts.maxLineBytes >= facts.maxHeadBytes) {
            failure.answer = A::HeadTooLong;
            failure.limit = facts.maxHeadBytes;
        } else {
            failure.answer = A::LineTooLong;
            failure.limit = facts.maxLineBytes;
        }
        break;
    case CURLE_SSL_CONNECT_ERROR:
        // The handshake broke off before any verdict on the certificate: the
        // connection was lost, or the server wants an old TLS.
        if (!hasVerdict(facts.verifyResult)) {
            if (isOutdatedProtocol(facts.said)) {
                failure.code = C::TlsOutdated;
                break;
            }
            if (facts.said.contains(QStringLiteral("reset"))) {
                failure.code = C::ConnectionReset;
                break;
            }
            if (facts.said.contains(QStringLiteral("SSL_ERROR_SYSCALL"))
                || facts.said.contains(QStringLiteral("unexpected eof"))
                || facts.said.contains(QStringLiteral("Broken pipe"))) {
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
        failure.certificate = certificateFault(facts.verifyResult, facts.said);
        failure.verifyResult = facts.verifyResult;
        break;
    default:
        failure.code = C::Other;
        break;
    }
    return failure;
}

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


} // namespace curlFailure
