// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/transport/TransferFailure.h"

#include <QString>
#include <QUrl>

// Why a transfer came to no file: what the transport or the server did, in
// the words of a sentence that names the server.
namespace downloadText {

// Why a transfer failed, in words; url is the address asked for, whose
// server the sentence names.
QString transferFailure(const TransferFailure& failure, const QUrl& url);
// An answer of 300 or more that is not followed: "The server files.example
// answered "404 Not Found"."
QString serverAnswered(int httpStatus, const QString& reasonPhrase, const QUrl& url);

// An answer in the 2xx range that is not a whole file (a 204, a 206 nobody
// asked for, ...).
QString notAFile(int httpStatus, const QString& reasonPhrase, const QUrl& url);

// Why a navigation came to neither a page nor a download: its transfer
// failed (status 0), or the server answered with something that is not a
// whole file.
struct NavigationFailure
{
    // Every member has an initializer, so a failure names only what it has.
    TransferFailure transfer{};
    int status = 0;
    QString reason{};
    friend bool operator==(const NavigationFailure&, const NavigationFailure&) = default;
};
// The words of transferFailure(), serverAnswered() or notAFile(); url is the
// address navigated.
QString navigationFailure(const NavigationFailure& failure, const QUrl& url);

} // namespace downloadText
