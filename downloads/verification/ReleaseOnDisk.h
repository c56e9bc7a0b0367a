// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/verification/ReleaseCheck.h"
#include "downloads/verification/ReleasePins.h"

#include <QByteArray>
#include <QString>

#include <optional>

// A release file that is already on disk, checked as a download of it is
// checked when its last byte arrives. Whatever names the files is taken as
// hostile: a pipe, a device or a folder is refused without being opened for
// a read that might never end.
class ReleaseOnDisk final
{
public:
    // The file's size and SHA-256 as `fileName` of the pins (empty when it is
    // not known), read once from start to end. On failure returns nothing and
    // sets *error to a sentence naming the file.
    static std::optional<ReleaseFile> measure(const QString& path, const QString& fileName, QString* error);

    // A detached signature, read up to one byte past the largest one
    // SignatureCheck takes, so that a larger file is still refused as one.
    // A name that is not there gives a signature not fetched, saying so, and
    // sets *error as well, for a caller that was given that name; anything
    // else that stops the read returns nothing with *error set.
    static std::optional<FetchedSignature> readSignature(const QString& path, QString* error);

    // Runs the whole check of `file` against `pins` to its verdict, waiting
    // in an event loop of its own for gpgv.
    static ReleaseVerdict check(const ReleasePins& pins, const ReleaseFile& file, const FetchedSignature& signature);
};
