#pragma once

#include "catalogue/FileEntry.h"
#include "catalogue/GramIndex.h"

#include <QString>

#include <span>
#include <string>
#include <vector>

// The searched texts of the whole catalogue, lower-cased once when it is
// loaded. The catalogue never changes afterwards, so each keystroke's search is
// a single pass over one buffer instead of lower-casing every field again.
//
// The buffers hold, per entry, its lower-cased heading, subheading and (in the
// second buffer) description as UTF-8, each followed by a NUL. A valid UTF-8
// needle only matches at character boundaries, and one without a NUL only
// inside a single field, never across two. Each buffer has an index of its
// short byte runs, so a search looks only at the entries that can hold the
// needle.
class SearchIndex final
{
public:
    // `entries` are the catalogue's entries in order; entry i lives in slot i + 1.
    void build(std::span<const FileEntry> entries);

    // Writes the slot of every entry that contains `loweredNeedle` into
    // out[1], out[2], … in catalogue order and returns how many there are.
    // The heading and subheading are searched always, the description when
    // `descriptions` is set. An empty field never contains anything; an empty
    // needle is contained in every non-empty field.
    qsizetype find(const QString& loweredNeedle, bool descriptions, qint16* out) const;

private:
    struct Layout
    {
        std::string text;
        std::vector<std::size_t> starts; // entry i occupies [starts[i], starts[i + 1])
        GramIndex grams;
    };

    // Byte lengths of an entry's lower-cased fields.
    struct FieldLengths
    {
        std::size_t heading = 0;
        std::size_t subheading = 0;
        std::size_t description = 0;
    };

    qsizetype findEmpty(bool descriptions, qint16* out) const;
    qsizetype findInFields(const QString& needle, bool descriptions, qint16* out) const;

    Layout m_titles; // heading and subheading of each entry
    Layout m_all;    // heading, subheading and description of each entry
    std::vector<FieldLengths> m_fieldLengths;
};
