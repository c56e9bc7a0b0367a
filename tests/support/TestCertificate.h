// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// A throwaway certificate for 127.0.0.1, made by openssl for this run only.
struct TestCertificate
{
    QSslCertificate certificate;
    QSslKey key;
    QString problem; // why none could be made; empty when it was

    // Writes the certificate and its key into `folder`.
    static TestCertificate make(const QString& folder);
};
