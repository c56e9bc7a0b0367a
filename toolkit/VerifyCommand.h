// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdio>

class CatalogueLocation;

// --verify FILE [SIGNATURE]: a file already on disk, checked against the pins
// beside the catalogue the program would read, as a download of it is
// checked, with no window. The pin is the one whose name ends in FILE's own
// name; the signature is FILE.sig unless another is named.
//
// What the receipt would say goes to `output`; why the file could not be
// checked goes to `errors`, after the program's name.
class VerifyCommand final
{
public:
    static constexpr int kPinnedRelease = 0;
    static constexpr int kNotThePinnedRelease = 1; // its bytes or its signature are not the pinned ones
    static constexpr int kCannotCheck = 2;         // no pin names it, or it could not be read or checked

    // The exit status.
    static int run(const CatalogueLocation& catalogue, const QString& file, const QString& signature,
                   const QString& programName, std::FILE* output, std::FILE* errors);

    // A path or name as it is printed: control and format characters, which
    // could end a line or turn text around on a terminal, written as \xNN
    // or \uNNNN.
    static QString shown(const QString& text);
};
