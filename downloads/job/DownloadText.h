// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/job/SignIn.h"
#include "downloads/transport/TransferFailure.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

// Every sentence the download engine shows, written once: the engine's parts
// report what happened as codes with their details (TransferFailure,
// BrokenAttempt, the verdicts of the release check) and these functions turn
// them into words. Kept apart from the dialogs so a plain test reads them.
namespace downloadText {

// Every size the program shows: as the desktops count, in powers of 1000
// with one decimal ("3.0 MB"), the number in the locale's digits and decimal
// sign; below 1000, whole bytes.
QString byteSize(qint64 bytes, const QLocale& locale = QLocale());
// byteSize with the exact count after a rounded figure: "3.0 MB (3,000,000 bytes)".
QString byteSizeExact(qint64 bytes, const QLocale& locale = QLocale());
// "Unknown size" when the server did not say (size < 0).
QString size(qint64 bytes);
// "12.5 MB of 40.0 MB", or "... of unknown size".
QString progress(qint64 done, qint64 total);
QString rate(std::optional<double> bytesPerSecond);
QString timeLeft(std::optional<qint64> seconds);
// A readable name for the media type, falling back to the file name's
// extension when the server sent none or only the generic binary type.
QString type(const QString& contentType, const QString& fileName);

// Why a transfer failed, in words; url is the address asked for, whose
// server the sentence names.
QString transferFailure(const TransferFailure& failure, const QUrl& url);
// An answer of 300 or more that is not followed: "The server files.example
// answered "404 Not Found"."
QString serverAnswered(int httpStatus, const QString& reasonPhrase, const QUrl& url);

// An answer in the 2xx range that is not a whole file (a 204, a 206 nobody
// asked for, ...).
QString notAFile(int httpStatus, const QString& reasonPhrase, const QUrl& url);

// Why a navigation came to neither a page nor a download: its transfer
// failed (status 0), or the server answered with something that is not a
// whole file.
struct NavigationFailure
{
    TransferFailure transfer;
    int status = 0;
    QString reason;
    friend bool operator==(const NavigationFailure&, const NavigationFailure&) = default;
};
// The words of transferFailure(), serverAnswered() or notAFile(); url is the
// address navigated.
QString navigationFailure(const NavigationFailure& failure, const QUrl& url);

// Why one attempt at a download broke off, to be tried again or given up.
struct BrokenAttempt
{
    enum class Cause {
        ServerAnswered, // status, reason: an answer worth trying again (5xx, 408, 429)
        WebPage,        // mediaType: a page came instead of the file
        OtherSize,      // size: a file of another size than the one announced (expected)
        ShortBody,      // the connection ended after `at` of expected bytes
        TooLong,        // the answer ran past the end of a file of `expected` bytes
        StoppedSending, // the server went silent
        ConnectionLost,
    };
    Cause cause = Cause::ConnectionLost;
    int status = 0;
    QString reason;
    QString mediaType;
    qint64 size = -1;
    qint64 expected = -1;
    qint64 at = 0; // bytes of the file saved when it broke
};
// "Connection lost at 1.2 MB."
QString brokenAttempt(const BrokenAttempt& broken);
// "...; trying again in 2 s (attempt 2 of 4)", while the wait before retry
// number `retry` (from 1) of the `retries` allowed runs. Attempts are counted
// as the user sees them, the first one included, here and in gaveUp(), so
// that the last retry and "gave up after" name the same number.
QString retryingAfter(const BrokenAttempt& broken, std::chrono::milliseconds wait, int retry, int retries);
// Every automatic retry broke too; retries is how many were allowed.
QString gaveUp(const BrokenAttempt& broken, int retries);
// Retry number `retry` of `retries` is being sent; 0 is the user's own.
QString tryingAgain(int retry, int retries);
// Why a download moves on to the next of its mirrors.
enum class HostChange {
    NotAnswering, // the host failed in a way its retries did not mend
    WrongBytes,   // the file it sent is not the one pinned
};
// "The archive's host is not answering; trying mirror 1 of 2,
// ftpmirror.gnu.org…": `from` is 0 for the address chosen, n for the n-th
// mirror; `mirror` of `mirrors` is the one now asked, at `host`.
QString tryingMirror(HostChange why, int from, int mirror, int mirrors, const QString& host);
// Ends the words of a download whose mirrors file was refused (`problem`
// says why), so none was tried.
QString mirrorsNotRead(const QString& problem);
// Ends the receipt of a file that could have come from a mirror: the host it came from.
QString cameFrom(const QString& host);
// The user paused the download with `at` bytes of the file saved; then resumed it.
QString paused(qint64 at);
QString resuming();
QString verifying();
// The .part beside the target could not be made, written, started over or
// finished; error is the system's word for why.
QString partTaken(const QString& partPath);
QString partLocked(const QString& partPath);
// A file among the records of unfinished downloads that is not one; it was
// renamed to setAsidePath, or could not be when that is empty.
QString recordSetAside(const QString& recordPath, const QString& setAsidePath);
QString partNotCreated(const QString& partPath, const QString& error);
QString partNotWritten(const QString& partPath, const QString& error);
QString partNotStartedOver(const QString& partPath, const QString& error);
QString partNotFinished(const QString& partPath, const QString& error);
QString partReplaced(const QString& partPath);
QString checksumFailed(const QString& partPath);
// The whole file, kept under the .part's name, could not be given the target's.
QString notRenamed(const QString& partPath, const QString& targetPath, const QString& error);
// A file nobody agreed to replace took the target's name while the download ran.
QString nameTakenMeanwhile(const QString& targetPath);
// The receipt of a download no verifier was made for.
QString noSignatureKnown();
// A verifier refused the file without saying why.
QString failedVerification();

// The download control's notices.
QString addressRefused(const QString& address);
QString notOpened(const QUrl& url, const QString& why);
QString notDownloaded(const QString& fileName, const QString& why);
QString isAFolder(const QString& path);
QString alreadyDownloading(const QString& path);
QString inTheWayOf(const QString& path, const QString& runningTarget);
QString downloadedByAnotherProgram(const QString& path);
QString notEnoughSpace(const QString& folder, const QString& fileName, qint64 needed, qint64 available);
// The download prompt's choice for a file whose download an earlier run
// kept: "Resume (412.0 MB of 1.2 GB)".
QString resumeKept(qint64 received, qint64 total);

// What the download manager tells the user about an address, a name chosen
// for a download or a download that ended badly: a code with its details,
// worded by notice().
struct Notice
{
    enum class Cause {
        AddressRefused,       // path: the address as given
        NotOpened,            // url, navigation
        NotDownloaded,        // path: the download's target; why
        IsAFolder,            // path
        AlreadyDownloading,   // path
        InTheWayOf,           // path, other: the running download's target
        HeldByAnotherProgram, // path: its .part is locked by another download
        NotEnoughSpace,       // path; needed and available bytes in its folder
        RecordSetAside,       // path: a kept download's record that could not be read; other: its new name, if any
    };
    Cause cause = Cause::NotDownloaded;
    QString path;
    QString other;
    QUrl url;
    QString why;
    NavigationFailure navigation;
    qint64 needed = -1;
    qint64 available = -1;
    friend bool operator==(const Notice&, const Notice&) = default;
};
QString notice(const Notice& notice);

// A file the signature check hands to gpgv could not be written; error is
// the errno of the write, flush or close that failed.
QString checkFileNotWritten(const QString& path, int error);

// Why a signature counts as not fetched when it did not arrive within the
// time a signature is given, as the inside of the receipt's "Signature not
// found (...)".
QString signatureTooSlow(const QUrl& url, std::chrono::milliseconds limit);

// The progress window's title while the download runs, once it failed for
// good, and once it is complete; the last two are also the summaries of the
// desktop's notice of a download that ended out of the user's sight.
QString downloadingTitle(const QString& fileName);
QString failedTitle(const QString& fileName);
QString downloadedTitle(const QString& fileName);

// Ends the receipt of a download that went without a proxy because the
// desktop's proxy settings had not answered within `limit`.
QString proxySettingsTooSlow(std::chrono::milliseconds limit);

// What the desktop's opener (xdg-open) came to when asked to open a file
// or a folder with the desktop's default program for it.
struct OpenerOutcome
{
    enum class Result {
        Opened,
        NotInstalled, // no opener on this system
        Failed,       // it ran and gave up: exitStatus, said
        NotRun,       // it is there but could not be started, or crashed: said
    };
    Result result = Result::Opened;
    int exitStatus = 0;
    QString said; // its last line on standard error, or why it did not run
};

// "Show in Folder" found no file manager, and the opener did not open the
// folder of the saved file at path.
QString folderNotShown(const QString& path, const OpenerOutcome& opener);
// "Open" did not open the saved file at path.
QString fileNotOpened(const QString& path, const OpenerOutcome& opener);


// The question asked when the user quits with downloads not yet over, and
// its three answers.
QString quitTitle();
QString unfinishedOnQuit(int count);
QString resumeLater();
QString cancelDownloads();
QString dontQuit();

// The window that offers the downloads an earlier run kept: its title,
// heading, columns and answers.
QString unfinishedDownloadsTitle();
QString unfinishedDownloadsHeading(int count);
QString unfinishedListName();
QString fileColumn();
QString folderColumn();
QString downloadedColumn();
QString fromColumn();
QString resumeAll();
QString discardAll();
QString notNow();

// The prompt that asks whether to save a file: its title, question, the
// names of its fields and its answers.
QString promptTitle();
QString promptQuestion();
QString nameField();
QString typeField();
QString sizeField();
QString fromField();
QString saveFileButton();
QString cancelButton();

// The progress window: which file from where, the folder it goes to, the
// names screen readers give its parts, and its buttons.
QString fileFrom(const QString& fileName, const QString& host);
QString savingTo(const QString& folder);
QString progressName();
QString statusName();
QString receiptName();
QString retryButton();
QString pauseButton();
QString resumeButton();
QString showInFolderButton();
QString openButton();
QString closeButton();
// The receipt of a saved file: where, how large, its SHA-256, and the line
// saying how it was checked.
QString receipt(const QString& targetPath, qint64 size, const QString& sha256, const QString& checkedLine);

} // namespace downloadText

