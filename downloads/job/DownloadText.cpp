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

namespace {

QString answerOf(int httpStatus, const QString& reasonPhrase)
{
    return reasonPhrase.isEmpty() ? QString::number(httpStatus)
                                  : QStringLiteral("%1 %2").arg(httpStatus).arg(reasonPhrase);
}

// The rule of this program that a server's answer broke.
QString answerFault(const TransferFailure& failure)
{
    using A = TransferFailure::Answer;
    switch (failure.answer) {
    case A::HeadTooLong:
        return QStringLiteral("a head longer than %1 bytes").arg(failure.limit);
    case A::LineTooLong:
        return QStringLiteral("a line longer than %1 bytes").arg(failure.limit);
    case A::NotHttp:
        return QStringLiteral("a status line that is not HTTP/1.x");
    case A::FoldedHeader:
        return QStringLiteral("a header folded over lines");
    case A::MalformedHeader:
        return QStringLiteral("a malformed header line");
    case A::TooManyHeaders:
        return QStringLiteral("more than %1 headers").arg(failure.limit);
    case A::TooManyTrailers:
        return QStringLiteral("more than %1 trailer lines").arg(failure.limit);
    case A::TransferCoding:
        return QStringLiteral("a transfer coding other than chunked (%1)").arg(failure.coding);
    case A::ContentLength:
        return QStringLiteral("a Content-Length that is not one number");
    case A::ChunkSize:
        return QStringLiteral("a malformed chunk size");
    case A::ChunkOverrun:
        return QStringLiteral("a chunk longer than its size, or a malformed chunked body");
    case A::None:
    case A::Other:
        break;
    }
    return failure.libraryText;
}

QString certificateFault(const TransferFailure& failure)
{
    using C = TransferFailure::Certificate;
    switch (failure.certificate) {
    case C::NameMismatch:
        return QStringLiteral("The host name did not match any of the valid hosts for this certificate");
    case C::SelfSigned:
        return QStringLiteral("The certificate is self-signed, and untrusted");
    case C::Expired:
        return QStringLiteral("The certificate has expired");
    case C::NotYetValid:
        return QStringLiteral("The certificate is not yet valid");
    case C::UnknownIssuer:
        return QStringLiteral("The issuer certificate could not be found, so the certificate is untrusted");
    case C::Revoked:
        return QStringLiteral("The certificate has been revoked");
    case C::OtherFault:
        return QStringLiteral("The certificate could not be verified (%1)").arg(failure.libraryText);
    case C::None:
        break;
    }
    return failure.libraryText;
}

// What a proxy did, for "The proxy server failed: ...".
QString proxyFault(const TransferFailure& failure)
{
    using C = TransferFailure::Code;
    switch (failure.code) {
    case C::ProxyNotFound:
        return QStringLiteral("the proxy %1 could not be found").arg(failure.proxy);
    case C::ProxyUnreachable:
        return QStringLiteral("the proxy %1 refused the connection or could not be reached").arg(failure.proxy);
    case C::ProxyRefusedTunnel:
        return QStringLiteral("the proxy %1 answered %2 to the request for a tunnel to %3")
            .arg(failure.proxy)
            .arg(failure.proxyStatus)
            .arg(failure.host);
    case C::ProxyLogin: {
        const QString schemes = failure.proxySchemes.join(QStringLiteral(", "));
        if (failure.proxyCredentialsSent) {
            return schemes.isEmpty()
                       ? QStringLiteral("the proxy %1 did not accept the user name and password it was given")
                             .arg(failure.proxy)
                       : QStringLiteral("the proxy %1 did not accept the user name and password it was given (it "
                                        "asks for %2)")
                             .arg(failure.proxy, schemes);
        }
        return schemes.isEmpty()
                   ? QStringLiteral("the proxy %1 asks for a user name and password before it passes anything on "
                                    "to %2")
                         .arg(failure.proxy, failure.host)
                   : QStringLiteral("the proxy %1 asks for a user name and password (%2) before it passes anything "
                                    "on to %3")
                         .arg(failure.proxy, schemes, failure.host);
    }
    default:
        return QStringLiteral("the proxy %1 closed the connection: %2").arg(failure.proxy, failure.libraryText);
    }
}

// Why a transfer failed where no sentence of its own says it better.
QString otherFault(const TransferFailure& failure)
{
    using C = TransferFailure::Code;
    switch (failure.code) {
    case C::NotWebAddress:
        return QStringLiteral("an address that is not http or https");
    case C::RedirectNotWeb:
        return QStringLiteral("a redirect to an address that is not http or https");
    case C::UnreadableAnswer:
        return QStringLiteral("the server sent an answer this program does not read (%1)").arg(answerFault(failure));
    case C::SetupFailed:
        return QStringLiteral("the transfer could not be set up");
    case C::Cancelled:
        return QString();
    default:
        return failure.libraryText;
    }
}

QString whereBroken(const BrokenAttempt& broken)
{
    using C = BrokenAttempt::Cause;
    QString cause;
    switch (broken.cause) {
    case C::ServerAnswered:
        cause = QStringLiteral("The server answered \"%1 %2\"").arg(broken.status).arg(broken.reason);
        break;
    case C::WebPage:
        cause = QStringLiteral("The server sent a web page (%1) instead of the file").arg(broken.mediaType);
        break;
    case C::OtherSize:
        cause = QStringLiteral("The server sent a file of %1 bytes instead of %2")
                    .arg(QString::number(broken.size), QString::number(broken.expected));
        break;
    case C::ShortBody:
        cause = QStringLiteral("Only %1 of %2 arrived").arg(byteSize(broken.at), byteSize(broken.expected));
        break;
    case C::TooLong:
        cause = QStringLiteral("The server sent more than the %1 announced").arg(byteSize(broken.expected));
        break;
    case C::StoppedSending:
        cause = QStringLiteral("The server stopped sending");
        break;
    case C::ConnectionLost:
        cause = QStringLiteral("Connection lost");
        break;
    }
    return QStringLiteral("%1 at %2").arg(cause, byteSize(broken.at));
}

QString waitText(std::chrono::milliseconds delay)
{
    const qint64 seconds = std::max<qint64>(1, (delay.count() + 999) / 1000);
    return QStringLiteral("%1 s").arg(seconds);
}

} // namespace

