// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// The 1 GiB body the loopback download benchmarks serve: made once a run,
// and shared, so that two of them in one run do not hold two copies.
inline const QByteArray& gibibyteBody()
{
    static const QByteArray bytes = [] {
        constexpr qint64 kSize = qint64(1) << 30;
        QByteArray made(kSize, Qt::Uninitialized);
        for (qint64 i = 0; i < kSize; ++i)
            made[i] = char((i * 31 + i / 251) % 256);
        return made;
    }();
    return bytes;
}
