// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/job/AttemptText.h"
#include "downloads/transport/HttpTransfer.h"

#include <QByteArray>

#include <optional>

// When the rest of a file may be asked for, how, and whether an answer is
// that rest or at least the file first announced. Nothing here touches a
// transfer or the .part: the job hands in what the answer said and what it
// holds, and acts on the verdict.
namespace resumeRules {

// What names the version of the file that the bytes so far belong to; empty
// when nothing does.
struct Validators
{
    QByteArray etag; // strong, with its quotes
    QByteArray lastModified;

    bool isEmpty() const { return etag.isEmpty() && lastModified.isEmpty(); }
};

// The validators an answer's ETag and Last-Modified headers give.
Validators validatorsOf(const QByteArray& etagHeader, const QByteArray& lastModifiedHeader);

// Whether received of total bytes may be built on with a request for the
// rest: there is a rest, and something decides whether it belongs to them (a
// validator, or the pin where the bytes came from another host).
bool canResume(qint64 received, qint64 total, const Validators& validators, bool pinDecides);

struct ResumeRequest
{
    HttpHeaders headers;
    bool followsRedirects = false;
};
// The request for the bytes from `from` on. backAtChosenAddress: the address
// the first answer came from failed and the one the user chose is asked again.
ResumeRequest resumeRequest(qint64 from, const Validators& validators, bool backAtChosenAddress, bool pinDecides);

// "bytes 100-999/1000": whether it is exactly the rest from start of a file of total bytes.
bool isRestFrom(const QByteArray& contentRange, qint64 start, qint64 total);

// Whether a 206 names the version whose rest was asked for, by the answer's
// ETag and Last-Modified headers.
bool hasResumedValidator(const Validators& sent, const QByteArray& etagHeader, const QByteArray& lastModifiedHeader,
                         bool pinDecides);

// Why a whole file answered to a retry is not the one first announced (a
// page, or another size than announcedSize); nothing when it may be.
std::optional<downloadText::BrokenAttempt> otherKindThanFirst(const QByteArray& contentType,
                                                              const QByteArray& contentDisposition,
                                                              qint64 contentLength, qint64 announcedSize);

} // namespace resumeRules
