// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/EntryTexts.h"

#include <QString>

#include <string>
#include <vector>

// The searched texts of the whole catalogue, lower-cased once (at the first
// search) and kept in the file's encoding. The catalogue never changes
// afterwards, so each keystroke's search is a pass over two buffers instead of
// lower-casing every field again.
//
// One buffer holds each entry's lower-cased heading and subheading, the other
// its description, each text followed by a NUL. A needle in the same encoding
// matches only at character boundaries (every Windows-1252 byte is one, and a
// valid UTF-8 needle matches nowhere else), and one without a NUL only inside
// a single text, never across two.
class SearchText final
{
public:
    void build(const EntryTexts& texts);

    // Writes the slot (entry + 1) of every entry that contains
    // `loweredNeedle` into out[1], out[2], … in catalogue order and returns
    // how many there are. The heading and subheading are searched always, the
    // description when `descriptions` is set. An empty field never contains
    // anything; an empty needle is contained in every non-empty field.
    qsizetype find(const QString& loweredNeedle, bool descriptions, qint16* out) const;

private:
    struct Buffer
    {
        std::string text;
        // Per entry, where each of its texts starts, and at the end where
        // the last one ends (with its NUL).
        std::vector<std::size_t> starts{0};
        std::size_t textsPerEntry = 1;

        std::size_t entryStart(std::size_t entry) const { return starts[entry * textsPerEntry]; }
        // A text without its NUL.
        std::string_view field(std::size_t entry, std::size_t index) const;
    };

    std::size_t entries() const { return m_descriptions.starts.size() - 1; }
    // Marks the entries not yet marked whose texts in `buffer` hold `needle`.
    void scan(const Buffer& buffer, const std::string& needle, std::vector<char>& marked) const;
    qsizetype findEmpty(bool descriptions, qint16* out) const;
    qsizetype findInFields(const QString& needle, bool descriptions, qint16* out) const;

    Buffer m_titles;       // heading and subheading
    Buffer m_descriptions; // description
    TextEncoding m_encoding = TextEncoding::Utf8;
};
