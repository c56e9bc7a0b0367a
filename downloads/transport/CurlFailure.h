// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/transport/TransferFailure.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Why a transfer failed, from libcurl's code for it and what libcurl, OpenSSL
// and the transfer knew at that moment: the one place where libcurl's codes
// and words become this program's.
namespace curlFailure {

// What is known when libcurl gives up on a hop.
struct Facts
{
    int code = 0;      // CURLcode
    QString said;      // libcurl's error buffer, or its words for the code
    long verifyResult; // CURLINFO_SSL_VERIFYRESULT, noVerdict() when not asked
    long connectCode = 0;
    long proxyAuthentication = 0; // CURLINFO_PROXYAUTH_AVAIL
    bool viaProxy = false;
    bool webAddress = true; // the hop's address is http or https
    int status = 0;         // the head's status so far, 0 before its first line
    bool requesting = true; // the head was not yet complete
    bool headersReceived = false;
    QByteArray tunnelChallenge; // the proxy's challenges to CONNECT
    QString loginRealm;         // the realm a 407 without a tunnel named
    bool proxyCredentialsSent = false;
    qsizetype headBytes = 0;
    qsizetype maxLineBytes = 0;
    qsizetype maxHeadBytes = 0;

    Facts();
};

// libcurl's verify result until OpenSSL has judged the chain.
long noVerdict();

// A certificate fault of Certificate::OtherFault leaves libraryText as
// libcurl said it: OpenSSL's words for the verify result are the caller's,
// which has the library opened.
TransferFailure fromCode(const Facts& facts);

// The ways a proxy or server lets one log in, from libcurl's reading of its
// Proxy-Authenticate or WWW-Authenticate headers.
QStringList loginSchemes(long available);

} // namespace curlFailure
