// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// How much of a kept .part a resume may build on. In the boot that wrote it,
// every byte written is in the page cache, so the whole file counts, even
// after a crash of the program. After a reboot or a power cut only what was
// put on the disk does; bytes past it may be stale or zeros, so the .part is
// cut back to it. A .part shorter than that, or longer than the whole file,
// is not the one that was written, and the download starts over.
struct PartTrust
{
    enum class Verdict {
        Resume,    // from length, the .part as it is
        CutBack,   // from length, once the .part is cut back to it
        StartOver, // nothing of the .part can be used
    };

    Verdict verdict = Verdict::StartOver;
    qint64 length = 0;

    bool operator==(const PartTrust&) const = default;

    // partSize: the .part on disk now; syncedLength: what was recorded as
    // on the disk; total: the whole file's size, -1 when not known;
    // sameBoot: the record's boot is the running one (false when either is
    // not known).
    static PartTrust of(qint64 partSize, qint64 syncedLength, qint64 total, bool sameBoot);
};
