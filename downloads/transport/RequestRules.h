// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <chrono>

#include <curl/curl.h>

// What every request of this program is sent with, whatever its address,
// proxy or login: which schemes it may use, what of the answer is decoded,
// what is kept of the connection, how long a connection may take and how
// the peer is checked. HttpTransfer adds what is its own (the address, the
// headers, the proxy and the logins, its callbacks).
struct RequestRules
{
    std::chrono::milliseconds connectTimeout{0};
    // PEM certificates to trust instead of the system's; empty: the system's.
    QByteArray certificateAuthorities;
};

// Sets the rules on a new handle of CurlLibrary's libcurl.
void applyRequestRules(CURL* easy, const RequestRules& rules);
