// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/job/AttemptText.h"
#include "downloads/job/TransferText.h"

#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QVariant>

// Why a download came to no file: a code, and the facts its sentence is made
// of. The sentence is written above the job (downloadText::downloadFailure),
// where the verifier's refusal can be read too.
struct DownloadFailure
{
    enum class Kind {
        None,
        PartTaken,          // path: a file of the .part's name is already there
        PartLocked,         // path: another download holds the .part
        PartNotCreated,     // path, error
        PartNotWritten,     // path, error
        PartNotStartedOver, // path, error: it could not be cut back
        PartNotFinished,    // path, error: the last flush or sync
        PartReplaced,       // path: another file or a link took the .part's name
        ChecksumFailed,     // path
        NotRenamed,         // path: the whole file, kept; target; error
        NoFile,             // answer, url: the host sent no file, and no retry would mend it
        AttemptBroke,       // broken: the last attempt, once the user stopped trying
        GaveUp,             // broken, retries: every retry allowed broke too
        Refused,            // refusal: the verifier's code, none when it gave none
    };

    Kind kind = Kind::None;
    QString path;
    QString target;
    QString error; // the system's word for why
    downloadText::NavigationFailure answer;
    QUrl url; // the address asked, whose server the words name
    downloadText::BrokenAttempt broken;
    int retries = 0;
    QVariant refusal; // VerificationOutcome::refusal
    // Why no mirror was tried, when the mirrors file was refused; in the
    // words of whoever read it.
    QString mirrorsProblem;

    bool failed() const { return kind != Kind::None; }
};

Q_DECLARE_METATYPE(DownloadFailure)

// How one download ended.
struct DownloadResult
{
    enum class Status {
        Completed,
        Cancelled,
        Failed,
        Kept, // stopped for a later run, its .part left in place
    };

    Status status = Status::Failed;
    QString targetPath;
    qint64 bytesReceived = 0;
    // Why it failed; none unless it did, or it was cancelled after its
    // retries gave up.
    DownloadFailure failure;
    // Of a completed download:
    qint64 size = 0;
    QString sha256;      // lower-case hex
    QString receiptLine; // the verifier's word on it, or why it was not verified
    QUrl sourceUrl;      // where its bytes came from last, after redirects
};

Q_DECLARE_METATYPE(DownloadResult)
