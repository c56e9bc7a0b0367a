// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <curl/curl.h>

// libcurl, opened at the first download instead of at start-up: it brings
// some twenty libraries with it (TLS, LDAP, SASL, SSH...) whose loading and
// set-up cost more than the rest of the program's start-up put together.
// Each member is the libcurl function of the same name without "curl_";
// verify_cert_error_string is OpenSSL's X509_verify_cert_error_string, the
// words for the certificate codes libcurl hands back, from the libcrypto
// libcurl links (so its header stays out of this one).
struct CurlLibrary
{
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_pause) easy_pause = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_setopt) multi_setopt = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_socket_action) multi_socket_action = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    const char* (*verify_cert_error_string)(long) = nullptr;

    // Why libcurl could not be opened; empty when every function is there.
    QString problem;

    bool isLoaded() const { return problem.isEmpty(); }
    // Opened, and set up with curl_global_init, at the first call.
    static const CurlLibrary& instance();
};
