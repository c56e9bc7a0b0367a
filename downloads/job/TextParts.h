// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>

#include <chrono>

// Pieces that the words of more than one part are made of, written once so
// that the same thing reads the same in each of them.
namespace downloadText::parts {

// "1 second", "3 files".
QString plural(qint64 n, const QString& one, const QString& many);
// The server a sentence names: the address's host, or the whole address when it has none.
QString hostOf(const QUrl& url);
// "2 seconds", "1.5 seconds".
QString seconds(std::chrono::milliseconds duration);

} // namespace downloadText::parts
