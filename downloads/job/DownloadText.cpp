// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/DownloadText.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QMimeType>

#include <array>
#include <cerrno>
#include <cmath>
#include <system_error>

namespace downloadText {

namespace {

QString plural(qint64 n, const QString& one, const QString& many)
{
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? one : many);
}

QString hostOf(const QUrl& url)
{
    return url.host().isEmpty() ? url.toDisplayString() : url.host();
}

QString seconds(std::chrono::milliseconds duration)
{
    if (duration.count() % 1000 == 0)
        return plural(duration.count() / 1000, QStringLiteral("second"), QStringLiteral("seconds"));
    return QStringLiteral("%1 seconds").arg(double(duration.count()) / 1000.0);
}

QString exactBytes(qint64 bytes, const QLocale& locale)
{
    return QStringLiteral("%1 %2").arg(locale.toString(bytes), bytes == 1 ? u"byte" : u"bytes");
}

} // namespace

QString byteSize(qint64 bytes, const QLocale& locale)
{
    // The figures of QLocale::DataSizeSIFormat, with the units named as the
    // rest of the program's words are, and 999,999 bytes as "1.0 MB", not
    // "1000.0 kB".
    static constexpr std::array kUnits{u"kB", u"MB", u"GB", u"TB", u"PB", u"EB"};
    if (bytes > -1000 && bytes < 1000)
        return exactBytes(bytes, locale);
    double value = double(bytes) / 1000.0;
    std::size_t unit = 0;
    while (std::abs(value) >= 999.95 && unit + 1 < kUnits.size()) {
        value /= 1000.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(locale.toString(value, 'f', 1), kUnits[unit]);
}

QString byteSizeExact(qint64 bytes, const QLocale& locale)
{
    const QString figure = byteSize(bytes, locale);
    if (bytes > -1000 && bytes < 1000)
        return figure;
    return QStringLiteral("%1 (%2)").arg(figure, exactBytes(bytes, locale));
}

QString size(qint64 bytes)
{
    return bytes < 0 ? QStringLiteral("Unknown size") : byteSize(bytes);
}

QString progress(qint64 done, qint64 total)
{
    if (total < 0)
        return QStringLiteral("%1 of unknown size").arg(byteSize(done));
    return QStringLiteral("%1 of %2").arg(byteSize(done), byteSize(total));
}

QString rate(std::optional<double> bytesPerSecond)
{
    if (!bytesPerSecond)
        return QStringLiteral("Unknown rate");
    return QStringLiteral("%1/s").arg(byteSize(static_cast<qint64>(*bytesPerSecond)));
}

QString timeLeft(std::optional<qint64> seconds)
{
    if (!seconds || *seconds < 0)
        return QStringLiteral("Unknown time left");
    const qint64 s = *seconds;
    if (s < 60)
        return plural(s, QStringLiteral("second"), QStringLiteral("seconds")) + QStringLiteral(" left");
    if (s < 3600) {
        const QString minutes = plural(s / 60, QStringLiteral("minute"), QStringLiteral("minutes"));
        if (s % 60 == 0)
            return minutes + QStringLiteral(" left");
        return minutes + u' ' + plural(s % 60, QStringLiteral("second"), QStringLiteral("seconds"))
               + QStringLiteral(" left");
    }
    const QString hours = plural(s / 3600, QStringLiteral("hour"), QStringLiteral("hours"));
    const qint64 minutes = (s % 3600) / 60;
    if (minutes == 0)
        return hours + QStringLiteral(" left");
    return hours + u' ' + plural(minutes, QStringLiteral("minute"), QStringLiteral("minutes"))
           + QStringLiteral(" left");
}

QString type(const QString& contentType, const QString& fileName)
{
    static const QMimeDatabase database;
    const bool generic = contentType.isEmpty() || contentType == u"application/octet-stream";
    if (!generic) {
        const QMimeType mime = database.mimeTypeForName(contentType);
        if (mime.isValid() && !mime.comment().isEmpty())
            return QStringLiteral("%1 (%2)").arg(mime.comment(), contentType);
        return contentType;
    }
    const QMimeType guessed = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (guessed.isValid() && !guessed.isDefault() && !guessed.comment().isEmpty())
        return guessed.comment();
    return contentType.isEmpty() ? QStringLiteral("Unknown type") : QStringLiteral("Binary file");
}

QString networkFailure(QNetworkReply::NetworkError error, int httpStatus, const QString& reasonPhrase, const QUrl& url,
                       const QString& detail)
{
    const QString host = hostOf(url);
    if (error == QNetworkReply::TooManyRedirectsError)
        return QStringLiteral("The server %1 redirected too many times.").arg(host);
    if (error == QNetworkReply::InsecureRedirectError)
        return QStringLiteral("The server %1 redirected to a less secure address, which was refused.").arg(host);
    if (httpStatus >= 300) {
        const QString answer = reasonPhrase.isEmpty() ? QString::number(httpStatus)
                                                      : QStringLiteral("%1 %2").arg(httpStatus).arg(reasonPhrase);
        return QStringLiteral("The server %1 answered \"%2\".").arg(host, answer);
    }
    switch (error) {
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("The server %1 could not be found.").arg(host);
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("The server %1 refused the connection.").arg(host);
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("The connection to %1 was lost before the transfer was complete.").arg(host);
    case QNetworkReply::TimeoutError:
        return QStringLiteral("The server %1 stopped responding; the transfer timed out.").arg(host);
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("A secure connection to %1 could not be made: %2").arg(host, detail);
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("The network is not available.");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return QStringLiteral("The proxy server failed: %1.").arg(detail);
    default:
        if (detail.isEmpty())
            return QStringLiteral("The transfer from %1 failed.").arg(host);
        return QStringLiteral("The transfer from %1 failed: %2").arg(host, detail);
    }
}

QString notAFile(int httpStatus, const QString& reasonPhrase, const QUrl& url)
{
    const QString answer = reasonPhrase.isEmpty() ? QString::number(httpStatus)
                                                  : QStringLiteral("%1 %2").arg(httpStatus).arg(reasonPhrase);
    return QStringLiteral("The server %1 answered \"%2\", which is not a whole file to save.").arg(hostOf(url), answer);
}

QString checkFileNotWritten(const QString& path, int error)
{
    if (error == ENOSPC)
        return QStringLiteral("The signature could not be checked: the disk is full, so %1 could not be written.")
            .arg(path);
    return QStringLiteral("The signature could not be checked: %1 could not be written (%2).")
        .arg(path, QString::fromStdString(std::generic_category().message(error)));
}

QString signatureTooSlow(const QUrl& url, std::chrono::milliseconds limit)
{
    return QStringLiteral("the server %1 took longer than %2 to send it").arg(hostOf(url), seconds(limit));
}

QString folderNotShown(const QString& path)
{
    const QFileInfo file(path);
    return QStringLiteral("The folder of \"%1\" could not be shown: no file manager answered, and nothing on this "
                          "system opens folders (xdg-open, from the xdg-utils package, would).\n\nThe file is in %2.")
        .arg(file.fileName(), file.absolutePath());
}

} // namespace downloadText

