// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestCertificate.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

// Runs the openssl command to write a self-signed certificate and an unencrypted key into the
// folder, then reads both files back into Qt's types. Each failure returns a result with the
// problem filled in, so callers should look at that before using the certificate or key. The call
// blocks until openssl ends, for up to 30 seconds.
TestCertificate TestCertificate::make(const QString& folder)
{
    TestCertificate made;
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        made.problem = QStringLiteral("openssl is not installed (scripts/install-deps installs it)");
        return made;
    }
    const QString certPath = QDir(folder).filePath(QStringLiteral("cert.pem"));
    const QString keyPath = QDir(folder).filePath(QStringLiteral("key.pem"));
    QProcess process;
    QStringList arguments = QStringLiteral("req -x509 -nodes -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -days 2 "
                                           "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1")
                                .split(u' ');
    // The paths are appended after the split on spaces, so a folder with a space in its name stays
    // one argument.
    arguments << QStringLiteral("-keyout") << keyPath << QStringLiteral("-out") << certPath;
    process.start(openssl, arguments);
    // The wait also returns false when the process could not start, in which case the error output
    // below is empty.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        made.problem = QStringLiteral("openssl could not make a certificate: %1")
                           .arg(QString::fromLocal8Bit(process.readAllStandardError()));
        return made;
    }
    // value(0) gives a null certificate when the file held none, which the check below turns into
    // a problem.
    made.certificate = QSslCertificate::fromPath(certPath).value(0);
    QFile keyFile(keyPath);
    if (keyFile.open(QIODevice::ReadOnly))
        made.key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    if (made.certificate.isNull() || made.key.isNull())
        made.problem = QStringLiteral("the certificate openssl made could not be read");
    return made;
}
