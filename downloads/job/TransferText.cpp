// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/TransferText.h"

#include "downloads/job/TextParts.h"

namespace downloadText {

using parts::hostOf;

namespace {

QString answerOf(int httpStatus, const QString& reasonPhrase)
{
    return reasonPhrase.isEmpty() ? QString::number(httpStatus)
                                  : QStringLiteral("%1 %2").arg(httpStatus).arg(reasonPhrase);
}

// The rule of this program that a server's answer broke.
QString answerFault(const TransferFailure& failure)
{
    using A = TransferFailure::Answer;
    switch (failure.answer) {
    case A::HeadTooLong:
        return QStringLiteral("a head longer than %1 bytes").arg(failure.limit);
    case A::LineTooLong:
        return QStringLiteral("a line longer than %1 bytes").arg(failure.limit);
    case A::NotHttp:
        return QStringLiteral("a status line that is not HTTP/1.x");
    case A::FoldedHeader:
        return QStringLiteral("a header folded over lines");
    case A::MalformedHeader:
        return QStringLiteral("a malformed header line");
    case A::TooManyHeaders:
        return QStringLiteral("more than %1 headers").arg(failure.limit);
    case A::TooManyTrailers:
        return QStringLiteral("more than %1 trailer lines").arg(failure.limit);
    case A::TransferCoding:
        return QStringLiteral("a transfer coding other than chunked (%1)").arg(failure.coding);
    case A::ContentLength:
        return QStringLiteral("a Content-Length that is not one number");
    case A::ChunkSize:
        return QStringLiteral("a malformed chunk size");
    case A::ChunkOverrun:
        return QStringLiteral("a chunk longer than its size, or a malformed chunked body");
    case A::None:
    case A::Other:
        break;
    }
    return failure.libraryText;
}

QString certificateFault(const TransferFailure& failure)
{
    using C = TransferFailure::Certificate;
    switch (failure.certificate) {
    case C::NameMismatch:
        return QStringLiteral("The host name did not match any of the valid hosts for this certificate");
    case C::SelfSigned:
        return QStringLiteral("The certificate is self-signed, and untrusted");
    case C::Expired:
        return QStringLiteral("The certificate has expired");
    case C::NotYetValid:
        return QStringLiteral("The certificate is not yet valid");
    case C::UnknownIssuer:
        return QStringLiteral("The issuer certificate could not be found, so the certificate is untrusted");
    case C::Revoked:
        return QStringLiteral("The certificate has been revoked");
    case C::OtherFault:
        return QStringLiteral("The certificate could not be verified (%1)").arg(failure.libraryText);
    case C::None:
        break;
    }
    return failure.libraryText;
}

// What a proxy did, for "The proxy server failed: ...".
QString proxyFault(const TransferFailure& failure)
{
    using C = TransferFailure::Code;
    switch (failure.code) {
    case C::ProxyNotFound:
        return QStringLiteral("the proxy %1 could not be found").arg(failure.proxy);
    case C::ProxyUnreachable:
        return QStringLiteral("the proxy %1 refused the connection or could not be reached").arg(failure.proxy);
    case C::ProxyRefusedTunnel:
        return QStringLiteral("the proxy %1 answered %2 to the request for a tunnel to %3")
            .arg(failure.proxy)
            .arg(failure.proxyStatus)
            .arg(failure.host);
    case C::ProxyLogin: {
        const QString schemes = failure.proxySchemes.join(QStringLiteral(", "));
        if (failure.proxyCredentialsSent) {
            return schemes.isEmpty()
                       ? QStringLiteral("the proxy %1 did not accept the user name and password it was given")
                             .arg(failure.proxy)
                       : QStringLiteral("the proxy %1 did not accept the user name and password it was given (it "
                                        "asks for %2)")
                             .arg(failure.proxy, schemes);
        }
        return schemes.isEmpty()
                   ? QStringLiteral("the proxy %1 asks for a user name and password before it passes anything on "
                                    "to %2")
                         .arg(failure.proxy, failure.host)
                   : QStringLiteral("the proxy %1 asks for a user name and password (%2) before it passes anything "
                                    "on to %3")
                         .arg(failure.proxy, schemes, failure.host);
    }
    default:
        return QStringLiteral("the proxy %1 closed the connection: %2").arg(failure.proxy, failure.libraryText);
    }
}

// Why a transfer failed where no sentence of its own says it better.
QString otherFault(const TransferFailure& failure)
{
    using C = TransferFailure::Code;
    switch (failure.code) {
    case C::NotWebAddress:
        return QStringLiteral("an address that is not http or https");
    case C::RedirectNotWeb:
        return QStringLiteral("a redirect to an address that is not http or https");
    case C::UnreadableAnswer:
        return QStringLiteral("the server sent an answer this program does not read (%1)").arg(answerFault(failure));
    case C::SetupFailed:
        return QStringLiteral("the transfer could not be set up");
    case C::Cancelled:
        return QString();
    default:
        return failure.libraryText;
    }
}

} // namespace

QString transferFailure(const TransferFailure& failure, const QUrl& url)
{
    using C = TransferFailure::Code;
    const QString host = hostOf(url);
    switch (failure.code) {
    case C::TooManyRedirects:
        return QStringLiteral("The server %1 redirected too many times.").arg(host);
    case C::InsecureRedirect:
        return QStringLiteral("The server %1 redirected to a less secure address, which was refused.").arg(host);
    case C::HostNotFound:
        return QStringLiteral("The server %1 could not be found.").arg(host);
    case C::ConnectionRefused:
        return QStringLiteral("The server %1 refused the connection.").arg(host);
    case C::ConnectionClosed:
    case C::ClosedMidBody:
    case C::ConnectionReset:
    case C::ConnectionBroken:
        return QStringLiteral("The connection to %1 was lost before the transfer was complete.").arg(host);
    case C::TimedOut:
        return QStringLiteral("The server %1 stopped responding; the transfer timed out.").arg(host);
    case C::Tls:
        return QStringLiteral("A secure connection to %1 could not be made: %2").arg(host, certificateFault(failure));
    case C::TlsOutdated:
        return QStringLiteral("A secure connection to %1 could not be made: the server only offers TLS 1.0 or 1.1, "
                              "which is no longer safe.")
            .arg(host);
    case C::ProxyNotFound:
    case C::ProxyUnreachable:
    case C::ProxyRefusedTunnel:
    case C::ProxyClosed:
    case C::ProxyLogin:
        return QStringLiteral("The proxy server failed: %1.").arg(proxyFault(failure));
    case C::ServerLogin:
        return failure.siteCredentialsSent
                   ? QStringLiteral("The server %1 did not accept the user name and password it was given.")
                         .arg(failure.host)
                   : QStringLiteral("The server %1 asks for a user name and password.").arg(failure.host);
    case C::None:
    case C::Cancelled:
    case C::NotWebAddress:
    case C::RedirectNotWeb:
    case C::UnreadableAnswer:
    case C::LibraryMissing:
    case C::SetupFailed:
    case C::Other:
        break;
    }
    const QString detail = otherFault(failure);
    if (detail.isEmpty())
        return QStringLiteral("The transfer from %1 failed.").arg(host);
    return QStringLiteral("The transfer from %1 failed: %2").arg(host, detail);
}

QString serverAnswered(int httpStatus, const QString& reasonPhrase, const QUrl& url)
{
    return QStringLiteral("The server %1 answered \"%2\".").arg(hostOf(url), answerOf(httpStatus, reasonPhrase));
}

QString notAFile(int httpStatus, const QString& reasonPhrase, const QUrl& url)
{
    return QStringLiteral("The server %1 answered \"%2\", which is not a whole file to save.")
        .arg(hostOf(url), answerOf(httpStatus, reasonPhrase));
}

QString navigationFailure(const NavigationFailure& failure, const QUrl& url)
{
    if (failure.status == 0)
        return transferFailure(failure.transfer, url);
    return failure.status >= 300 ? serverAnswered(failure.status, failure.reason, url)
                                 : notAFile(failure.status, failure.reason, url);
}

} // namespace downloadText
