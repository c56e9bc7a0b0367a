// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/manager/PartTrust.h"

PartTrust PartTrust::of(qint64 partSize, qint64 syncedLength, qint64 total, bool sameBoot)
{
    const PartTrust startOver{Verdict::StartOver, 0};
    if (partSize <= 0 || syncedLength < 0 || (total >= 0 && (partSize > total || syncedLength > total)))
        return startOver;
    // What reached the disk can only have been lost with the file system.
    if (partSize < syncedLength)
        return startOver;
    if (sameBoot || partSize == syncedLength)
        return {Verdict::Resume, partSize};
    if (syncedLength == 0)
        return startOver;
    return {Verdict::CutBack, syncedLength};
}
