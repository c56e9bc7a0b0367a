// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <openssl/evp.h>
#include <openssl/x509.h>

// OpenSSL's libcrypto, opened at the first download instead of at start-up,
// as libcurl is (which links it anyway): a run that never downloads has no
// use for it. Each member is the function of the same name without its
// EVP_ or X509_ prefix, in lower case with underscores (EVP_DigestInit_ex:
// digest_init_ex). Safe to reach from any thread.
struct CryptoLibrary
{
    decltype(&EVP_MD_CTX_new) md_ctx_new = nullptr;
    decltype(&EVP_MD_CTX_free) md_ctx_free = nullptr;
    decltype(&EVP_DigestInit_ex) digest_init_ex = nullptr;
    decltype(&EVP_DigestUpdate) digest_update = nullptr;
    decltype(&EVP_DigestFinal_ex) digest_final_ex = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&X509_verify_cert_error_string) verify_cert_error_string = nullptr;

    // Why libcrypto could not be opened; empty when every function is there.
    QString problem;

    bool isLoaded() const { return problem.isEmpty(); }
    // Opened at the first call.
    static const CryptoLibrary& instance();
};
