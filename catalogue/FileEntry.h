// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// One entry of the archive's catalogue. The fields keep their declared order;
// in the catalogue file an entry's items come as heading, subheading, file
// name, description.
struct FileEntry
{
    QString Subheading;
    QString FileName; // appended to the address prefix to form the download address
    QString Description;
    QString Heading;

    friend bool operator==(const FileEntry&, const FileEntry&) = default;
};
