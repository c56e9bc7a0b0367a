// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <deque>
#include <optional>

// The rate and time left of a transfer, from the bytes done at moments the
// caller gives. The rate covers the last few seconds only, so a stall shows at
// once instead of being averaged away.
class TransferEstimate final
{
public:
    static constexpr qint64 kWindowMs = 5000;

    void addSample(qint64 elapsedMs, qint64 bytesDone);
    std::optional<double> bytesPerSecond() const;
    // Unknown while the total or the rate is unknown, or the rate is zero.
    std::optional<qint64> secondsLeft(qint64 bytesTotal) const;

private:
    struct Sample
    {
        qint64 elapsedMs;
        qint64 bytesDone;
    };
    std::deque<Sample> m_samples;
};
