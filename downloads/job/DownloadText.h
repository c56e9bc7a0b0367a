// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

// The words the download control shows. Kept apart from the dialogs so a plain
// test reads them.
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

// Why a transfer failed, in words. httpStatus is 0 when no HTTP answer came;
// detail is the network layer's own text, used where there is nothing better.
QString networkFailure(QNetworkReply::NetworkError error, int httpStatus, const QString& reasonPhrase, const QUrl& url,
                       const QString& detail);

// An answer in the 2xx range that is not a whole file (a 204, a 206 nobody
// asked for, ...).
QString notAFile(int httpStatus, const QString& reasonPhrase, const QUrl& url);

// A file the signature check hands to gpgv could not be written; error is
// the errno of the write, flush or close that failed.
QString checkFileNotWritten(const QString& path, int error);

// Why a signature counts as not fetched when it did not arrive within the
// time a signature is given, as the inside of the receipt's "Signature not
// found (...)".
QString signatureTooSlow(const QUrl& url, std::chrono::milliseconds limit);

// "Show in Folder" found neither a file manager nor a program to open the
// folder of the saved file at path.
QString folderNotShown(const QString& path);

} // namespace downloadText
