// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/job/AttemptText.h"
#include "downloads/job/NoticeText.h"
#include "downloads/job/TransferText.h"
#include "downloads/job/WindowText.h"

#include <QLocale>
#include <QString>

#include <optional>

// Every sentence the download engine shows, written once: the engine's parts
// report what happened as codes with their details (TransferFailure,
// BrokenAttempt, the verdicts of the release check) and these functions turn
// them into words. Kept apart from the dialogs so a plain test reads them.
// This header holds the sizes every other part's words are made of, and
// brings in the words of the job's own parts, so that the code above the job
// finds any of them in one place; the release verification's words are the
// verification's own (downloads/verification/VerificationText.h), as the
// job is below it.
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

} // namespace downloadText
