// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/AttemptText.h"

#include "downloads/job/DownloadText.h"
#include "downloads/job/TextParts.h"

#include <algorithm>

namespace downloadText {

using parts::seconds;

namespace {

// Returns a clause without a closing full stop, because brokenAttempt() ends it there while
// retryingAfter() and gaveUp() go on with a semicolon.
QString whereBroken(const BrokenAttempt& broken)
{
    using C = BrokenAttempt::Cause;
    QString cause;
    // There is no default branch: a new Cause needs its own case here, or the sentence would start
    // with an empty cause and read " at 1.2 MB".
    switch (broken.cause) {
    case C::ServerAnswered:
        cause = QStringLiteral("The server answered \"%1 %2\"").arg(broken.status).arg(broken.reason);
        break;
    case C::WebPage:
        cause = QStringLiteral("The server sent a web page (%1) instead of the file").arg(broken.mediaType);
        break;
    case C::OtherSize:
        // Both sizes are given as exact byte counts, since two different sizes could look the same
        // once shortened to a unit.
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
    // Both values go in with one call, which replaces the markers in a single pass. Chained calls
    // would here take a "%2" inside the server's reason for the place of the byte count.
    return QStringLiteral("%1 at %2").arg(cause, byteSize(broken.at));
}

QString waitText(std::chrono::milliseconds delay)
{
    // Rounds up to whole seconds and never shows less than 1: 1500 ms gives 2499 / 1000 = 2, 2000
    // ms stays 2, and 0 ms gives 0, which is raised to 1.
    const qint64 seconds = std::max<qint64>(1, (delay.count() + 999) / 1000);
    return QStringLiteral("%1 s").arg(seconds);
}

} // namespace

QString brokenAttempt(const BrokenAttempt& broken)
{
    return QStringLiteral("%1.").arg(whereBroken(broken));
}

QString retryingAfter(const BrokenAttempt& broken, std::chrono::milliseconds wait, int retry, int retries)
{
    // The first call fills %1 and %2, and each later one fills the lowest marker left. With 3
    // retries allowed, the last one reads "attempt 4 of 4".
    return QStringLiteral("%1; trying again in %2 (attempt %3 of %4)")
        .arg(whereBroken(broken), waitText(wait))
        .arg(retry + 1)
        .arg(retries + 1);
}

QString gaveUp(const BrokenAttempt& broken, int retries)
{
    // Without retries there was a single attempt, so there is no count worth giving and the plain
    // sentence is used.
    if (retries == 0)
        return brokenAttempt(broken);
    return QStringLiteral("%1; gave up after %2 attempts.").arg(whereBroken(broken)).arg(retries + 1);
}

QString tryingAgain(int retry, int retries)
{
    // A retry the user asked for has no place in the automatic count, so no numbers are shown.
    if (retry == 0)
        return QStringLiteral("Trying again…");
    return QStringLiteral("Trying again (attempt %1 of %2)…").arg(retry + 1).arg(retries + 1);
}

QString tryingMirror(HostChange why, int from, int mirror, int mirrors, const QString& host)
{
    // Capitalised because it opens the NotAnswering sentence; WrongBytes names the source in
    // mid-sentence and so builds its own lower-case form.
    const QString source = from == 0 ? QStringLiteral("The archive's host") : QStringLiteral("Mirror %1").arg(from);
    // Ends with the ellipsis that closes both sentences below, so neither adds punctuation after
    // it.
    const QString next = QStringLiteral("mirror %1 of %2, %3…").arg(mirror).arg(mirrors).arg(host);
    switch (why) {
    case HostChange::NotAnswering:
        return QStringLiteral("%1 is not answering; trying %2").arg(source, next);
    case HostChange::WrongBytes:
        return QStringLiteral("The file from %1 is not the one the catalogue pins; fetching it again from %2")
            .arg(from == 0 ? QStringLiteral("the archive's host") : QStringLiteral("mirror %1").arg(from), next);
    }
    // Reached only when why holds none of the listed values; the text then still names the mirror
    // being asked.
    return next;
}

QString mirrorsNotRead(const QString& problem)
{
    // Adds no full stop, so the sentence ends the way problem does.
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
    // The reason is worded to fit between the colon and the full stop that partNotCreated()
    // supplies.
    return partNotCreated(partPath, QStringLiteral("a file of that name is already there"));
}

QString partLocked(const QString& partPath)
{
    return partNotCreated(partPath, QStringLiteral("another download is writing it"));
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
    // The marker %1 stands twice and one argument fills both places, so the .part's path is named
    // at the start and again as where the data remains.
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
QString proxySettingsTooSlow(std::chrono::milliseconds limit)
{
    // This is the seconds() helper brought in from parts at the top; the variable of that name in
    // waitText() is local to it.
    return QStringLiteral("Fetched without a proxy: the desktop's proxy settings gave no answer within %1.")
        .arg(seconds(limit));
}

} // namespace downloadText
