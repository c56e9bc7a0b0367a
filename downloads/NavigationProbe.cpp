#include "downloads/NavigationProbe.h"

#include "downloads/ContentDisposition.h"
#include "downloads/DownloadFileName.h"
#include "downloads/DownloadText.h"

#include <QNetworkReply>

namespace {

QString mediaType(const QNetworkReply& reply)
{
    const QString header = reply.header(QNetworkRequest::ContentTypeHeader).toString();
    return header.section(u';', 0, 0).trimmed().toLower();
}

bool isRedirect(int status)
{
    return status >= 300 && status < 400;
}

} // namespace

NavigationProbe::NavigationProbe(QNetworkReply* reply, std::chrono::milliseconds transferTimeout, QObject* parent)
    : QObject(parent)
    , m_reply(reply)
    , m_url(reply->url())
{
    m_reply->setParent(this);
    m_stallTimer.setSingleShot(true);
    m_stallTimer.setInterval(transferTimeout);
    connect(&m_stallTimer, &QTimer::timeout, this, &NavigationProbe::onTimedOut);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &NavigationProbe::onMetaDataChanged);
    connect(m_reply, &QNetworkReply::readyRead, this, &NavigationProbe::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &NavigationProbe::onFinished);
    // Any sign of life from the server keeps the navigation going.
    connect(m_reply, &QNetworkReply::redirected, this, [this] { m_stallTimer.start(); });
    m_stallTimer.start();
}

NavigationProbe::~NavigationProbe()
{
    abort();
}

bool NavigationProbe::isPage(const QString& contentType, const QByteArray& contentDisposition)
{
    const QString type = contentType.section(u';', 0, 0).trimmed().toLower();
    const bool pageType = type == u"text/html" || type == u"application/xhtml+xml";
    return pageType && !ContentDisposition::parse(contentDisposition).isAttachment();
}

QNetworkReply* NavigationProbe::takeReply()
{
    QNetworkReply* reply = m_reply;
    if (reply) {
        reply->disconnect(this);
        reply->setParent(nullptr);
    }
    m_reply = nullptr;
    m_stallTimer.stop();
    return reply;
}

void NavigationProbe::abort()
{
    m_stallTimer.stop();
    if (!m_reply)
        return;
    m_reply->disconnect(this);
    // A reply that already has its error is ending on its own; aborting it
    // would report a second error.
    if (!m_reply->isFinished() && m_reply->error() == QNetworkReply::NoError)
        m_reply->abort();
    m_reply->deleteLater();
    m_reply = nullptr;
}

void NavigationProbe::onMetaDataChanged()
{
    m_stallTimer.start();
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An answer that is being redirected is not the answer yet.
    if (!status.isValid() || isRedirect(status.toInt()))
        return;
    classify();
}

void NavigationProbe::onReadyRead()
{
    if (m_classified && !m_isPage)
        return; // a download's body waits for whoever takes the reply
    m_stallTimer.start();
    if (!m_classified)
        classify();
    if (m_classified && m_isPage && m_reply)
        m_reply->skip(m_reply->bytesAvailable());
}

void NavigationProbe::onFinished()
{
    if (!m_reply)
        return;
    m_stallTimer.stop();
    if (!m_classified) {
        if (m_reply->error() != QNetworkReply::NoError) {
            failWith(downloadText::networkFailure(
                m_reply->error(), m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(), m_url,
                m_reply->errorString()));
            return;
        }
        classify();
    }
    if (m_classified && m_isPage) {
        abort();
        Q_EMIT pageLoaded();
    }
}

void NavigationProbe::onTimedOut()
{
    if (m_classified && m_isPage) {
        // A page nobody sees has nobody to tell; it just stops.
        abort();
        Q_EMIT pageLoaded();
        return;
    }
    if (!m_classified)
        failWith(downloadText::networkFailure(QNetworkReply::TimeoutError, 0, QString(), m_url, QString()));
}

void NavigationProbe::classify()
{
    if (m_classified || !m_reply)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400 || isRedirect(status)) {
        failWith(downloadText::networkFailure(m_reply->error(), status,
                                              m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(),
                                              m_url, m_reply->errorString()));
        return;
    }

    m_classified = true;
    const QByteArray disposition = m_reply->rawHeader("Content-Disposition");
    const QString type = mediaType(*m_reply);
    if (isPage(type, disposition)) {
        m_isPage = true;
        Q_EMIT classified(Kind::Page);
        return;
    }

    // Until someone takes the reply the body waits in its bounded buffer.
    m_stallTimer.stop();
    m_request.url = m_reply->url();
    m_request.fileName = downloadFileName(disposition, m_request.url);
    m_request.contentType = type;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    m_request.size = length.isValid() ? length.toLongLong() : -1;
    Q_EMIT classified(Kind::Download);
}

void NavigationProbe::failWith(const QString& text)
{
    m_classified = true;
    m_failureText = text;
    const int status = m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    if (status >= 400 && m_reply) {
        // The network layer is about to report this answer as an error itself;
        // aborting first would make it report two. Dropping the reply closes
        // the connection just the same.
        m_stallTimer.stop();
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    } else {
        abort();
    }
    Q_EMIT classified(Kind::Failed);
}
