// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/LiteralSearch.h"

namespace {

// Finds the entries whose heading, subheading or, if asked for, description contains the search
// text, with both sides lower-cased first. An empty search text matches any field that is not
// empty.
bool occursIn(const QString& needle, const QString& field)
{
    // Must come before the needle's test, or an entry with only empty fields would match an empty
    // search.
    if (field.isEmpty())
        return false;
    if (needle.isEmpty())
        return true;
    return field.indexOf(needle, 0, Qt::CaseSensitive) >= 0;
}

} // namespace

std::vector<int> literalSearch(std::span<const FileEntry> files, const QString& searchText, int descriptionsToo)
{
    const QString needle = searchText.toLower();
    std::vector<int> slots;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const FileEntry& entry = files[i];
        const bool inSubheading = occursIn(needle, entry.Subheading.toLower());
        const bool inDescription = descriptionsToo != 0 && occursIn(needle, entry.Description.toLower());
        const bool inHeading = occursIn(needle, entry.Heading.toLower());
        if (inSubheading || inDescription || inHeading)
            slots.push_back(static_cast<int>(i + 1));
    }
    return slots;
}