QString transferFailure(const TransferFailure& failure, const QUrl& url)
{
    using C = TransferFailure::Code;
    const QString host = hostOf(url);
    switch (failure.code) {
    case C::TooManyRedirects:
        return QStringLiteral("The server %1 redirected too many times.").arg(host);
    case C::InsecureRedirect:
        return QStringLiteral("The server %1 redirected to a less secure address, which was refused.").arg(host);
    case C::HostNotFound:
        return QStringLiteral("The server %1 could not be found.").arg(host);
    case C::ConnectionRefused:
        return QStringLiteral("The server %1 refused the connection.").arg(host);
    case C::ConnectionClosed:
    case C::ClosedMidBody:
    case C::ConnectionReset:
    case C::ConnectionBroken:
        return QStringLiteral("The connection to %1 was lost before the transfer was complete.").arg(host);
    case C::TimedOut:
        return QStringLiteral("The server %1 stopped responding; the transfer timed out.").arg(host);
    case C::Tls:
        return QStringLiteral("A secure connection to %1 could not be made: %2").arg(host, certificateFault(failure));
    case C::TlsOutdated:
        return QStringLiteral("A secure connection to %1 could not be made: the server only offers TLS 1.0 or 1.1, "
                              "which is no longer safe.")
            .arg(host);
    case C::ProxyNotFound:
    case C::ProxyUnreachable:
    case C::ProxyRefusedTunnel:
    case C::ProxyClosed:
    case C::ProxyLogin:
        return QStringLiteral("The proxy server failed: %1.").arg(proxyFault(failure));
    case C::ServerLogin:
        return failure.siteCredentialsSent
                   ? QStringLiteral("The server %1 did not accept the user name and password it was given.")
                         .arg(failure.host)
                   : QStringLiteral("The server %1 asks for a user name and password.").arg(failure.host);
    case C::None:
    case C::Cancelled:
    case C::NotWebAddress:
    case C::RedirectNotWeb:
    case C::UnreadableAnswer:
    case C::LibraryMissing:
    case C::SetupFailed:
    case C::Other:
        break;
    }
    const QString detail = otherFault(failure);
    if (detail.isEmpty())
        return QStringLiteral("The transfer from %1 failed.").arg(host);
    return QStringLiteral("The transfer from %1 failed: %2").arg(host, detail);
}

