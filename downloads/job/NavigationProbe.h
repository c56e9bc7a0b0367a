// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/job/DownloadRequest.h"
#include "downloads/job/DownloadText.h"
#include "downloads/job/SignIn.h"
#include "downloads/transport/HttpTransfer.h"

#include <QObject>

#include <memory>

// Follows one navigation until its answer's head tells what it is: a page
// (read out of sight, up to a limit, and thrown away), a download (the
// transfer is handed on, with its body held back), or a failure (as a code,
// worded by whoever tells the user).
class NavigationProbe final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NavigationProbe)

public:
    enum class Kind { Page, Download, Failed };
    Q_ENUM(Kind)

    // The most of a page nobody sees that is read before it is dropped.
    static constexpr qint64 kDefaultPageReadLimit = 1024 * 1024;

    // Starts the request at once.
    NavigationProbe(const QUrl& url, const HttpTransfer::Settings& settings, QObject* parent = nullptr);
    ~NavigationProbe() override;

    // The address as navigated.
    QUrl url() const { return m_url; }
    // After classified(Download).
    const DownloadRequest& downloadRequest() const { return m_request; }
    // After classified(Failed).
    const downloadText::NavigationFailure& failure() const { return m_failure; }
    void setPageReadLimit(qint64 bytes) { m_pageReadLimit = bytes; }
    // A proxy or site that asks for a login is asked about with this, and the
    // navigation sent again; without it the navigation fails.
    void setSignInQuestion(SignInQuestion question) { m_askSignIn = std::move(question); }

    // Hands the transfer over after classified(Download); the probe then has nothing left to do.
    std::unique_ptr<HttpTransfer> takeTransfer();
    void abort();

    // Whether a response of this media type and disposition is a page to show
    // rather than a file to save.
    static bool isPage(const QString& contentType, const QByteArray& contentDisposition);

Q_SIGNALS:
    void classified(NavigationProbe::Kind kind);
    void pageLoaded();

private:
    void send();
    void onHeadersArrived();
    void onReadyRead();
    void onFinished();
    void endPage();
    void failWith(const downloadText::NavigationFailure& failure);

    std::unique_ptr<HttpTransfer> m_transfer;
    HttpTransfer::Settings m_settings;
    QUrl m_url;
    SignInQuestion m_askSignIn;
    SignIn m_signIn;
    bool m_classified = false;
    bool m_isPage = false;
    qint64 m_pageReadLimit = kDefaultPageReadLimit;
    qint64 m_pageBytes = 0;
    DownloadRequest m_request;
    downloadText::NavigationFailure m_failure;
};
