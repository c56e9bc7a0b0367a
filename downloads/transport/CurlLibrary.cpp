// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/transport/CurlLibrary.h"

#include "downloads/transport/OpenedLibrary.h"

namespace {

// The OpenSSL build of libcurl 7.x and 8.x: the words for certificate
// problems come from OpenSSL's own codes.
constexpr const char* kLibraryName = "libcurl.so.4";

CurlLibrary open()
{
    CurlLibrary curl;
    // Kept open for the rest of the run: its handles outlive any one transfer.
    OpenedLibrary library(kLibraryName, "libcurl4");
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
