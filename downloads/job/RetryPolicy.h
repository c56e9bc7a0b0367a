// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/transport/TransferFailure.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <chrono>
#include <optional>

// When a download that broke off is tried again, and after how long. A
// manager holds one for all its downloads (DownloadSettings::retry), so a
// test can make every wait short; a job asks it at every broken attempt and
// keeps only the count of retries so far. What happens once the retries have
// run out (the next mirror, or the user's Retry) is the job's.
struct RetryPolicy
{
    // The wait before each automatic retry; as many retries as waits.
    QList<std::chrono::milliseconds> delays{std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(4),
                                            std::chrono::seconds(8), std::chrono::seconds(16)};
    // A server's Retry-After is honoured up to this long.
    std::chrono::milliseconds retryAfterCap{std::chrono::seconds(60)};

    // The automatic retries after the first attempt.
    int retries() const { return int(delays.size()); }

    // A failure that a later attempt may not meet: the network, or the server,
    // may be back.
    static bool isRetryable(TransferFailure::Code code);
    // An answer that a later request may not get: the server's own trouble,
    // a request it timed out, or too many requests.
    static bool isRetryableStatus(int status);
    // A host that refuses or cannot be found is down: with a mirror standing
    // by, that one is asked at once instead of waiting the host out.
    static bool isHostDown(TransferFailure::Code code);
    // How long a Retry-After header asks to wait (seconds or an HTTP date); no
    // value when it says nothing usable.
    static std::optional<std::chrono::milliseconds> retryAfter(const QByteArray& value, const QDateTime& now);

    struct Broken
    {
        int retriesDone = 0;                                 // since the first attempt, or the user's last word
        std::optional<std::chrono::milliseconds> serverWait; // the answer's Retry-After, if any
        bool connectionLost = false;                         // the connection broke, rather than an answer came
        bool mirrorStandingBy = false;                       // a host not asked yet holds the file too
    };
    // The wait before the next automatic retry; nothing once they have run out.
    std::optional<std::chrono::milliseconds> nextWait(const Broken& broken) const;
};
