#pragma once

#include "downloads/DownloadRequest.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class QNetworkReply;

// Follows one navigation until its answer's headers tell what it is: a page
// (read out of sight and thrown away), a download (the reply is handed on,
// with its body still waiting), or a failure (in words).
class NavigationProbe final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NavigationProbe)

public:
    enum class Kind { Page, Download, Failed };
    Q_ENUM(Kind)

    NavigationProbe(QNetworkReply* reply, std::chrono::milliseconds transferTimeout, QObject* parent = nullptr);
    ~NavigationProbe() override;

    QUrl url() const { return m_url; }
    // After classified(Download).
    const DownloadRequest& downloadRequest() const { return m_request; }
    // After classified(Failed).
    const QString& failureText() const { return m_failureText; }

    // Hands the reply over after classified(Download); the probe then has nothing left to do.
    QNetworkReply* takeReply();
    void abort();

    // Whether a response of this media type and disposition is a page to show
    // rather than a file to save.
    static bool isPage(const QString& contentType, const QByteArray& contentDisposition);

Q_SIGNALS:
    void classified(NavigationProbe::Kind kind);
    void pageLoaded();

private:
    void onMetaDataChanged();
    void onReadyRead();
    void onFinished();
    void onTimedOut();
    void classify();
    void failWith(const QString& text);

    QPointer<QNetworkReply> m_reply;
    QUrl m_url;
    QTimer m_stallTimer;
    bool m_classified = false;
    bool m_isPage = false;
    DownloadRequest m_request;
    QString m_failureText;
};
