// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// One line of the Unfinished Downloads window, as whoever kept the download
// describes it.
struct UnfinishedDownload
{
    QString fileName;
    QString folder;
    qint64 received = 0;
    qint64 total = -1; // unknown when negative
    QString host;

    friend bool operator==(const UnfinishedDownload&, const UnfinishedDownload&) = default;
};

enum class UnfinishedAnswer {
    ResumeAll,
    DiscardAll,
    NotNow, // keep them for a later start
};
