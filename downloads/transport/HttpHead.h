// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/transport/TransferFailure.h"

#include <QByteArray>
#include <QString>

// The rules for the lines of an answer's head, apart from the transfer that
// receives them, so that they can be read, tested and fuzzed alone.
//
// libcurl reads the head too, and hands out its reading (CURLINFO_RESPONSE_CODE,
// curl_easy_header), but only of lines it has already taken in, and it takes
// in what this program refuses at once: a line or a head longer than our
// limits (libcurl's are some 100 kB and 300 kB), more headers than our count,
// a folded header line, a header whose name is not a token, and a status
// outside 100 to 599. A refusal here stops the transfer before its body and
// names the rule, which libcurl's reading cannot tell; so the head stays ours.
namespace httpHead {

struct Limits
{
    qsizetype maxHeadBytes = 0;
    qsizetype maxLineBytes = 0;
    qsizetype maxHeaderCount = 0;
};

// What one line of a head is, as received from libcurl with its line end.
struct Line
{
    enum class Kind { Status, Field, End, Refused };
    Kind kind = Kind::Refused;
    TransferFailure::Answer refusal = TransferFailure::Answer::None;
    qint64 limit = 0; // the limit a refusal passed, when it is one of them
    int status = 0;
    QByteArray reason;
    QByteArray name;
    QByteArray value;
};

// headBytes counts the head's bytes up to and with this line; statusRead
// says whether the head's first line has come; headerCount is how many
// header lines it already holds.
Line read(const char* data, qsizetype size, qsizetype headBytes, bool statusRead, qsizetype headerCount,
          const Limits& limits);

// "HTTP/1.1 200 OK", "HTTP/2 200": the status (100 to 599), or 0 when it is
// not a status line.
int statusOf(const QByteArray& line, QByteArray* reason);

// A Content-Length's values joined by commas: the length they all give, or
// -1 when they are not one number.
qint64 contentLengthOf(const QByteArray& values);

// The realm of the first challenge that names one: Basic realm="corp", ...
QString realmOf(const QByteArray& challenges);

bool isRedirect(int status);

} // namespace httpHead
