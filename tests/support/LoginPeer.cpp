// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/LoginPeer.h"

#include <QCryptographicHash>
#include <QHash>
#include <QTcpSocket>

namespace {

// Takes one request per connection, stores its head, and lets admits() decide between the next of
// `answers` and a challenge. A Digest login is checked by computing the response afresh from the
// expected user, realm and password and this nonce, the same one that challenge() sends. The login
// fields are read at each request, so a test can change them after construction.
constexpr const char* kNonce = "4f1c0a7be2d94b8a";

QByteArray md5Hex(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// The value of a header of a request head, empty when absent.
QByteArray headerOf(const QByteArray& head, const QByteArray& name)
{
    // The request line is searched too, but what precedes its first colon, such as "GET http", is
    // no header name. Trimming removes the CR that the split leaves.
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

// username="a", nc=00000001, ...: the fields of a Digest answer.
QHash<QByteArray, QByteArray> digestFields(const QByteArray& text)
{
    QHash<QByteArray, QByteArray> fields;
    qsizetype at = 0;
    // For username="a", nc=00000001 the first value ends at the quote at 11, the comma at 12 puts
    // `at` on 13, and the second value runs to the end of the text.
    while (at < text.size()) {
        const qsizetype equals = text.indexOf('=', at);
        if (equals < 0)
            break;
        const QByteArray name = text.mid(at, equals - at).trimmed().toLower();
        qsizetype end = 0;
        QByteArray value;
        if (equals + 1 < text.size() && text.at(equals + 1) == '"') {
            // The comma is looked for only after the closing quote, so a quoted value may hold
            // commas. Without a closing quote the parse stops and keeps the fields found so far.
            end = text.indexOf('"', equals + 2);
            if (end < 0)
                break;
            value = text.mid(equals + 2, end - equals - 2);
            end = text.indexOf(',', end);
        } else {
            end = text.indexOf(',', equals);
            value = text.mid(equals + 1, end < 0 ? -1 : end - equals - 1).trimmed();
        }
        fields.insert(name, value);
        if (end < 0)
            break;
        at = end + 1;
    }
    return fields;
}

} // namespace

LoginPeer::LoginPeer(Role role, Scheme scheme)
    : m_role(role)
    , m_scheme(scheme)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            // Each connection has its own buffer, kept alive by the lambda that captures it, so
            // heads arriving in pieces on several sockets do not mix.
            auto received = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, received] {
                *received += socket->readAll();
                const qsizetype end = received->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray head = received->left(end);
                received->clear();
                heads.append(head);
                const bool loggedIn = admits(head);
                // m_letThrough counts both kinds of admitted request: with freeRequests at 1, the
                // first passes without a login and the next one needs it.
                if (loggedIn || m_letThrough < freeRequests) {
                    admitted += loggedIn ? 1 : 0;
                    // With two answers, the requests let through get entries 0, 1, 1 and so on.
                    // The list must not be empty, or the index would be -1.
                    socket->write(answers.at(std::min<qsizetype>(m_letThrough, answers.size() - 1)));
                    ++m_letThrough;
                } else {
                    const QByteArray status =
                        m_role == Role::Proxy ? "407 Proxy Authentication Required" : "401 Unauthorized";
                    const QByteArray field = m_role == Role::Proxy ? "Proxy-Authenticate" : "WWW-Authenticate";
                    socket->write(
                        "HTTP/1.1 " + status + "\r\n" + field + ": " + challenge()
                        + "\r\nContent-Type: text/html\r\nContent-Length: 6\r\nConnection: close\r\n\r\ndenied");
                }
                socket->disconnectFromHost();
            });
        }
    });
    m_server.listen(QHostAddress::LocalHost, 0);
}

QByteArray LoginPeer::challenge() const
{
    if (m_scheme == Scheme::Basic)
        return "Basic realm=\"" + realm + '"';
    return "Digest realm=\"" + realm + "\", qop=\"auth\", algorithm=MD5, nonce=\"" + kNonce + '"';
}

bool LoginPeer::admits(const QByteArray& head) const
{
    const QByteArray credentials = headerOf(head, m_role == Role::Proxy ? "Proxy-Authorization" : "Authorization");
    const QByteArray method = head.left(head.indexOf(' '));
    if (m_scheme == Scheme::Basic)
        return credentials == "Basic " + (user + ':' + password).toBase64();
    return credentials.startsWith("Digest ") && digestMatches(credentials.mid(7), method);
}

bool LoginPeer::digestMatches(const QByteArray& credentials, const QByteArray& method) const
{
    const QHash<QByteArray, QByteArray> fields = digestFields(credentials);
    // A field the client left out reads as empty and so fails against a value that is not.
    if (fields.value("username") != user || fields.value("realm") != realm || fields.value("nonce") != kNonce)
        return false;
    const QByteArray ha1 = md5Hex(user + ':' + realm + ':' + password);
    const QByteArray ha2 = md5Hex(method + ':' + fields.value("uri"));
    // uri, nc, cnonce and qop are the client's own choices and are taken as sent; the password
    // enters only through ha1, so a wrong one gives a different response.
    const QByteArray expected = md5Hex(ha1 + ':' + kNonce + ':' + fields.value("nc") + ':' + fields.value("cnonce")
                                       + ':' + fields.value("qop") + ':' + ha2);
    return fields.value("response") == expected;
}