QString serverAnswered(int httpStatus, const QString& reasonPhrase, const QUrl& url)
{
    return QStringLiteral("The server %1 answered \"%2\".").arg(hostOf(url), answerOf(httpStatus, reasonPhrase));
}

QString notAFile(int httpStatus, const QString& reasonPhrase, const QUrl& url)
{
    return QStringLiteral("The server %1 answered \"%2\", which is not a whole file to save.")
        .arg(hostOf(url), answerOf(httpStatus, reasonPhrase));
}

QString navigationFailure(const NavigationFailure& failure, const QUrl& url)
{
    if (failure.status == 0)
        return transferFailure(failure.transfer, url);
    return failure.status >= 300 ? serverAnswered(failure.status, failure.reason, url)
                                 : notAFile(failure.status, failure.reason, url);
}

QString brokenAttempt(const BrokenAttempt& broken)
{
    return QStringLiteral("%1.").arg(whereBroken(broken));
}

QString retryingAfter(const BrokenAttempt& broken, std::chrono::milliseconds wait, int retry, int retries)
{
    return QStringLiteral("%1; trying again in %2 (attempt %3 of %4)")
        .arg(whereBroken(broken), waitText(wait))
        .arg(retry + 1)
        .arg(retries + 1);
}

QString gaveUp(const BrokenAttempt& broken, int retries)
{
    if (retries == 0)
        return brokenAttempt(broken);
    return QStringLiteral("%1; gave up after %2 attempts.").arg(whereBroken(broken)).arg(retries + 1);
}

QString tryingAgain(int retry, int retries)
{
    if (retry == 0)
        return QStringLiteral("Trying again…");
    return QStringLiteral("Trying again (attempt %1 of %2)…").arg(retry + 1).arg(retries + 1);
}

QString tryingMirror(HostChange why, int from, int mirror, int mirrors, const QString& host)
{
    const QString source = from == 0 ? QStringLiteral("The archive's host") : QStringLiteral("Mirror %1").arg(from);
    const QString next = QStringLiteral("mirror %1 of %2, %3…").arg(mirror).arg(mirrors).arg(host);
    switch (why) {
    case HostChange::NotAnswering:
        return QStringLiteral("%1 is not answering; trying %2").arg(source, next);
    case HostChange::WrongBytes:
        return QStringLiteral("The file from %1 is not the one the catalogue pins; fetching it again from %2")
            .arg(from == 0 ? QStringLiteral("the archive's host") : QStringLiteral("mirror %1").arg(from), next);
    }
    return next;
}

QString mirrorsNotRead(const QString& problem)
{
    return QStringLiteral("No mirror was tried: %1").arg(problem);
}

QString cameFrom(const QString& host)
{
    return QStringLiteral("Downloaded from %1.").arg(host);
}

QString paused(qint64 at)
{
    return QStringLiteral("Paused at %1.").arg(byteSize(at));
}

QString resuming()
{
    return QStringLiteral("Resuming…");
}

QString verifying()
{
    return QStringLiteral("Verifying…");
}

QString partTaken(const QString& partPath)
{
    return partNotCreated(partPath, QStringLiteral("a file of that name is already there"));
}

QString partLocked(const QString& partPath)
{
    return partNotCreated(partPath, QStringLiteral("another download is writing it"));
}

QString recordSetAside(const QString& recordPath, const QString& setAsidePath)
{
    const QString unread =
        QStringLiteral("\"%1\" is not a record of an unfinished download that can be read").arg(recordPath);
    if (setAsidePath.isEmpty())
        return unread + QStringLiteral(", and could not be renamed. It was left as it is.");
    return unread + QStringLiteral("; it was renamed to \"%1\".").arg(setAsidePath);
}

QString partNotCreated(const QString& partPath, const QString& error)
{
    return QStringLiteral("Could not create \"%1\": %2.").arg(partPath, error);
}

QString partNotWritten(const QString& partPath, const QString& error)
{
    return QStringLiteral("Could not write to \"%1\": %2.").arg(partPath, error);
}

