// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/LegacyTlsServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QStandardPaths>
#include <QStringList>

// Runs the openssl command as a child process and learns its port from what it prints, since port
// 0 lets the system choose. start() blocks until that line is complete, the output ends or ten
// seconds pass. The child lives until this object is destroyed, unless it ends by itself.
LegacyTlsServer::~LegacyTlsServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString LegacyTlsServer::start(const QString& certificateFolder)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        return QStringLiteral("openssl is not installed (scripts/install-deps installs it)");
    const QDir folder(certificateFolder);
    // Security level 0: OpenSSL refuses TLS 1.0 at any other, even as a server.
    m_process.start(openssl,
                    {QStringLiteral("s_server"), QStringLiteral("-tls1"), QStringLiteral("-cipher"),
                     QStringLiteral("DEFAULT@SECLEVEL=0"), QStringLiteral("-accept"), QStringLiteral("127.0.0.1:0"),
                     QStringLiteral("-cert"), folder.filePath(QStringLiteral("cert.pem")), QStringLiteral("-key"),
                     folder.filePath(QStringLiteral("key.pem")), QStringLiteral("-www")});
    // "ACCEPT 127.0.0.1:PORT" once it listens.
    QByteArray said;
    const QDeadlineTimer deadline(10000);
    // Output can arrive in pieces, so it is gathered across reads, and all the waits share the one
    // deadline.
    while (!deadline.hasExpired() && m_process.waitForReadyRead(int(deadline.remainingTime()))) {
        said += m_process.readAllStandardOutput();
        const qsizetype at = said.indexOf("ACCEPT 127.0.0.1:");
        const qsizetype end = said.indexOf('\n', at);
        if (at >= 0 && end > at) {
            m_port = said.mid(at + 17, end - at - 17).trimmed().toUShort();
            return m_port ? QString() : QStringLiteral("openssl s_server said: %1").arg(QString::fromLocal8Bit(said));
        }
    }
    return QStringLiteral("openssl s_server did not listen: %1")
        .arg(QString::fromLocal8Bit(said + m_process.readAllStandardError()));
}
