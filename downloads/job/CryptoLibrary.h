// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <openssl/evp.h>

// OpenSSL's libcrypto for the hasher's SHA-256, opened at the first digest
// instead of at start-up: a run that never downloads has no use for it.
// Each member is the function of the same name without its EVP_ prefix, in
// lower case with underscores (EVP_DigestInit_ex: digest_init_ex). Safe to
// reach from any thread.
struct CryptoLibrary
{
    decltype(&EVP_MD_CTX_new) md_ctx_new = nullptr;
    decltype(&EVP_MD_CTX_free) md_ctx_free = nullptr;
    decltype(&EVP_DigestInit_ex) digest_init_ex = nullptr;
    decltype(&EVP_DigestUpdate) digest_update = nullptr;
    decltype(&EVP_DigestFinal_ex) digest_final_ex = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;

    // Why libcrypto could not be opened; empty when every function is there.
    QString problem;

    bool isLoaded() const { return problem.isEmpty(); }
    // Opened at the first call.
    static const CryptoLibrary& instance();
};