// The words of release verification.
namespace downloadText {

namespace {

QString notChecked(const QString& why)
{
    return QStringLiteral("The signature could not be checked: %1.").arg(why);
}

QString notVerified(const QString& why)
{
    return QStringLiteral("The signature did not verify: %1.").arg(why);
}

QString utcMinute(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
}

} // namespace

QString signedBy(const QString& signer, const QString& fingerprint)
{
    return QStringLiteral("Signed by %1, key %2").arg(signer, fingerprint);
}

QString signatureTooLarge(qsizetype limit)
{
    return QStringLiteral("The signature is larger than %1 bytes, too large to be one.").arg(limit);
}

QString gpgvNotFound(const QString& program)
{
    const bool path = program.contains(u'/');
    return QStringLiteral("The signature could not be checked: %1, the program that checks signatures, was not "
                          "found%2. Install the gpgv package.")
        .arg(QFileInfo(program).fileName(), path ? QStringLiteral(" at ") + program : QStringLiteral(" on PATH"));
}

QString keysFileUnreadable(const QString& path)
{
    return QStringLiteral("The keys file %1 cannot be read.").arg(path);
}

QString keysFileTooLarge(const QString& path, qint64 limit)
{
    return QStringLiteral("The keys file %1 is larger than %2 bytes.").arg(path).arg(limit);
}

QString keysFileBlockUndecodable(const QString& path)
{
    return QStringLiteral("The keys file %1 holds an armored key block that does not decode.").arg(path);
}

QString keysFileBlockUnended(const QString& path)
{
    return QStringLiteral("The keys file %1 ends inside an armored key block.").arg(path);
}

QString keysFileWithoutKeys(const QString& path)
{
    return QStringLiteral("The keys file %1 holds no armored public key block.").arg(path);
}

QString gpgvHomeNotMade(const QString& folder)
{
    return notChecked(QStringLiteral("no private folder for gpgv could be written in %1").arg(folder));
}

QString fileNotReadBack(const QString& path, const QString& detail)
{
    return notChecked(QStringLiteral("%1 could not be read back (%2)").arg(path, detail));
}

QString gpgvPipeNotMade(const QString& detail)
{
    return notChecked(QStringLiteral("no pipe to gpgv could be made (%1)").arg(detail));
}

QString gpgvCrashed()
{
    return notChecked(QStringLiteral("gpgv stopped unexpectedly"));
}

QString gpgvNotStarted(const QString& detail)
{
    return notChecked(QStringLiteral("gpgv could not be started (%1)").arg(detail));
}

QString gpgvTimedOut(int milliseconds)
{
    return notChecked(QStringLiteral("gpgv did not finish within %1 seconds").arg(milliseconds / 1000.0));
}

QString gpgvEndedEarly()
{
    return notChecked(QStringLiteral("gpgv ended before it had read the whole file"));
}

QString signatureCheckNeverStarted()
{
    return notChecked(QStringLiteral("its check was never started"));
}

QString signatureBad(const QString& signer)
{
    return notVerified(
        QStringLiteral("the signature by %1 does not match the file: its bytes are not the ones that were signed")
            .arg(signer));
}

QString signatureKeyRevoked(const QString& signer)
{
    return notVerified(
        QStringLiteral("the signature was made by the key of %1, which its owner has revoked").arg(signer));
}

QString signatureExpired()
{
    return notVerified(QStringLiteral("the signature itself has expired"));
}

QString signatureKeyUnknown(const QString& keyId)
{
    return notVerified(
        QStringLiteral("the signature was made by key %1, which is not one of the keys pinned for this file")
            .arg(keyId));
}

QString signatureUncheckable(const QString& keyId, const QString& reason)
{
    return notVerified(QStringLiteral("gpgv could not check the signature by key %1 (reason %2)").arg(keyId, reason));
}

QString signatureUnreadable()
{
    return notVerified(QStringLiteral("the signature file is not a signature gpgv can read"));
}

QString signatureCount(int count)
{
    return notVerified(count == 0 ? QStringLiteral("gpgv found no signature in it")
                                  : QStringLiteral("it holds %1 signatures instead of one").arg(count));
}

QString signatureNotReportedValid()
{
    return notVerified(QStringLiteral("gpgv did not report a valid signature"));
}

QString signatureKeyNotPinned(const QString& fingerprint)
{
    return notVerified(
        QStringLiteral("it was made by key %1, which is not one of the keys pinned for this file").arg(fingerprint));
}

QString signatureNotOfAFile(const QString& signatureClass)
{
    return notVerified(QStringLiteral("it is a signature of class %1, not of a file").arg(signatureClass));
}

QString signatureUndated()
{
    return notVerified(QStringLiteral("gpgv gave no time it was made"));
}

QString signatureKeyExpiryUnknown()
{
    return notVerified(QStringLiteral("its key has expired, and gpgv did not say when"));
}

QString signatureAfterKeyExpiry(const QDateTime& signedAt, const QDateTime& keyExpiredAt)
{
    return notVerified(QStringLiteral("it was made on %1, after its key had expired on %2")
                           .arg(utcMinute(signedAt), utcMinute(keyExpiredAt)));
}

QString gpgvFailed(int exitStatus)
{
    return notVerified(QStringLiteral("gpgv ended with status %1").arg(exitStatus));
}

QString notFromCatalogue()
{
    return QStringLiteral("Not verified: it is not a file from the catalogue.");
}

QString notPinned(const QString& fileName)
{
    return QStringLiteral("Not verified: the catalogue pins no checksum or signing key for %1.").arg(fileName);
}

QString noPinsFile(const QString& path)
{
    return QStringLiteral("Not verified: there is no pins file (%1), so the catalogue pins no checksum or signing "
                          "key.")
        .arg(path);
}

QString checksumOnly(const QString& whyNotFetched)
{
    return QStringLiteral("Signature not found (%1); the file matches the catalogue's SHA-256.").arg(whyNotFetched);
}

QString signatureNotFetched(QNetworkReply::NetworkError error, int httpStatus, const QString& reasonPhrase,
                            const QUrl& url, const QString& detail)
{
    // The same words as a failed download's, inside the receipt's parentheses.
    QString clause = networkFailure(error, httpStatus, reasonPhrase, url, detail);
    if (clause.endsWith(u'.'))
        clause.chop(1);
    if (!clause.isEmpty())
        clause[0] = clause.at(0).toLower();
    return clause;
}

QString pinsUnreadable(const QString& name, const QString& problem)
{
    return QStringLiteral("%1 could not be checked against the catalogue's pins: %2").arg(name, problem);
}

QString sizeMismatch(const QString& name, qint64 expectedSize, const QString& expectedSha256, qint64 receivedSize,
                     const QString& receivedSha256)
{
    return QStringLiteral("%1 is not the file the catalogue pins: %2 bytes with SHA-256 %3 were expected, %4 bytes "
                          "with SHA-256 %5 were received.")
        .arg(name)
        .arg(expectedSize)
        .arg(expectedSha256)
        .arg(receivedSize)
        .arg(receivedSha256);
}

QString sha256Mismatch(const QString& name, const QString& expectedSha256, const QString& receivedSha256)
{
    return QStringLiteral("%1 is not the file the catalogue pins: SHA-256 %2 was expected, %3 was received.")
        .arg(name, expectedSha256, receivedSha256);
}

QString signatureRefused(const QString& name, const QString& why)
{
    return QStringLiteral("%1: %2").arg(name, why);
}

QString nothingSaved(const QString& refusal)
{
    return refusal + QStringLiteral(" Nothing was saved.");
}

} // namespace downloadText
