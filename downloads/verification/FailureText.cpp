// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/verification/FailureText.h"

#include "downloads/job/DownloadText.h"
#include "downloads/verification/ReleaseCheck.h"

namespace downloadText {

namespace {

// A verifier's refusal: the catalogue's verdict in its own words, anything
// else as a refusal that gave no reason.
QString refusal(const QVariant& code)
{
    const QString words =
        code.metaType() == QMetaType::fromType<ReleaseVerdict>() ? code.value<ReleaseVerdict>().failure() : QString();
    // An accepted verdict has an empty failure(), so it ends in the same general sentence as a
    // code of another type or an unset one. The reader is thus never shown an empty refusal.
    return words.isEmpty() ? failedVerification() : words;
}

QString withoutMirrors(const DownloadFailure& failure)
{
    using K = DownloadFailure::Kind;
    switch (failure.kind) {
    // None leaves the switch for the empty text at the end, which downloadFailure() takes as
    // nothing to tell. There is no default label, so a compiler that checks switches over enums
    // can point out a new kind left without its words.
    case K::None:
        break;
    case K::PartTaken:
        return partTaken(failure.path);
    case K::PartLocked:
        return partLocked(failure.path);
    case K::PartNotCreated:
        return partNotCreated(failure.path, failure.error);
    case K::PartNotWritten:
        return partNotWritten(failure.path, failure.error);
    case K::PartNotStartedOver:
        return partNotStartedOver(failure.path, failure.error);
    case K::PartNotFinished:
        return partNotFinished(failure.path, failure.error);
    case K::PartReplaced:
        return partReplaced(failure.path);
    case K::ChecksumFailed:
        return checksumFailed(failure.path);
    case K::NotRenamed:
        return notRenamed(failure.path, failure.target, failure.error);
    case K::NoFile:
        return navigationFailure(failure.answer, failure.url);
    case K::AttemptBroke:
        return brokenAttempt(failure.broken);
    case K::GaveUp:
        return gaveUp(failure.broken, failure.retries);
    case K::Refused:
        return refusal(failure.refusal);
    }
    return QString();
}

} // namespace

QString downloadFailure(const DownloadFailure& failure)
{
    const QString words = withoutMirrors(failure);
    // A mirrors problem is only ever added to a failure. With kind None it is dropped, since the
    // download did not fail because of it; with both present the result is two sentences joined by
    // one space.
    if (failure.mirrorsProblem.isEmpty() || words.isEmpty())
        return words;
    return words + u' ' + mirrorsNotRead(failure.mirrorsProblem);
}

} // namespace downloadText
