// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <curl/curl.h>

class HttpTransfer;
class QSocketNotifier;

// The one libcurl multi handle of the program, driven by the event loop of
// the thread that made it: libcurl says which sockets to watch and when to
// wake it, and this object watches them with socket notifiers and a timer.
// It is made at the first transfer, so a run that never downloads never sets
// libcurl up, and it ends with the application.
class CurlMulti final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CurlMulti)

public:
    // Made at the first call, which needs libcurl loaded (CurlLibrary).
    static CurlMulti& instance();
    ~CurlMulti() override;

    // Starts the transfer's easy handle; its end reaches HttpTransfer::onDone.
    void add(HttpTransfer* transfer, CURL* easy);
    // Stops it at once: its connection is closed before this returns, and
    // nothing of it is read afterwards.
    void remove(CURL* easy);

private:
    CurlMulti();

    struct Watch
    {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    void watch(curl_socket_t socket, int what);
    void unwatch(curl_socket_t socket);
    void act(curl_socket_t socket, int events);
    void collectDone();

    CURLM* m_multi = nullptr;
    QTimer m_timer;
    QHash<curl_socket_t, Watch> m_watches;
    QHash<CURL*, QPointer<HttpTransfer>> m_transfers;
};