QString partNotStartedOver(const QString& partPath, const QString& error)
{
    return QStringLiteral("Could not start \"%1\" over: %2.").arg(partPath, error);
}

QString partNotFinished(const QString& partPath, const QString& error)
{
    return QStringLiteral("Could not finish writing \"%1\": %2.").arg(partPath, error);
}

QString partReplaced(const QString& partPath)
{
    return QStringLiteral("\"%1\" was replaced by another file or a link while the download was written to it, so "
                          "it was not saved.")
        .arg(partPath);
}

QString checksumFailed(const QString& partPath)
{
    return QStringLiteral("Could not compute the SHA-256 of \"%1\".").arg(partPath);
}

QString notRenamed(const QString& partPath, const QString& targetPath, const QString& error)
{
    return QStringLiteral("Could not rename \"%1\" to \"%2\": %3. The whole download is kept as \"%1\".")
        .arg(partPath, targetPath, error);
}

QString nameTakenMeanwhile(const QString& targetPath)
{
    return QStringLiteral("\"%1\" was saved by someone else meanwhile.").arg(targetPath);
}

QString noSignatureKnown()
{
    return QStringLiteral("Not verified: no signature is known for files from this address.");
}

QString failedVerification()
{
    return QStringLiteral("The file did not pass verification.");
}

QString addressRefused(const QString& address)
{
    return QStringLiteral("The address \"%1\" cannot be opened. Only web addresses (http or https) can be "
                          "downloaded from.")
        .arg(address);
}

QString notOpened(const QUrl& url, const QString& why)
{
    return QStringLiteral("Could not open \"%1\".\n\n%2").arg(url.toDisplayString(), why);
}

QString notDownloaded(const QString& fileName, const QString& why)
{
    return QStringLiteral("Could not download \"%1\".\n\n%2").arg(fileName, why);
}

QString isAFolder(const QString& path)
{
    return QStringLiteral("\"%1\" is a folder. Choose a file name to save to.").arg(path);
}

QString alreadyDownloading(const QString& path)
{
    return QStringLiteral("\"%1\" is already being downloaded. Choose another name.").arg(path);
}

QString inTheWayOf(const QString& path, const QString& runningTarget)
{
    return QStringLiteral("\"%1\" cannot be used while \"%2\" is being downloaded. Choose another name.")
        .arg(path, runningTarget);
}

QString downloadedByAnotherProgram(const QString& path)
{
    return QStringLiteral("\"%1\" is being downloaded by another program. Choose another name.").arg(path);
}

QString notEnoughSpace(const QString& folder, const QString& fileName, qint64 needed, qint64 available)
{
    return QStringLiteral("There is not enough free space in %1 to save \"%2\": it needs %3, and %4 is free. Choose "
                          "another place, or make room first.")
        .arg(folder, fileName, byteSize(needed), byteSize(available));
}

QString resumeKept(qint64 received, qint64 total)
{
    if (total < 0)
        return QStringLiteral("Resume (%1 so far)").arg(byteSize(received));
    return QStringLiteral("Resume (%1 of %2)").arg(byteSize(received), byteSize(total));
}

