// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <chrono>

// The words of one download's course: an attempt that broke off and the
// retries after it, a change of mirror, a pause, and its .part.
namespace downloadText {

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

// Ends the receipt of a download that went without a proxy because the
// desktop's proxy settings had not answered within `limit`.
QString proxySettingsTooSlow(std::chrono::milliseconds limit);

} // namespace downloadText
