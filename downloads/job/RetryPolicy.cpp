// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/RetryPolicy.h"

#include <algorithm>

bool RetryPolicy::isRetryableStatus(int status)
{
    return status >= 500 || status == 408 || status == 429;
}

bool RetryPolicy::isRetryable(TransferFailure::Code code)
{
    // A library that could not be loaded stays so for the run.
    using C = TransferFailure::Code;
    switch (code) {
    case C::ConnectionClosed:
    case C::ClosedMidBody:
    case C::ConnectionReset:
    case C::ConnectionBroken:
    case C::TimedOut:
    case C::ConnectionRefused:
    case C::HostNotFound:
    case C::Other:
        return true;
    default:
        return false;
    }
}

bool RetryPolicy::isHostDown(TransferFailure::Code code)
{
    // A mirror is as good as the host once it is back, as the pin decides either way.
    return code == TransferFailure::Code::ConnectionRefused || code == TransferFailure::Code::HostNotFound;
}

std::optional<std::chrono::milliseconds> RetryPolicy::retryAfter(const QByteArray& value, const QDateTime& now)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool isNumber = false;
    const qint64 seconds = text.toLongLong(&isNumber);
    if (isNumber)
        return seconds < 0 ? std::nullopt
                           : std::optional(std::chrono::milliseconds(std::min<qint64>(seconds, 86'400) * 1000));
    // An HTTP date ("Wed, 21 Oct 2015 07:28:00 GMT") is an RFC 2822 one with
    // its zone spelt out.
    QString date = QString::fromLatin1(text);
    if (date.endsWith(QStringLiteral(" GMT")))
        date = date.chopped(4) + QStringLiteral(" +0000");
    const QDateTime when = QDateTime::fromString(date, Qt::RFC2822Date);
    if (!when.isValid())
        return std::nullopt;
    return std::chrono::milliseconds(std::max<qint64>(0, now.msecsTo(when)));
}

std::optional<std::chrono::milliseconds> RetryPolicy::nextWait(const Broken& broken) const
{
    if (broken.retriesDone < 0 || broken.retriesDone >= retries())
        return std::nullopt;
    // With a mirror standing by, a connection that broke is tried again at
    // once: a host that went down refuses it at once, and the mirror takes
    // over without the user waiting out a delay.
    if (broken.retriesDone == 0 && broken.mirrorStandingBy && broken.connectionLost)
        return std::chrono::milliseconds(0);
    return broken.serverWait ? std::min(*broken.serverWait, retryAfterCap) : delays.at(broken.retriesDone);
}
