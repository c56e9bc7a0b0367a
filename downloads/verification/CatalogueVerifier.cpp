// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/verification/CatalogueVerifier.h"

#include "downloads/transport/NavigationAddress.h"
#include "downloads/verification/CatalogueMirrors.h"
#include "downloads/verification/CataloguePins.h"
#include "downloads/verification/SignatureCheck.h"
#include "downloads/verification/VerificationText.h"

#include <QDir>
#include <QTimer>

namespace {

using Reason = ReleaseVerdict::Reason;

// The job knows no reasons: it carries a refusal's verdict up to where it is
// worded.
VerificationOutcome outcomeOf(const ReleaseVerdict& verdict)
{
    VerificationOutcome outcome;
    outcome.accepted = verdict.accepted();
    outcome.receiptLine = verdict.receipt();
    if (!outcome.accepted)
        outcome.refusal = QVariant::fromValue(verdict);
    outcome.wrongBytes = verdict.reason == Reason::SizeMismatch || verdict.reason == Reason::Sha256Mismatch;
    return outcome;
}

} // namespace

CatalogueVerifier::CatalogueVerifier(Setup setup, QObject* parent)
    : DownloadVerifier(parent)
    , m_setup(std::move(setup))
    , m_signatureDeadline(new QTimer(this))
    , m_report(this, [this](const VerificationOutcome& outcome) { Q_EMIT finished(outcome); })
{
    m_signatureDeadline->setSingleShot(true);
    connect(m_signatureDeadline, &QTimer::timeout, this, &CatalogueVerifier::onSignatureTooSlow);
}

VerifierFactory CatalogueVerifier::factory(const QString& catalogueFolder, const QString& addressPrefix,
                                           std::chrono::milliseconds signatureTimeLimit)
{
    auto pins = std::make_shared<CataloguePins>(QDir(catalogueFolder).filePath(ReleasePins::kFileName.toString()));
    auto mirrors =
        std::make_shared<CatalogueMirrors>(QDir(catalogueFolder).filePath(CatalogueMirrors::kFileName.toString()));
    return [pins, mirrors, addressPrefix,
            signatureTimeLimit](const QUrl&, const HttpTransfer::Settings& http) -> std::unique_ptr<DownloadVerifier> {
        Setup setup;
        setup.pins = pins;
        setup.mirrors = mirrors;
        setup.addressPrefix = addressPrefix;
        setup.http = http;
        setup.signatureTimeLimit = signatureTimeLimit;
        return std::make_unique<CatalogueVerifier>(std::move(setup));
    };
}

