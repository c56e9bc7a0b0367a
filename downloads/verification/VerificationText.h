// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/transport/TransferFailure.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>

class QDateTime;
struct SignatureAbsence;

// The words of release verification: what the signature check and the check
// of a file against its pin found, each outcome in one sentence. The checks
// keep codes and details; these turn them into what the user reads.
namespace downloadText {

// A file the signature check hands to gpgv could not be written; error is
// the errno of the write, flush or close that failed.
QString checkFileNotWritten(const QString& path, int error);

// Why a signature counts as not fetched when it did not arrive within the
// time a signature is given, as the inside of the receipt's "Signature not
// found (...)".
QString signatureTooSlow(const QUrl& url, std::chrono::milliseconds limit);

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
// Why the .sig is not at hand, as the clause checksumOnly() takes.
QString signatureMissing(const SignatureAbsence& why);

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

} // namespace downloadText
