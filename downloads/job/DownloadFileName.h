// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// The most bytes a file name may take (NAME_MAX on Linux and the limit of the
// common file systems).
inline constexpr qsizetype kMaxFileNameBytes = 255;
// What a download's file is called until it is complete. An offered name
// leaves room for it: a name that fits only without it cannot be saved.
inline constexpr char kPartSuffix[] = ".part";

// The name a download is offered under: from Content-Disposition (filename*
// before filename; nothing from a malformed header), else the address's last
// path segment, else its host; made safe to save under. Never empty.
QString downloadFileName(const QByteArray& contentDisposition, const QUrl& url);

// A name from an untrusted source made safe to save under: no path separators
// or characters other systems refuse, no control or bidirectional-override
// characters, no leading or trailing dots or spaces, short enough in UTF-8 that
// the name with kPartSuffix fits in kMaxFileNameBytes, cut at a character and
// keeping the extension. May be empty when nothing usable is left.
QString sanitizedFileName(const QString& name);
