// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/transport/CryptoLibrary.h"

#include "downloads/transport/OpenedLibrary.h"

namespace {

// OpenSSL 3, the one libcurl.so.4 is built against.
constexpr const char* kLibraryName = "libcrypto.so.3";

CryptoLibrary open()
{
    CryptoLibrary crypto;
    // Kept open for the rest of the run, as libcurl keeps it anyway.
    OpenedLibrary library(kLibraryName, "libssl3");
    library.resolve("EVP_MD_CTX_new", crypto.md_ctx_new);
    library.resolve("EVP_MD_CTX_free", crypto.md_ctx_free);
    library.resolve("EVP_DigestInit_ex", crypto.digest_init_ex);
    library.resolve("EVP_DigestUpdate", crypto.digest_update);
    library.resolve("EVP_DigestFinal_ex", crypto.digest_final_ex);
    library.resolve("EVP_sha256", crypto.sha256);
    library.resolve("X509_verify_cert_error_string", crypto.verify_cert_error_string);
    crypto.problem = library.problem();
    return crypto;
}

} // namespace

const CryptoLibrary& CryptoLibrary::instance()
{
    // The hasher's thread and the event loop's may both be first: a
    // function-local static is opened once, and the other waits for it.
    static const CryptoLibrary crypto = open();
    return crypto;
}
