// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/verification/VerificationText.h"

#include "downloads/job/DownloadText.h"
#include "downloads/job/TextParts.h"
#include "downloads/verification/ReleaseCheck.h"

#include <QDateTime>
#include <QFileInfo>

#include <cerrno>
#include <system_error>

namespace downloadText {

using parts::hostOf;
using parts::seconds;

// Turns the codes and details that the checks keep into text for the user; nothing is stored, so
// calls may come in any order. Most outcomes of a signature check are short clauses that
// notChecked() or notVerified() wraps with a shared opening and a full stop: the first when no
// verdict could be reached, the second when there was one and it was not good. Reasons for a
// missing signature stay bare clauses, which checksumOnly() puts in parentheses. Refusals are
// built up by joining: signatureRefused() puts the file's name in front, and nothingSaved() adds
// the last sentence.
QString checkFileNotWritten(const QString& path, int error)
{
    // A full disk gets its own sentence, with no system error text, because it is the one cause
    // spelled out here; any other errno falls through to its generic message.
    if (error == ENOSPC)
        return QStringLiteral("The signature could not be checked: the disk is full, so %1 could not be written.")
            .arg(path);
    // Both values go in through one arg() call, which fills the markers in a single pass, so a
    // path that itself holds "%2" is not filled in again.
    return QStringLiteral("The signature could not be checked: %1 could not be written (%2).")
        .arg(path, QString::fromStdString(std::generic_category().message(error)));
}

// A clause with no capital and no full stop, since checksumOnly() sets it in the middle of its
// sentence.
QString signatureTooSlow(const QUrl& url, std::chrono::milliseconds limit)
{
    return QStringLiteral("the server %1 took longer than %2 to send it").arg(hostOf(url), seconds(limit));
}

namespace {

// Adds the opening and the full stop, so `why` must be a clause without either: gpgvCrashed()
// becomes "The signature could not be checked: gpgv stopped unexpectedly."
QString notChecked(const QString& why)
{
    return QStringLiteral("The signature could not be checked: %1.").arg(why);
}

// Same contract as notChecked(). The opening names the signature, which is why several callers can
// begin their clause with "it".
QString notVerified(const QString& why)
{
    return QStringLiteral("The signature did not verify: %1.").arg(why);
}

QString utcMinute(const QDateTime& time)
{
    // Converted to UTC first, because the quoted 'UTC' in the format is literal text and would be
    // printed after a local time just the same. Seconds are dropped: 12:30:59 reads 12:30.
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
    // A slash marks a configured path, anything else a name looked up on PATH. "/opt/bin/gpgv" is
    // reported as gpgv not found "at /opt/bin/gpgv", plain "gpgv" as not found "on PATH".
    const bool path = program.contains(u'/');
    // There is no space before %2 because both endings bring their own.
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
    // Same split as in checkFileNotWritten(): a full disk is said in plain words, other errors by
    // their errno text. Both are clauses, as notChecked() supplies the full stop.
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
    // Divided by 1000.0, not 1000, so that part seconds survive: 1500 reads "1.5 seconds", 30000
    // reads "30 seconds".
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

// Takes the key ID from gpgv's own report; signatureKeyNotPinned() has nearly the same words but
// takes a fingerprint.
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
    // Zero has its own wording. Any other count is said to be "instead of one", so the text makes
    // sense only for two or more.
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

// Both times go through utcMinute(), so they are in the same zone and can be compared as printed.
QString signatureAfterKeyExpiry(const QDateTime& signedAt, const QDateTime& keyExpiredAt)
{
    return notVerified(QStringLiteral("it was made on %1, after its key had expired on %2")
                           .arg(utcMinute(signedAt), utcMinute(keyExpiredAt)));
}

// Worded as a failed verification, not as a check that could not be made, unlike gpgvCrashed() and
// gpgvTimedOut().
QString gpgvFailed(int exitStatus)
{
    return notVerified(QStringLiteral("gpgv ended with status %1").arg(exitStatus));
}

// This receipt and the next two write out "Not verified:" themselves: notVerified() would claim
// that a signature had been looked at and failed.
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
    // Takes off one full stop at most, so "The server sent nothing." becomes "the server sent
    // nothing".
    if (sentence.endsWith(u'.'))
        sentence.chop(1);
    // Tested after the chop, since a sentence of just "." is empty by now and has no first
    // character to change.
    if (!sentence.isEmpty())
        sentence[0] = sentence.at(0).toLower();
    return sentence;
}

} // namespace

QString signatureNotFetched(const TransferFailure& failure, const QUrl& url)
{
    return asClause(transferFailure(failure, url));
}

// Shares its name with the two-argument signatureRefused() further down; the arguments pick the
// overload. This one gives a clause about the server's answer, the other a whole refusal for a
// named file.
QString signatureRefused(int httpStatus, const QString& reasonPhrase, const QUrl& url)
{
    return asClause(serverAnswered(httpStatus, reasonPhrase, url));
}

QString signatureMissing(const SignatureAbsence& why)
{
    using C = SignatureAbsence::Cause;
    // Each cause reads only the fields that belong to it, and url is not used for NoFile. There is
    // no default label, so a compiler that checks enum switches can point out a cause added later.
    switch (why.cause) {
    case C::Refused:
        return signatureRefused(why.status, why.reasonPhrase, why.url);
    case C::NotFetched:
        return signatureNotFetched(why.transfer, why.url);
    case C::TooSlow:
        return signatureTooSlow(why.url, why.limit);
    case C::NoFile:
        return noSignatureFile(why.path);
    }
    // Reached only if `cause` holds a value other than the four above; the clause is then empty.
    return QString();
}

QString pinsUnreadable(const QString& name, const QString& problem)
{
    // `problem` ends the text as it stands, so it has to bring its own full stop.
    return QStringLiteral("%1 could not be checked against the catalogue's pins: %2").arg(name, problem);
}

QString sizeMismatch(const QString& name, qint64 expectedSize, const QString& expectedSha256, qint64 receivedSize,
                     const QString& receivedSha256)
{
    // The arguments follow the order of the markers, expected size and hash before received ones;
    // swapping two calls would still compile and would mislead the user.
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
    // Gives no sizes, unlike sizeMismatch(): here the hash alone tells the two files apart.
    return QStringLiteral("%1 is not the file the catalogue pins: SHA-256 %2 was expected, %3 was received.")
        .arg(name, expectedSha256, receivedSha256);
}

QString signatureRefused(const QString& name, const QString& why)
{
    // `why` keeps its capital and full stop, so a sentence from notVerified() can follow the colon
    // unchanged.
    return QStringLiteral("%1: %2").arg(name, why);
}

QString nothingSaved(const QString& refusal)
{
    // The added text starts with a space and a new sentence, so `refusal` must already end in a
    // full stop.
    return refusal + QStringLiteral(" Nothing was saved.");
}

QString fileOnDisk(const QString& path, qint64 size, const QString& sha256)
{
    return QStringLiteral("File: %1\nSize: %2\nSHA-256: %3").arg(path, byteSizeExact(size), sha256);
}

QString pinnedAs(const QStringList& fileNames)
{
    // One name stands alone, two read "a or b"; an empty list would leave nothing after the colon.
    return QStringLiteral("Pinned as: %1").arg(fileNames.join(QStringLiteral(" or ")));
}

QString fileNotPlain(const QString& path)
{
    return QStringLiteral("%1 is not a plain file.").arg(path);
}

QString fileNotRead(const QString& path, const QString& error)
{
    // The full stop is added here, so `error` should come without one.
    return QStringLiteral("%1 cannot be read: %2.").arg(path, error);
}

QString noSignatureFile(const QString& path)
{
    // Left as a clause without a full stop; signatureMissing() returns it for the NoFile cause.
    return QStringLiteral("there is no %1").arg(path);
}

QString noPinNames(const QString& name, const QString& pinsPath)
{
    // The markers are filled in the opposite order to the parameters: the pins file first, then
    // the name.
    return QStringLiteral("No pin in %1 names a file %2.").arg(pinsPath, name);
}

} // namespace downloadText