MirrorFinder CatalogueVerifier::mirrorFinder(const QString& catalogueFolder, const QString& addressPrefix)
{
    auto pins = std::make_shared<CataloguePins>(QDir(catalogueFolder).filePath(ReleasePins::kFileName.toString()));
    auto mirrors =
        std::make_shared<CatalogueMirrors>(QDir(catalogueFolder).filePath(CatalogueMirrors::kFileName.toString()));
    return [pins, mirrors, addressPrefix](const QUrl& requestedUrl) {
        const QString fileName = catalogueFileName(requestedUrl, addressPrefix);
        if (fileName.isEmpty())
            return MirrorList();
        pins->load();
        // Only the pin makes a mirror's bytes safe: without it the user's
        // choice of host stands.
        if (!pins->pins() || pins->isMissing() || !pins->pins()->find(fileName))
            return MirrorList();
        mirrors->load();
        return MirrorList{mirrors->addressesOf(fileName), mirrors->problem()};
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
    takeSignatureMirrors();
    fetchSignature(requestedUrl);
}

void CatalogueVerifier::transferProgressed(qint64 bytesOnDisk)
{
    m_bytesOnDisk = bytesOnDisk;
    if (m_stage == Stage::Streaming)
        m_check->fileGrew(bytesOnDisk);
}

void CatalogueVerifier::transferRestarted()
{
    m_bytesOnDisk = 0;
    if (m_stage == Stage::Streaming)
        m_check->fileTruncated();
}

void CatalogueVerifier::start(const DownloadVerification& input)
{
    const bool streaming = m_stage == Stage::Streaming;
    if (!moveTo(Stage::Checking))
        return;
    m_file.path = input.partPath;
    m_file.fileName = catalogueFileName(input.requestedUrl, m_setup.addressPrefix);
    m_file.size = input.size;
    m_file.sha256 = input.sha256.toLatin1();

    if (m_file.fileName.isEmpty())
        return finish(ReleaseVerdict{.reason = Reason::NotFromCatalogue});

    CataloguePins& pins = *m_setup.pins;
    pins.load();
    if (!pins.pins())
        return finish(ReleaseVerdict{
            .reason = Reason::PinsUnreadable, .name = m_file.fileName.section(u'/', -1), .detail = pins.problem()});
    if (pins.isMissing())
        return finish(ReleaseVerdict{.reason = Reason::NoPinsFile, .detail = QDir::toNativeSeparators(pins.path())});

    makeCheck(*pins.pins());
    if (const std::optional<ReleaseVerdict> verdict = m_check->checkWithoutSignature(m_file)) {
        stopSignatureFetch();
        m_check->cancel();
        return finish(*verdict);
    }
    if (streaming)
        return m_check->complete(m_file);
    if (m_earlySignature)
        return m_check->start(m_file, *m_earlySignature);
    if (!m_signatureFetch) {
        takeSignatureMirrors();
        fetchSignature(input.requestedUrl);
    }
}

void CatalogueVerifier::takeSignatureMirrors()
{
    m_signatureMirrors.clear();
    if (!m_setup.mirrors)
        return;
    m_setup.mirrors->load();
    m_signatureMirrors = m_setup.mirrors->addressesOf(m_file.fileName);
}

bool CatalogueVerifier::fetchSignatureElsewhere()
{
    if (m_signatureMirrors.isEmpty())
        return false;
    stopSignatureFetch();
    fetchSignature(m_signatureMirrors.takeFirst());
    return true;
}

void CatalogueVerifier::cancel()
{
    moveTo(Stage::Cancelled);
    m_report.cancel();
    stopSignatureFetch();
    if (m_check)
        m_check->cancel();
}

void CatalogueVerifier::makeCheck(const ReleasePins& pins)
{
    if (m_check)
        return;
    m_check = new ReleaseCheck(pins, this);
    m_check->setGpgvProgram(m_setup.gpgvProgram);
    connect(m_check, &ReleaseCheck::finished, this, &CatalogueVerifier::finish);
}

void CatalogueVerifier::fetchSignature(const QUrl& fileUrl)
{
    m_signatureBytes.clear();
    m_signatureFetch = std::make_unique<HttpTransfer>(m_setup.http);
    connect(m_signatureFetch.get(), &HttpTransfer::headersArrived, this, &CatalogueVerifier::onSignatureHead);
    connect(m_signatureFetch.get(), &HttpTransfer::readyRead, this, &CatalogueVerifier::onSignatureData);
    connect(m_signatureFetch.get(), &HttpTransfer::finished, this, &CatalogueVerifier::onSignatureFinished);
    // Like every transfer, it asks for no content coding: the bytes reach gpgv
    // as they were signed.
    m_signatureFetch->get(signatureUrl(fileUrl));
    // The stall timeout alone would let a server that sends a byte now and
    // then keep the download waiting for days.
    m_signatureDeadline->start(m_setup.signatureTimeLimit);
}

void CatalogueVerifier::onSignatureHead()
{
    const int status = m_signatureFetch->status();
    if (status == 200)
        return;
    // An error page is not a signature: nothing of it is read.
    const SignatureAbsence refused{.cause = SignatureAbsence::Cause::Refused,
                                   .status = status,
                                   .reasonPhrase = m_signatureFetch->reasonPhrase(),
                                   .url = m_signatureFetch->url()};
    if (fetchSignatureElsewhere())
        return;
    stopSignatureFetch();
    takeSignature(FetchedSignature::missing(refused));
}

void CatalogueVerifier::onSignatureData()
{
    // One byte over the limit is enough for SignatureCheck to refuse it as
    // oversized; the rest is never read.
    const qint64 room = SignatureCheck::kMaxSignatureSize + 1 - m_signatureBytes.size();
    m_signatureBytes += m_signatureFetch->read(room);
    if (m_signatureBytes.size() > SignatureCheck::kMaxSignatureSize) {
        stopSignatureFetch();
        takeSignature(FetchedSignature::of(m_signatureBytes));
    }
}

void CatalogueVerifier::onSignatureFinished()
{
    onSignatureData();
    if (!m_signatureFetch)
        return;
    const TransferFailure& failure = m_signatureFetch->failure();
    // A .sig whose address redirects from https to plain http is refused by
    // the transport and counts as not fetched, like a 404: the pinned
    // SHA-256 already fixes every byte of the file, and a server able to send
    // that redirect could as well answer 404, so refusing the file would stop
    // no attack, only a careless mirror. Nothing from the plain address is
    // ever read.
    const bool failed = failure.failed();
    const SignatureAbsence notFetched{
        .cause = SignatureAbsence::Cause::NotFetched, .url = m_signatureFetch->url(), .transfer = failure};
    if (failed && fetchSignatureElsewhere())
        return;
    stopSignatureFetch();
    takeSignature(failed ? FetchedSignature::missing(notFetched) : FetchedSignature::of(m_signatureBytes));
}

void CatalogueVerifier::onSignatureTooSlow()
{
    if (!m_signatureFetch)
        return;
    // Nothing more of it is read: what came so far may be any part of it.
    const QUrl url = m_signatureFetch->url();
    if (fetchSignatureElsewhere())
        return;
    stopSignatureFetch();
    takeSignature(FetchedSignature::missing(
        {.cause = SignatureAbsence::Cause::TooSlow, .url = url, .limit = m_setup.signatureTimeLimit}));
}

void CatalogueVerifier::stopSignatureFetch()
{
    m_signatureDeadline->stop();
    HttpTransfer::discard(m_signatureFetch, this);
}

void CatalogueVerifier::takeSignature(const FetchedSignature& signature)
{
    if (m_stage == Stage::Checking)
        return m_check->start(m_file, signature);
    if (m_stage != Stage::Receiving)
        return;
    m_earlySignature = signature;
    if (!signature.fetched)
        return;
    moveTo(Stage::Streaming);
    m_check->startEarly(m_file.path, m_file.fileName, signature.bytes);
    m_check->fileGrew(m_bytesOnDisk);
}

void CatalogueVerifier::finish(const ReleaseVerdict& verdict)
{
    if (!moveTo(Stage::Done))
        return;
    m_report.report(outcomeOf(verdict));
}

bool CatalogueVerifier::moveTo(Stage next)
{
    // Receiving, then Streaming when the .sig comes first, then Checking
    // and Done; cancel() may cut in anywhere. Any other move is a call that
    // came too late (a second start(), a verdict after cancel()) and is
    // refused.
    const bool allowed = [from = m_stage, next] {
        switch (next) {
        case Stage::Receiving:
            return false;
        case Stage::Streaming:
            return from == Stage::Receiving;
        case Stage::Checking:
            return from == Stage::Receiving || from == Stage::Streaming;
        case Stage::Done:
            return from == Stage::Checking;
        case Stage::Cancelled:
            return true;
        }
        return false;
    }();
    if (allowed)
        m_stage = next;
    return allowed;
}
