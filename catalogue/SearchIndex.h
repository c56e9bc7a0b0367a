#pragma once

#include "catalogue/FileEntry.h"

#include <QString>

#include <span>
#include <vector>

// The searched texts of the whole catalogue, lower-cased once when it is
// loaded. The catalogue never changes afterwards, so each keystroke's search is
// a single pass over one buffer instead of lower-casing every field again.
//
// The buffers hold, per entry, its lower-cased heading, subheading and (in the
// second buffer) description, each followed by a NUL. A needle without a NUL
// can therefore only be found inside one field, never across two.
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
        QString text;
        std::vector<qsizetype> starts; // entry i occupies [starts[i], starts[i + 1])
    };

    qsizetype findEmpty(bool descriptions, qint16* out) const;
    qsizetype findInFields(QStringView needle, bool descriptions, qint16* out) const;

    Layout m_titles; // heading and subheading of each entry
    Layout m_all;    // heading, subheading and description of each entry
    // Lower-casing may change a text's length, so the lengths are those of the
    // lower-cased fields.
    struct FieldLengths
    {
        qsizetype heading = 0;
        qsizetype subheading = 0;
        qsizetype description = 0;
    };
    std::vector<FieldLengths> m_fieldLengths;
};
