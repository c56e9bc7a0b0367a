// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/CryptoLibrary.h"

#include "downloads/transport/OpenedLibrary.h"

namespace {

CryptoLibrary open()
{
    CryptoLibrary crypto;
    // OpenSSL 3, the one libcurl.so.4 is built against and keeps open anyway.
    OpenedLibrary library("crypto", 3, "libssl3");
    library.resolve("EVP_MD_CTX_new", crypto.md_ctx_new);
    library.resolve("EVP_MD_CTX_free", crypto.md_ctx_free);
    library.resolve("EVP_DigestInit_ex", crypto.digest_init_ex);
    library.resolve("EVP_DigestUpdate", crypto.digest_update);
    library.resolve("EVP_DigestFinal_ex", crypto.digest_final_ex);
    library.resolve("EVP_sha256", crypto.sha256);
    crypto.problem = library.problem();
    return crypto;
}

} // namespace

const CryptoLibrary& CryptoLibrary::instance()
{
    // The hasher's thread may be first, or a second hasher's: a
    // function-local static is opened once, and the other waits for it.
    static const CryptoLibrary crypto = open();
    return crypto;
}
