// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/NavigationProbe.h"

#include "downloads/job/ContentDisposition.h"
#include "downloads/job/DownloadFileName.h"
#include "downloads/job/DownloadText.h"

namespace {

// Cuts off parameters and case, so "Text/HTML; charset=utf-8" compares as "text/html".
QString mediaType(const HttpTransfer& transfer)
{
    return QString::fromLatin1(transfer.header("Content-Type")).section(u';', 0, 0).trimmed().toLower();
}

} // namespace

NavigationProbe::NavigationProbe(const QUrl& url, const HttpTransfer::Settings& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_url(url)
{
    send();
}

void NavigationProbe::send()
{
    // Each attempt, the first or one after a sign-in, gets its own transfer for the address as
    // navigated. The signals are connected before get(), so none it gives rise to is missed.
    m_transfer = std::make_unique<HttpTransfer>(m_settings);
    connect(m_transfer.get(), &HttpTransfer::headersArrived, this, &NavigationProbe::onHeadersArrived);
    connect(m_transfer.get(), &HttpTransfer::readyRead, this, &NavigationProbe::onReadyRead);
    connect(m_transfer.get(), &HttpTransfer::finished, this, &NavigationProbe::onFinished);
    m_transfer->get(m_url);
}

NavigationProbe::~NavigationProbe()
{
    abort();
}

bool NavigationProbe::isPage(const QString& contentType, const QByteArray& contentDisposition)
{
    const QString type = contentType.section(u';', 0, 0).trimmed().toLower();
    // HTML sent as an attachment still counts as a file to save.
    const bool pageType = type == u"text/html" || type == u"application/xhtml+xml";
    return pageType && !ContentDisposition::parse(contentDisposition).isAttachment();
}

std::unique_ptr<HttpTransfer> NavigationProbe::takeTransfer()
{
    // Disconnected first, so the probe no longer reacts to a transfer it has given away. Empty
    // when the transfer was already taken or dropped.
    if (m_transfer)
        m_transfer->disconnect(this);
    return std::move(m_transfer);
}

void NavigationProbe::abort()
{
    HttpTransfer::discard(m_transfer, this);
}

void NavigationProbe::onHeadersArrived()
{
    if (m_classified)
        return;
    const int status = m_transfer->status();
    if (status != 200) {
        // Only a whole file is a download: a 204 has nothing, a 206 is a piece
        // nobody asked for, and the other answers are not files at all.
        downloadText::NavigationFailure notAFile;
        notAFile.status = status;
        notAFile.reason = m_transfer->reasonPhrase();
        failWith(notAFile);
        return;
    }

    // Set before the signal goes out, so the answer is classified only once, and onFinished() does
    // not take a later break in the body for a failed navigation.
    m_classified = true;
    const QByteArray disposition = m_transfer->header("Content-Disposition");
    const QString type = mediaType(*m_transfer);
    if (isPage(type, disposition)) {
        m_isPage = true;
        Q_EMIT classified(Kind::Page);
        return;
    }

    // Both addresses are kept: the transfer's own, which also helps to choose the file name, and
    // the one navigated to.
    m_request.url = m_transfer->url();
    m_request.requestedUrl = m_url;
    m_request.fileName = downloadFileName(disposition, m_request.url);
    m_request.contentType = type;
    m_request.size = m_transfer->contentLength();
    Q_EMIT classified(Kind::Download);
}

void NavigationProbe::onReadyRead()
{
    if (!m_transfer || !m_isPage)
        return; // a download's body waits for whoever takes the transfer
    // Only the count is kept. The limit is checked after the read, so the last piece may pass it:
    // with a limit of 1048576, 1000000 bytes and then 65536 more end the page at 1065536.
    m_pageBytes += m_transfer->read(m_transfer->bytesAvailable()).size();
    if (m_pageBytes >= m_pageReadLimit)
        endPage();
}

void NavigationProbe::onFinished()
{
    if (!m_transfer)
        return;
    if (m_isPage) {
        endPage();
        return;
    }
    if (!m_classified) {
        downloadText::NavigationFailure failed;
        failed.transfer = m_transfer->failure();
        // The failure is captured by value, because the transfer it came from is dropped while the
        // question is open. When nothing is asked, the navigation fails at once below.
        const bool asking = m_signIn.ask(failed.transfer, m_transfer->url(), m_settings, m_askSignIn, this,
                                         [this, failed](bool signedIn) {
                                             if (m_classified)
                                                 return;
                                             if (signedIn)
                                                 send();
                                             else
                                                 failWith(failed);
                                         });
        if (asking)
            HttpTransfer::discard(m_transfer, this);
        else
            failWith(failed);
        return;
    }
    // A download whose body ended (or broke) before it was taken: whoever
    // takes the transfer reads how.
}

void NavigationProbe::endPage()
{
    // A page nobody sees has nobody to tell; it just stops.
    abort();
    // Reached both at the body's end and at the read limit. The transfer is dropped before the
    // signal, so no further data can end the page a second time.
    Q_EMIT pageLoaded();
}

void NavigationProbe::failWith(const downloadText::NavigationFailure& failure)
{
    // The verdict and its details are stored before the signal, so a slot can read failure() at
    // once. The transfer is gone by then, which is why callers copy the status and reason out of
    // it first.
    m_classified = true;
    m_failure = failure;
    abort();
    Q_EMIT classified(Kind::Failed);
}
