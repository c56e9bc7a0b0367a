// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/verification/CatalogueVerifier.h"

#include "downloads/job/DownloadText.h"
#include "downloads/transport/NavigationAddress.h"
#include "downloads/verification/CataloguePins.h"
#include "downloads/verification/SignatureCheck.h"

#include <QDir>
#include <QTimer>

namespace {

VerificationOutcome outcomeOf(const ReleaseVerdict& verdict)
{
    VerificationOutcome outcome;
    outcome.accepted = verdict.accepted();
    outcome.receiptLine = verdict.receipt;
    outcome.failureText = verdict.failure;
    return outcome;
}

VerificationOutcome acceptedUnverified(const QString& why)
{
    VerificationOutcome outcome;
    outcome.accepted = true;
    outcome.receiptLine = why;
    return outcome;
}

// Why a signature could not be fetched, as the inside of the receipt's
// "Signature not found (...)".
QString fetchFailure(QString text)
{
    if (text.endsWith(u'.'))
        text.chop(1);
    if (!text.isEmpty())
        text[0] = text.at(0).toLower();
    return text;
}

} // namespace

CatalogueVerifier::CatalogueVerifier(Setup setup, QObject* parent)
    : DownloadVerifier(parent)
    , m_setup(std::move(setup))
    , m_fetchLimit(new QTimer(this))
{
    m_fetchLimit->setSingleShot(true);
    connect(m_fetchLimit, &QTimer::timeout, this, &CatalogueVerifier::onSignatureTooSlow);
}

CatalogueVerifier::~CatalogueVerifier()
{
    m_running = false;
    // Never destroyed from within the fetch's own signals (finished() is only
    // emitted from ReleaseCheck or the event loop), so it can go at once.
    if (m_fetch) {
        m_fetch->disconnect(this);
        m_fetch->abort();
        m_fetch.reset();
    }
}

VerifierFactory CatalogueVerifier::factory(const QString& programFolder, const QString& addressPrefix,
                                           std::chrono::milliseconds signatureTimeLimit)
{
    auto pins = std::make_shared<CataloguePins>(QDir(programFolder).filePath(ReleasePins::kFileName.toString()));
    return [pins, addressPrefix,
            signatureTimeLimit](const QUrl&, const HttpTransfer::Settings& http) -> std::unique_ptr<DownloadVerifier> {
        Setup setup;
        setup.pins = pins;
        setup.addressPrefix = addressPrefix;
        setup.http = http;
        setup.signatureTimeLimit = signatureTimeLimit;
        return std::make_unique<CatalogueVerifier>(std::move(setup));
    };
}

QString CatalogueVerifier::catalogueFileName(const QUrl& requestedUrl, const QString& addressPrefix)
{
    if (addressPrefix.isEmpty())
        return QString();
    // The control read the address as an address bar does (scheme added, host
    // in lower case); the prefix is read the same way before they are
    // compared, and a name counts only when prefix + name reads back as the
    // very address.
    const std::optional<QUrl> prefixUrl = navigationUrl(addressPrefix);
    const QString prefix = prefixUrl ? prefixUrl->toString() : addressPrefix;
    const QString address = requestedUrl.toString();
    if (!address.startsWith(prefix) || address.size() == prefix.size())
        return QString();
    const QString name = address.mid(prefix.size());
    if (navigationUrl(addressPrefix + name) != requestedUrl)
        return QString();
    return name;
}

QUrl CatalogueVerifier::signatureUrl(const QUrl& fileUrl)
{
    QUrl url = fileUrl.adjusted(QUrl::RemoveFragment);
    url.setPath(url.path(QUrl::FullyEncoded) + QStringLiteral(".sig"), QUrl::TolerantMode);
    return url;
}

void CatalogueVerifier::transferStarted(const QString& partPath, const QUrl& requestedUrl)
{
    m_file.path = partPath;
    m_file.fileName = catalogueFileName(requestedUrl, m_setup.addressPrefix);
    if (m_file.fileName.isEmpty())
        return;
    CataloguePins& pins = *m_setup.pins;
    pins.load();
    // Whatever keeps the file from being checked is said once it is complete.
    if (!pins.pins() || pins.isMissing() || !pins.pins()->find(m_file.fileName))
        return;
    makeCheck(*pins.pins());
    fetchSignature(requestedUrl);
}

void CatalogueVerifier::transferProgressed(qint64 bytesOnDisk)
{
    m_written = bytesOnDisk;
    if (m_streaming && !m_complete)
        m_check->fileGrew(bytesOnDisk);
}

void CatalogueVerifier::transferRestarted()
{
    m_written = 0;
    if (m_streaming && !m_complete)
        m_check->fileTruncated();
}

