// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/transport/RequestRules.h"

#include "downloads/transport/CurlLibrary.h"

namespace {

// libcurl's piece of the body per call; large pieces keep the calls few.
constexpr long kReceiveBufferBytes = 256 * 1024;

} // namespace

void applyRequestRules(CURL* easy, const RequestRules& rules)
{
    const CurlLibrary& curl = CurlLibrary::instance();
    curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // The saved bytes are the bytes sent: chunking is undone, nothing else.
    curl.easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl.easy_setopt(easy, CURLOPT_HTTP_TRANSFER_DECODING, 1L);
    // One answer per connection: after it, or after an abort, nothing of the
    // connection is kept.
    curl.easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Letting go of a handle must not wait for its name lookup, which runs
    // on a thread of libcurl's and may hang for as long as the name server
    // keeps silent: the thread is left to end on its own.
    curl.easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl.easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(rules.connectTimeout.count()));
    curl.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // TLS 1.0 and 1.1 are refused here, whatever the system's OpenSSL allows:
    // a server that offers nothing newer is named as such.
    curl.easy_setopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    if (!rules.certificateAuthorities.isEmpty()) {
        curl_blob blob{const_cast<char*>(rules.certificateAuthorities.constData()),
                       size_t(rules.certificateAuthorities.size()), CURL_BLOB_COPY};
        curl.easy_setopt(easy, CURLOPT_CAINFO, nullptr);
        curl.easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        curl.easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
        curl.easy_setopt(easy, CURLOPT_PROXY_CAINFO, nullptr);
        curl.easy_setopt(easy, CURLOPT_PROXY_CAPATH, nullptr);
        curl.easy_setopt(easy, CURLOPT_PROXY_CAINFO_BLOB, &blob);
    } else {
        // The system's bundle alone, which holds every certificate of its
        // folder: libcurl then keeps the store it read for the next
        // handshakes, instead of reading some 140 certificates on the event
        // loop's thread at each one.
        curl.easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        curl.easy_setopt(easy, CURLOPT_PROXY_CAPATH, nullptr);
    }
}
