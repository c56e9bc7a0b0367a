// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QString>

// A TLS server on 127.0.0.1 that speaks TLS 1.0 and nothing newer, as an old
// appliance does: openssl's own test server, with the certificate and key
// TestCertificate::make wrote into a folder.
class LegacyTlsServer final
{
    Q_DISABLE_COPY_MOVE(LegacyTlsServer)

public:
    LegacyTlsServer() = default;
    ~LegacyTlsServer();

    // Empty when it listens; otherwise why it does not.
    QString start(const QString& certificateFolder);
    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};