void CatalogueVerifier::start(const DownloadVerification& input)
{
    m_running = true;
    m_complete = true;
    m_file.path = input.partPath;
    m_file.fileName = catalogueFileName(input.requestedUrl, m_setup.addressPrefix);
    m_file.size = input.size;
    m_file.sha256 = input.sha256.toLatin1();

    if (m_file.fileName.isEmpty())
        return finishLater(acceptedUnverified(QStringLiteral("Not verified: it is not a file from the catalogue.")));

    CataloguePins& pins = *m_setup.pins;
    pins.load();
    if (!pins.pins()) {
        VerificationOutcome refused;
        refused.failureText = QStringLiteral("%1 could not be checked against the catalogue's pins: %2 Nothing was "
                                             "saved.")
                                  .arg(m_file.fileName.section(u'/', -1), pins.problem());
        return finishLater(refused);
    }
    if (pins.isMissing())
        return finishLater(acceptedUnverified(
            QStringLiteral("Not verified: there is no pins file (%1), so the catalogue pins no checksum or signing "
                           "key.")
                .arg(QDir::toNativeSeparators(pins.path()))));

    makeCheck(*pins.pins());
    if (const std::optional<ReleaseVerdict> verdict = m_check->checkWithoutSignature(m_file)) {
        stopFetch();
        m_check->cancel();
        return finishLater(outcomeOf(*verdict));
    }
    if (m_streaming)
        return m_check->complete(m_file);
    if (m_fetched)
        return m_check->start(m_file, *m_fetched);
    if (!m_fetch)
        fetchSignature(input.requestedUrl);
}

void CatalogueVerifier::cancel()
{
    m_cancelled = true;
    m_running = false;
    stopFetch();
    if (m_check)
        m_check->cancel();
}

void CatalogueVerifier::makeCheck(const ReleasePins& pins)
{
    if (m_check)
        return;
    m_check = new ReleaseCheck(pins, this);
    m_check->setGpgvProgram(m_setup.gpgvProgram);
    connect(m_check, &ReleaseCheck::finished, this,
            [this](const ReleaseVerdict& verdict) { finishWith(outcomeOf(verdict)); });
}

void CatalogueVerifier::fetchSignature(const QUrl& fileUrl)
{
    m_signature.clear();
    m_fetch = std::make_unique<HttpTransfer>(m_setup.http);
    connect(m_fetch.get(), &HttpTransfer::headersArrived, this, &CatalogueVerifier::onSignatureHead);
    connect(m_fetch.get(), &HttpTransfer::readyRead, this, &CatalogueVerifier::onSignatureData);
    connect(m_fetch.get(), &HttpTransfer::finished, this, &CatalogueVerifier::onSignatureFinished);
    // Like every transfer, it asks for no content coding: the bytes reach gpgv
    // as they were signed.
    m_fetch->get(signatureUrl(fileUrl));
    // The stall timeout alone would let a server that sends a byte now and
    // then keep the download waiting for days.
    m_fetchLimit->start(m_setup.signatureTimeLimit);
}

void CatalogueVerifier::onSignatureHead()
{
    const int status = m_fetch->status();
    if (status == 200)
        return;
    // An error page is not a signature: nothing of it is read.
    const QString reason = fetchFailure(downloadText::serverAnswered(status, m_fetch->reasonPhrase(), m_fetch->url()));
    stopFetch();
    checkWith(FetchedSignature::missing(reason));
}

void CatalogueVerifier::onSignatureData()
{
    // One byte over the limit is enough for SignatureCheck to refuse it as
    // oversized; the rest is never read.
    const qint64 room = SignatureCheck::kMaxSignatureSize + 1 - m_signature.size();
    m_signature += m_fetch->read(room);
    if (m_signature.size() > SignatureCheck::kMaxSignatureSize) {
        stopFetch();
        checkWith(FetchedSignature::of(m_signature));
    }
}

void CatalogueVerifier::onSignatureFinished()
{
    onSignatureData();
    if (!m_fetch)
        return;
    const TransferFailure& failure = m_fetch->failure();
    // A .sig whose address redirects from https to plain http is refused by
    // the transport and counts as not fetched, like a 404: the pinned
    // SHA-256 already fixes every byte of the file, and a server able to send
    // that redirect could as well answer 404, so refusing the file would stop
    // no attack, only a careless mirror. Nothing from the plain address is
    // ever read.
    const QString reason =
        failure.failed() ? fetchFailure(downloadText::transferFailure(failure, m_fetch->url())) : QString();
    stopFetch();
    checkWith(reason.isEmpty() ? FetchedSignature::of(m_signature) : FetchedSignature::missing(reason));
}

void CatalogueVerifier::onSignatureTooSlow()
{
    if (!m_fetch)
        return;
    // Nothing more of it is read: what came so far may be any part of it.
    const QUrl url = m_fetch->url();
    stopFetch();
    checkWith(FetchedSignature::missing(downloadText::signatureTooSlow(url, m_setup.signatureTimeLimit)));
}

void CatalogueVerifier::stopFetch()
{
    m_fetchLimit->stop();
    HttpTransfer::discard(m_fetch, this);
}

void CatalogueVerifier::checkWith(const FetchedSignature& signature)
{
    if (m_cancelled)
        return;
    if (m_complete)
        return m_check->start(m_file, signature);
    m_fetched = signature;
    if (!signature.fetched)
        return;
    m_check->startEarly(m_file.path, m_file.fileName, signature.bytes);
    m_check->fileGrew(m_written);
    m_streaming = true;
}

void CatalogueVerifier::finishWith(const VerificationOutcome& outcome)
{
    if (!m_running)
        return;
    m_running = false;
    Q_EMIT finished(outcome);
}

void CatalogueVerifier::finishLater(const VerificationOutcome& outcome)
{
    QMetaObject::invokeMethod(
        this, [this, outcome] { finishWith(outcome); }, Qt::QueuedConnection);
}
