// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/transport/CurlLibrary.h"

#include <dlfcn.h>

namespace {

// The OpenSSL build of libcurl 7.x and 8.x: the words for certificate
// problems come from OpenSSL's own codes.
constexpr const char* kLibraryName = "libcurl.so.4";

template<typename Function>
bool resolve(void* library, const char* name, Function& function, QString& problem)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function && problem.isEmpty())
        problem = QStringLiteral("%1 has no %2").arg(QString::fromLatin1(kLibraryName), QString::fromLatin1(name));
    return function != nullptr;
}

CurlLibrary open()
{
    CurlLibrary curl;
    void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        curl.problem = QStringLiteral("%1 could not be loaded (%2); install the libcurl4 package")
                           .arg(QString::fromLatin1(kLibraryName), QString::fromLocal8Bit(dlerror()));
        return curl;
    }
    // Kept open for the rest of the run: its handles outlive any one transfer.
    resolve(library, "curl_global_init", curl.global_init, curl.problem);
    resolve(library, "curl_easy_init", curl.easy_init, curl.problem);
    resolve(library, "curl_easy_setopt", curl.easy_setopt, curl.problem);
    resolve(library, "curl_easy_getinfo", curl.easy_getinfo, curl.problem);
    resolve(library, "curl_easy_pause", curl.easy_pause, curl.problem);
    resolve(library, "curl_easy_cleanup", curl.easy_cleanup, curl.problem);
    resolve(library, "curl_easy_strerror", curl.easy_strerror, curl.problem);
    resolve(library, "curl_slist_append", curl.slist_append, curl.problem);
    resolve(library, "curl_slist_free_all", curl.slist_free_all, curl.problem);
    resolve(library, "curl_multi_init", curl.multi_init, curl.problem);
    resolve(library, "curl_multi_setopt", curl.multi_setopt, curl.problem);
    resolve(library, "curl_multi_add_handle", curl.multi_add_handle, curl.problem);
    resolve(library, "curl_multi_remove_handle", curl.multi_remove_handle, curl.problem);
    resolve(library, "curl_multi_socket_action", curl.multi_socket_action, curl.problem);
    resolve(library, "curl_multi_info_read", curl.multi_info_read, curl.problem);
    resolve(library, "curl_multi_cleanup", curl.multi_cleanup, curl.problem);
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