QString notice(const Notice& notice)
{
    switch (notice.cause) {
    case Notice::Cause::AddressRefused:
        return addressRefused(notice.path);
    case Notice::Cause::NotOpened:
        return notOpened(notice.url, navigationFailure(notice.navigation, notice.url));
    case Notice::Cause::NotDownloaded:
        return notDownloaded(QFileInfo(notice.path).fileName(), notice.why);
    case Notice::Cause::IsAFolder:
        return isAFolder(notice.path);
    case Notice::Cause::AlreadyDownloading:
        return alreadyDownloading(notice.path);
    case Notice::Cause::InTheWayOf:
        return inTheWayOf(notice.path, notice.other);
    case Notice::Cause::HeldByAnotherProgram:
        return downloadedByAnotherProgram(notice.path);
    case Notice::Cause::NotEnoughSpace: {
        const QFileInfo file(notice.path);
        return notEnoughSpace(file.absolutePath(), file.fileName(), notice.needed, notice.available);
    }
    case Notice::Cause::RecordSetAside:
        return recordSetAside(notice.path, notice.other);
    }
    return QString();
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

QString downloadingTitle(const QString& fileName)
{
    return QStringLiteral("Downloading %1").arg(fileName);
}

QString failedTitle(const QString& fileName)
{
    return QStringLiteral("Download failed: %1").arg(fileName);
}

QString downloadedTitle(const QString& fileName)
{
    return QStringLiteral("Downloaded %1").arg(fileName);
}

QString proxySettingsTooSlow(std::chrono::milliseconds limit)
{
    return QStringLiteral("Fetched without a proxy: the desktop's proxy settings gave no answer within %1.")
        .arg(seconds(limit));
}

namespace {

// Why the opener did not open what it was given, as the end of a sentence;
// what is missing when it is not installed at all.
QString openerFailure(const OpenerOutcome& opener, const QString& missing)
{
    switch (opener.result) {
    case OpenerOutcome::Result::Opened:
        break;
    case OpenerOutcome::Result::NotInstalled:
        return QStringLiteral("nothing on this system opens %1 (xdg-open, from the xdg-utils package, would)")
            .arg(missing);
    case OpenerOutcome::Result::Failed:
        if (opener.said.isEmpty())
            return QStringLiteral("xdg-open gave up with status %1").arg(opener.exitStatus);
        return QStringLiteral("xdg-open gave up: \"%1\"").arg(opener.said);
    case OpenerOutcome::Result::NotRun:
        return QStringLiteral("xdg-open did not run: %1").arg(opener.said);
    }
    return QString();
}

} // namespace

QString folderNotShown(const QString& path, const OpenerOutcome& opener)
{
    const QFileInfo file(path);
    return QStringLiteral("The folder of \"%1\" could not be shown: no file manager answered, and %2.\n\nThe file "
                          "is in %3.")
        .arg(file.fileName(), openerFailure(opener, QStringLiteral("folders")), file.absolutePath());
}

QString fileNotOpened(const QString& path, const OpenerOutcome& opener)
{
    const QFileInfo file(path);
    return QStringLiteral("\"%1\" could not be opened: %2.\n\nThe file is %3.")
        .arg(file.fileName(), openerFailure(opener, QStringLiteral("files with their programs")),
             file.absoluteFilePath());
}

QString quitTitle()
{
    return QStringLiteral("Quit");
}

QString unfinishedOnQuit(int count)
{
    return plural(count, QStringLiteral("download is"), QStringLiteral("downloads are"))
           + QStringLiteral(" not finished.")
           + QStringLiteral("\n\nResume Later keeps what has arrived, to go on at the next start; Cancel Downloads "
                            "removes it.");
}

QString resumeLater()
{
    return QStringLiteral("&Resume Later");
}

QString cancelDownloads()
{
    return QStringLiteral("&Cancel Downloads");
}

QString dontQuit()
{
    return QStringLiteral("&Don't Quit");
}

QString unfinishedDownloadsTitle()
{
    return QStringLiteral("Unfinished Downloads");
}

QString unfinishedDownloadsHeading(int count)
{
    if (count == 1)
        return QStringLiteral("A download was not finished when the program last ended.");
    return QStringLiteral("%1 downloads were not finished when the program last ended.").arg(count);
}

QString unfinishedListName()
{
    return QStringLiteral("Unfinished downloads");
}

QString fileColumn()
{
    return QStringLiteral("File");
}

QString folderColumn()
{
    return QStringLiteral("Folder");
}

QString downloadedColumn()
{
    return QStringLiteral("Downloaded");
}

QString fromColumn()
{
    return QStringLiteral("From");
}

QString resumeAll()
{
    return QStringLiteral("&Resume All");
}

QString discardAll()
{
    return QStringLiteral("&Discard All");
}

QString notNow()
{
    return QStringLiteral("&Not Now");
}

QString promptTitle()
{
    return QStringLiteral("Download");
}

QString promptQuestion()
{
    return QStringLiteral("Do you want to save this file?");
}

QString nameField()
{
    return QStringLiteral("Name:");
}

QString typeField()
{
    return QStringLiteral("Type:");
}

QString sizeField()
{
    return QStringLiteral("Size:");
}

QString fromField()
{
    return QStringLiteral("From:");
}

QString saveFileButton()
{
    return QStringLiteral("Save File");
}

QString cancelButton()
{
    return QStringLiteral("Cancel");
}

QString fileFrom(const QString& fileName, const QString& host)
{
    return QStringLiteral("%1 from %2").arg(fileName, host);
}

QString savingTo(const QString& folder)
{
    return QStringLiteral("Saving to %1").arg(folder);
}

QString progressName()
{
    return QStringLiteral("Download progress");
}

QString statusName()
{
    return QStringLiteral("Download status");
}

QString receiptName()
{
    return QStringLiteral("Receipt");
}

QString retryButton()
{
    return QStringLiteral("Retry");
}

QString pauseButton()
{
    return QStringLiteral("Pause");
}

QString resumeButton()
{
    return QStringLiteral("Resume");
}

QString showInFolderButton()
{
    return QStringLiteral("Show in Folder");
}

QString openButton()
{
    return QStringLiteral("Open");
}

QString closeButton()
{
    return QStringLiteral("Close");
}

QString receipt(const QString& targetPath, qint64 size, const QString& sha256, const QString& checkedLine)
{
    return QStringLiteral("Saved to: %1\nSize: %2\nSHA-256: %3\n%4")
        .arg(targetPath, byteSizeExact(size), sha256, checkedLine);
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

QString gpgvHomeNotMade(const QString& folder, int error)
{
    if (error == ENOSPC)
        return notChecked(
            QStringLiteral("the disk is full, so no private folder for gpgv could be made in %1").arg(folder));
    return notChecked(QStringLiteral("no private folder for gpgv could be made in %1 (%2)")
                          .arg(folder, QString::fromStdString(std::generic_category().message(error))));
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

namespace {

// A failure quoted mid-sentence, inside the receipt's parentheses: the same
// words as the sentence, without its capital and its full stop.
QString asClause(QString sentence)
{
    if (sentence.endsWith(u'.'))
        sentence.chop(1);
    if (!sentence.isEmpty())
        sentence[0] = sentence.at(0).toLower();
    return sentence;
}

} // namespace

QString signatureNotFetched(const TransferFailure& failure, const QUrl& url)
{
    return asClause(transferFailure(failure, url));
}

QString signatureRefused(int httpStatus, const QString& reasonPhrase, const QUrl& url)
{
    return asClause(serverAnswered(httpStatus, reasonPhrase, url));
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

QString fileOnDisk(const QString& path, qint64 size, const QString& sha256)
{
    return QStringLiteral("File: %1\nSize: %2\nSHA-256: %3").arg(path, byteSizeExact(size), sha256);
}

QString pinnedAs(const QStringList& fileNames)
{
    return QStringLiteral("Pinned as: %1").arg(fileNames.join(QStringLiteral(" or ")));
}

QString fileNotPlain(const QString& path)
{
    return QStringLiteral("%1 is not a plain file.").arg(path);
}

QString fileNotRead(const QString& path, const QString& error)
{
    return QStringLiteral("%1 cannot be read: %2.").arg(path, error);
}

QString noSignatureFile(const QString& path)
{
    return QStringLiteral("there is no %1").arg(path);
}

QString noPinNames(const QString& name, const QString& pinsPath)
{
    return QStringLiteral("No pin in %1 names a file %2.").arg(pinsPath, name);
}

QString signInTitle()
{
    return QStringLiteral("Sign In");
}

QString signInPrompt(const SignInRequest& request)
{
    // The realm is the other side's own words, so it is quoted as such.
    const QString realm = request.realm.isEmpty() ? QString() : QStringLiteral(" (\u201c%1\u201d)").arg(request.realm);
    if (request.kind == SignInRequest::Kind::Proxy)
        return QStringLiteral("The proxy %1%2 asks for a user name and password.").arg(request.proxy, realm);
    return QStringLiteral("The site %1%2 asks for a user name and password.")
        .arg(request.site.toDisplayString(QUrl::RemovePath), realm);
}

QString signInWarning(const SignInRequest& request)
{
    QStringList words;
    if (request.refused)
        words.append(QStringLiteral("The user name or password given was not accepted."));
    if (request.clearText)
        words.append(QStringLiteral("This site takes the password only unencrypted: anyone on the network between "
                                    "here and the site could read it. Sign in only if you accept that."));
    return words.join(u' ');
}

} // namespace downloadText
