// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/transport/CurlLibrary.h"

#include "downloads/transport/OpenedLibrary.h"

#include <openssl/x509_vfy.h>

#include <type_traits>

// Typed by hand in the header, which keeps OpenSSL's out of it.
static_assert(
    std::is_same_v<decltype(CurlLibrary::verify_cert_error_string), decltype(&X509_verify_cert_error_string)>);

namespace {

CurlLibrary open()
{
    CurlLibrary curl;
    // libcrypto first: libcurl links it, and without it would only say that
    // libcurl itself could not be loaded. OpenSSL 3, the one the OpenSSL
    // build of libcurl 7.x and 8.x is built against: the certificate codes
    // libcurl hands back are its own.
    OpenedLibrary crypto("crypto", 3, "libssl3");
    crypto.resolve("X509_verify_cert_error_string", curl.verify_cert_error_string);
    if (!crypto.problem().isEmpty()) {
        curl.problem = crypto.problem();
        return curl;
    }
    // Its handles outlive any one transfer.
    OpenedLibrary library("curl", 4, "libcurl4");
    library.resolve("curl_global_init", curl.global_init);
    library.resolve("curl_easy_init", curl.easy_init);
    library.resolve("curl_easy_setopt", curl.easy_setopt);
    library.resolve("curl_easy_getinfo", curl.easy_getinfo);
    library.resolve("curl_easy_pause", curl.easy_pause);
    library.resolve("curl_easy_cleanup", curl.easy_cleanup);
    library.resolve("curl_easy_strerror", curl.easy_strerror);
    library.resolve("curl_slist_append", curl.slist_append);
    library.resolve("curl_slist_free_all", curl.slist_free_all);
    library.resolve("curl_multi_init", curl.multi_init);
    library.resolve("curl_multi_setopt", curl.multi_setopt);
    library.resolve("curl_multi_add_handle", curl.multi_add_handle);
    library.resolve("curl_multi_remove_handle", curl.multi_remove_handle);
    library.resolve("curl_multi_socket_action", curl.multi_socket_action);
    library.resolve("curl_multi_info_read", curl.multi_info_read);
    library.resolve("curl_multi_cleanup", curl.multi_cleanup);
    curl.problem = library.problem();
    if (curl.isLoaded() && curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        curl.problem = QStringLiteral("libcurl could not be set up");
    return curl;
}

} // namespace

const CurlLibrary& CurlLibrary::instance()
{
    static const CurlLibrary curl = open();
    return curl;
}
