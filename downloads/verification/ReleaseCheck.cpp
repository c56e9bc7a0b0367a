// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/verification/ReleaseCheck.h"

#include "downloads/verification/SignatureCheck.h"

namespace {

QString shownName(const ReleaseFile& file)
{
    const QString name = file.fileName.isEmpty() ? file.path : file.fileName;
    return name.section(u'/', -1);
}

ReleaseVerdict accepted(ReleaseVerdict::Outcome outcome, const QString& receipt)
{
    ReleaseVerdict verdict;
    verdict.outcome = outcome;
    verdict.receipt = receipt;
    return verdict;
}

ReleaseVerdict rejected(const QString& failure)
{
    ReleaseVerdict verdict;
    verdict.failure = failure;
    return verdict;
}

} // namespace

ReleaseCheck::ReleaseCheck(ReleasePins pins, QObject* parent)
    : QObject(parent)
    , m_pins(std::move(pins))
    , m_signature(new SignatureCheck(this))
    , m_report(this, [this](const ReleaseVerdict& verdict) { Q_EMIT finished(verdict); })
{
    connect(m_signature, &SignatureCheck::finished, this, &ReleaseCheck::onSignatureChecked);
}

ReleaseCheck::~ReleaseCheck()
{
    cancel();
}

void ReleaseCheck::setGpgvProgram(const QString& program)
{
    m_signature->setGpgvProgram(program);
}

void ReleaseCheck::setTimeout(int milliseconds)
{
    m_signature->setTimeout(milliseconds);
}

std::optional<ReleaseVerdict> ReleaseCheck::checkWithoutSignature(const ReleaseFile& file) const
{
    if (file.fileName.isEmpty())
        return accepted(ReleaseVerdict::Outcome::Unpinned,
                        QStringLiteral("Not verified: it is not a file from the catalogue."));
    const std::optional<ReleasePin> pin = m_pins.find(file.fileName);
    if (!pin)
        return accepted(
            ReleaseVerdict::Outcome::Unpinned,
            QStringLiteral("Not verified: the catalogue pins no checksum or signing key for %1.").arg(file.fileName));
    const QByteArray received = file.sha256.toLower();
    if (file.size != pin->size)
        return rejected(QStringLiteral("%1 is not the file the catalogue pins: %2 bytes with SHA-256 %3 were "
                                       "expected, %4 bytes with SHA-256 %5 were received. Nothing was saved.")
                            .arg(shownName(file))
                            .arg(pin->size)
                            .arg(QString::fromLatin1(pin->sha256))
                            .arg(file.size)
                            .arg(QString::fromLatin1(received)));
    if (received != pin->sha256)
        return rejected(QStringLiteral("%1 is not the file the catalogue pins: SHA-256 %2 was expected, %3 was "
                                       "received. Nothing was saved.")
                            .arg(shownName(file), QString::fromLatin1(pin->sha256), QString::fromLatin1(received)));
    return std::nullopt;
}

void ReleaseCheck::start(const ReleaseFile& file, const FetchedSignature& signature)
{
    cancel();
    m_name = shownName(file);
    if (const std::optional<ReleaseVerdict> verdict = checkWithoutSignature(file))
        return m_report.report(*verdict);
    if (!signature.fetched)
        return m_report.report(accepted(ReleaseVerdict::Outcome::ChecksumOnly,
                                        QStringLiteral("Signature not found (%1); the file matches the catalogue's "
                                                       "SHA-256.")
                                            .arg(signature.reason)));
    m_signature->start(file.path, signature.bytes, m_pins.keysFile(file.fileName),
                       m_pins.find(file.fileName)->fingerprints);
}

void ReleaseCheck::startEarly(const QString& path, const QString& fileName, const QByteArray& signature)
{
    cancel();
    const std::optional<ReleasePin> pin = m_pins.find(fileName);
    if (!pin)
        return;
    m_signature->startStreaming(path, signature, m_pins.keysFile(fileName), pin->fingerprints);
}

void ReleaseCheck::fileGrew(qint64 bytes)
{
    m_signature->fileGrew(bytes);
}

void ReleaseCheck::fileTruncated()
{
    m_signature->fileTruncated();
}

void ReleaseCheck::complete(const ReleaseFile& file)
{
    const bool early = m_signature->isStreaming();
    m_name = shownName(file);
    if (const std::optional<ReleaseVerdict> verdict = checkWithoutSignature(file)) {
        cancel();
        return m_report.report(*verdict);
    }
    if (!early) {
        cancel();
        return m_report.report(rejected(QStringLiteral("%1: The signature could not be checked: its check was never "
                                                       "started. Nothing was saved.")
                                            .arg(m_name)));
    }
    m_signature->endOfFile(file.size);
}

void ReleaseCheck::cancel()
{
    m_report.cancel();
    m_signature->cancel();
}

bool ReleaseCheck::isRunning() const
{
    return m_report.isWaiting() || m_signature->isRunning();
}

void ReleaseCheck::onSignatureChecked(const SignatureVerdict& verdict)
{
    m_report.report(verdict.valid ? accepted(ReleaseVerdict::Outcome::Signed, verdict.text)
                                  : rejected(QStringLiteral("%1: %2 Nothing was saved.").arg(m_name, verdict.text)));
}
