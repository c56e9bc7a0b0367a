#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// The name a download is offered under: from Content-Disposition (filename*
// before filename), else the address's last path segment, else its host; made
// safe to save under. Never empty.
QString downloadFileName(const QByteArray& contentDisposition, const QUrl& url);

// A name from an untrusted source made safe to save under: no path separators
// or characters other systems refuse, no control or bidirectional-override
// characters, no leading or trailing dots or spaces, at most 255 bytes of UTF-8
// with the extension kept. May be empty when nothing usable is left.
QString sanitizedFileName(const QString& name);