// The words of release verification: what the signature check and the check
// of a file against its pin found, each outcome in one sentence. The checks
// keep codes and details; these turn them into what the user reads.
class QDateTime;

namespace downloadText {

// A signature that verified: "Signed by NAME <address>, key FINGERPRINT".
QString signedBy(const QString& signer, const QString& fingerprint);

// Why a signature could not be checked before or while gpgv ran.
QString signatureTooLarge(qsizetype limit);
// `program` as configured: a bare name looked up on PATH, or a path.
QString gpgvNotFound(const QString& program);
QString keysFileUnreadable(const QString& path);
QString keysFileTooLarge(const QString& path, qint64 limit);
QString keysFileBlockUndecodable(const QString& path);
QString keysFileBlockUnended(const QString& path);
QString keysFileWithoutKeys(const QString& path);
QString gpgvHomeNotMade(const QString& folder, int error);
QString fileNotReadBack(const QString& path, const QString& detail);
QString gpgvPipeNotMade(const QString& detail);
QString gpgvCrashed();
QString gpgvNotStarted(const QString& detail);
QString gpgvTimedOut(int milliseconds);
QString gpgvEndedEarly();
// A check that was to read the file as it grew, asked for a verdict it never
// began.
QString signatureCheckNeverStarted();

// Why gpgv's word does not make the signature good.
QString signatureBad(const QString& signer);
QString signatureKeyRevoked(const QString& signer);
QString signatureExpired();
// The key gpgv names (a key ID) is not in the pinned keyring.
QString signatureKeyUnknown(const QString& keyId);
QString signatureUncheckable(const QString& keyId, const QString& reason);
QString signatureUnreadable();
// A file that holds no signature, or several.
QString signatureCount(int count);
QString signatureNotReportedValid();
// The signing key's primary fingerprint is not one of the pinned ones.
QString signatureKeyNotPinned(const QString& fingerprint);
QString signatureNotOfAFile(const QString& signatureClass);
QString signatureUndated();
QString signatureKeyExpiryUnknown();
QString signatureAfterKeyExpiry(const QDateTime& signedAt, const QDateTime& keyExpiredAt);
QString gpgvFailed(int exitStatus);

// Receipts of a file saved without a signature that verified.
QString notFromCatalogue();
QString notPinned(const QString& fileName);
QString noPinsFile(const QString& path);
// Its pin matched, and `whyNotFetched` (a clause: "the server ... answered
// ...") kept its .sig away.
QString checksumOnly(const QString& whyNotFetched);
// The words of transferFailure() and serverAnswered(), as the clause
// checksumOnly() takes.
QString signatureNotFetched(const TransferFailure& failure, const QUrl& url);
QString signatureRefused(int httpStatus, const QString& reasonPhrase, const QUrl& url);

// Why a file was refused: `name` is the file's name as the user knows it.
QString pinsUnreadable(const QString& name, const QString& problem);
QString sizeMismatch(const QString& name, qint64 expectedSize, const QString& expectedSha256, qint64 receivedSize,
                     const QString& receivedSha256);
QString sha256Mismatch(const QString& name, const QString& expectedSha256, const QString& receivedSha256);
// A signature that did not verify, or could not be checked, for that file.
QString signatureRefused(const QString& name, const QString& why);
// Every refusal ends saying so: the file was not kept.
QString nothingSaved(const QString& refusal);

// A release file already on disk, checked by --verify: what it is, whether
// it could be read, and which pin it is.
QString fileOnDisk(const QString& path, qint64 size, const QString& sha256);
QString pinnedAs(const QStringList& fileNames);
QString fileNotPlain(const QString& path);
QString fileNotRead(const QString& path, const QString& error);
// As the clause checksumOnly() takes: the signature beside it is missing.
QString noSignatureFile(const QString& path);
QString noPinNames(const QString& name, const QString& pinsPath);
// The sign-in dialog's title, what it says is asking, and what the user
// must know before answering (a refusal, a password sent in the clear);
// empty when nothing.
QString signInTitle();
QString signInPrompt(const SignInRequest& request);
QString signInWarning(const SignInRequest& request);

} // namespace downloadText
