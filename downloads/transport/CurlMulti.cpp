// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/transport/CurlMulti.h"

#include "downloads/transport/CurlLibrary.h"
#include "downloads/transport/HttpTransfer.h"

#include <QCoreApplication>
#include <QSocketNotifier>

namespace {

const CurlLibrary& curl()
{
    return CurlLibrary::instance();
}

// Leaves the caller's pointer null, so that watch() can make a new notifier for the same socket
// later.
void drop(QSocketNotifier*& notifier)
{
    if (!notifier)
        return;
    // It may be the sender of the signal being handled.
    notifier->setEnabled(false);
    notifier->disconnect();
    notifier->deleteLater();
    notifier = nullptr;
}

} // namespace

CurlMulti& CurlMulti::instance()
{
    // The application owns the object. When that deletes it, the QPointer turns null instead of
    // dangling.
    static QPointer<CurlMulti> multi;
    if (!multi)
        multi = new CurlMulti();
    return *multi;
}

CurlMulti::CurlMulti()
    : QObject(QCoreApplication::instance())
    , m_multi(curl().multi_init())
{
    m_timer.setSingleShot(true);
    // CURL_SOCKET_TIMEOUT stands for no socket at all: it has libcurl deal with whatever has come
    // due.
    connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    curl().multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl().multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl().multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl().multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
}

CurlMulti::~CurlMulti()
{
    // Handles have to leave the multi handle before it is cleaned up. The easy handles themselves
    // are not freed here: each transfer cleans up its own.
    const QList<CURL*> running = m_transfers.keys();
    for (CURL* easy : running)
        curl().multi_remove_handle(m_multi, easy);
    m_transfers.clear();
    for (Watch& watch : m_watches) {
        delete watch.read;
        delete watch.write;
    }
    m_watches.clear();
    curl().multi_cleanup(m_multi);
}

void CurlMulti::add(HttpTransfer* transfer, CURL* easy)
{
    m_transfers.insert(easy, transfer);
    curl().multi_add_handle(m_multi, easy);
}

void CurlMulti::remove(CURL* easy)
{
    // A transfer that ended by itself was already taken out by collectDone(), so its later
    // remove() stops here.
    if (m_transfers.remove(easy) == 0)
        return;
    curl().multi_remove_handle(m_multi, easy);
}

int CurlMulti::onSocket(CURL*, curl_socket_t socket, int what, void* self, void*)
{
    auto* multi = static_cast<CurlMulti*>(self);
    if (what == CURL_POLL_REMOVE)
        multi->unwatch(socket);
    else
        multi->watch(socket, what);
    return 0;
}

int CurlMulti::onTimer(CURLM*, long timeoutMs, void* self)
{
    auto* multi = static_cast<CurlMulti*>(self);
    // A negative time is libcurl's way of asking for no timer.
    if (timeoutMs < 0)
        multi->m_timer.stop();
    else
        multi->m_timer.start(int(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
    return 0;
}

void CurlMulti::watch(curl_socket_t socket, int what)
{
    // Makes an empty entry for a socket not seen before. A notifier that is still wanted is kept,
    // and one no longer wanted is dropped.
    Watch& watch = m_watches[socket];
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (wantRead && !watch.read) {
        watch.read = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        connect(watch.read, &QSocketNotifier::activated, this, [this, socket] { act(socket, CURL_CSELECT_IN); });
    } else if (!wantRead) {
        drop(watch.read);
    }
    if (wantWrite && !watch.write) {
        watch.write = new QSocketNotifier(socket, QSocketNotifier::Write, this);
        connect(watch.write, &QSocketNotifier::activated, this, [this, socket] { act(socket, CURL_CSELECT_OUT); });
    } else if (!wantWrite) {
        drop(watch.write);
    }
}

void CurlMulti::unwatch(curl_socket_t socket)
{
    auto found = m_watches.find(socket);
    if (found == m_watches.end())
        return;
    drop(found->read);
    drop(found->write);
    m_watches.erase(found);
}

void CurlMulti::act(curl_socket_t socket, int events)
{
    int running = 0;
    // The count of running transfers is not used; collectDone() asks for the ended ones instead.
    curl().multi_socket_action(m_multi, socket, events, &running);
    collectDone();
}

void CurlMulti::collectDone()
{
    // Taken off the multi handle first: a transfer told of its end may start
    // its next request at once.
    QList<QPair<QPointer<HttpTransfer>, CURLcode>> ended;
    int left = 0;
    while (CURLMsg* message = curl().multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL* easy = message->easy_handle;
        // The result is copied before the handle is removed, because the message does not outlive
        // that call.
        ended.append({m_transfers.take(easy), message->data.result});
        curl().multi_remove_handle(m_multi, easy);
    }
    for (const auto& [transfer, code] : ended) {
        // Null when the transfer was destroyed before its turn came.
        if (transfer)
            transfer->onDone(code);
    }
}
