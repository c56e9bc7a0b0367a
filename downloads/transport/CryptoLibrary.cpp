// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/transport/CryptoLibrary.h"

#include <dlfcn.h>

namespace {

// OpenSSL 3, the one libcurl.so.4 is built against.
constexpr const char* kLibraryName = "libcrypto.so.3";

template<typename Function>
void resolve(void* library, const char* name, Function& function, QString& problem)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function && problem.isEmpty())
        problem = QStringLiteral("%1 has no %2").arg(QString::fromLatin1(kLibraryName), QString::fromLatin1(name));
}

CryptoLibrary open()
{
    CryptoLibrary crypto;
    void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        crypto.problem = QStringLiteral("%1 could not be loaded (%2); install the libssl3 package")
                             .arg(QString::fromLatin1(kLibraryName), QString::fromLocal8Bit(dlerror()));
        return crypto;
    }
    // Kept open for the rest of the run, as libcurl keeps it anyway.
    resolve(library, "EVP_MD_CTX_new", crypto.md_ctx_new, crypto.problem);
    resolve(library, "EVP_MD_CTX_free", crypto.md_ctx_free, crypto.problem);
    resolve(library, "EVP_DigestInit_ex", crypto.digest_init_ex, crypto.problem);
    resolve(library, "EVP_DigestUpdate", crypto.digest_update, crypto.problem);
    resolve(library, "EVP_DigestFinal_ex", crypto.digest_final_ex, crypto.problem);
    resolve(library, "EVP_sha256", crypto.sha256, crypto.problem);
    resolve(library, "X509_verify_cert_error_string", crypto.verify_cert_error_string, crypto.problem);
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
