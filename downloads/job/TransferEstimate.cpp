// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/TransferEstimate.h"

#include <cmath>

// Samples must come in time order. One older than the newest is dropped, and one at the same
// moment only replaces its byte count, so two samples never lie zero apart.
void TransferEstimate::addSample(qint64 elapsedMs, qint64 bytesDone)
{
    if (!m_samples.empty() && elapsedMs < m_samples.back().elapsedMs)
        return;
    if (!m_samples.empty() && elapsedMs == m_samples.back().elapsedMs) {
        m_samples.back().bytesDone = bytesDone;
        return;
    }
    // With samples at 0, 3000 and 6000 ms, one at 8000 drops the first: the second is already 5000
    // ms old.
    m_samples.push_back(Sample{elapsedMs, bytesDone});
    // Keep one sample at or before the window's start, so the window is always spanned.
    while (m_samples.size() > 2 && m_samples[1].elapsedMs <= elapsedMs - kWindowMs)
        m_samples.pop_front();
}

std::optional<double> TransferEstimate::bytesPerSecond() const
{
    if (m_samples.size() < 2)
        return std::nullopt;
    const Sample& first = m_samples.front();
    const Sample& last = m_samples.back();
    const qint64 span = last.elapsedMs - first.elapsedMs;
    if (span <= 0)
        return std::nullopt;
    return static_cast<double>(last.bytesDone - first.bytesDone) * 1000.0 / static_cast<double>(span);
}

std::optional<qint64> TransferEstimate::secondsLeft(qint64 bytesTotal) const
{
    const std::optional<double> rate = bytesPerSecond();
    if (bytesTotal < 0 || !rate || *rate <= 0.0 || m_samples.empty())
        return std::nullopt;
    // More bytes than the total count as none left.
    const qint64 remaining = std::max<qint64>(0, bytesTotal - m_samples.back().bytesDone);
    // Rounded up: 1500 bytes at 1000 a second give 2.
    return static_cast<qint64>(std::ceil(static_cast<double>(remaining) / *rate));
}
