// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/verification/ReleaseCheck.h"

#include "downloads/job/DownloadText.h"
#include "downloads/verification/SignatureCheck.h"

namespace {

using Reason = ReleaseVerdict::Reason;

// Takes the last part after a slash: "tools/setup.exe" is shown as "setup.exe", and a name without
// a slash is shown whole. A file with no catalogue name is shown by its path on disk instead.
QString shownName(const ReleaseFile& file)
{
    const QString name = file.fileName.isEmpty() ? file.path : file.fileName;
    return name.section(u'/', -1);
}

ReleaseVerdict verdictOn(const ReleaseFile& file, Reason reason)
{
    return {.reason = reason, .name = shownName(file), .fileName = file.fileName};
}

} // namespace

// Every rejecting reason breaks out to the final return, so a value that matches no case also ends
// as Rejected; accepting a file takes an explicit case.
ReleaseVerdict::Outcome ReleaseVerdict::outcome() const
{
    switch (reason) {
    case Reason::SignatureVerified:
        return Outcome::Signed;
    case Reason::SignatureMissing:
        return Outcome::ChecksumOnly;
    case Reason::NotFromCatalogue:
    case Reason::NotPinned:
    case Reason::NoPinsFile:
        return Outcome::Unpinned;
    case Reason::PinsUnreadable:
    case Reason::SizeMismatch:
    case Reason::Sha256Mismatch:
    case Reason::SignatureRefused:
    case Reason::CheckNeverStarted:
        break;
    }
    return Outcome::Rejected;
}

// Empty for exactly the reasons that outcome() rejects; failure() covers those and is empty for
// the rest. A new reason has to be placed in all three switches.
QString ReleaseVerdict::receipt() const
{
    switch (reason) {
    case Reason::SignatureVerified:
        return signature.text();
    case Reason::SignatureMissing:
        return downloadText::checksumOnly(whyNoSignature);
    case Reason::NotFromCatalogue:
        return downloadText::notFromCatalogue();
    case Reason::NotPinned:
        return downloadText::notPinned(fileName);
    case Reason::NoPinsFile:
        return downloadText::noPinsFile(detail);
    case Reason::PinsUnreadable:
    case Reason::SizeMismatch:
    case Reason::Sha256Mismatch:
    case Reason::SignatureRefused:
    case Reason::CheckNeverStarted:
        break;
    }
    return QString();
}

QString ReleaseVerdict::failure() const
{
    const auto refused = [](const QString& why) { return downloadText::nothingSaved(why); };
    switch (reason) {
    case Reason::PinsUnreadable:
        return refused(downloadText::pinsUnreadable(name, detail));
    case Reason::SizeMismatch:
        return refused(downloadText::sizeMismatch(name, expectedSize, QString::fromLatin1(expectedSha256), receivedSize,
                                                  QString::fromLatin1(receivedSha256)));
    case Reason::Sha256Mismatch:
        return refused(downloadText::sha256Mismatch(name, QString::fromLatin1(expectedSha256),
                                                    QString::fromLatin1(receivedSha256)));
    case Reason::SignatureRefused:
        return refused(downloadText::signatureRefused(name, signature.text()));
    case Reason::CheckNeverStarted:
        return refused(downloadText::signatureRefused(name, downloadText::signatureCheckNeverStarted()));
    case Reason::SignatureVerified:
    case Reason::SignatureMissing:
    case Reason::NotFromCatalogue:
    case Reason::NotPinned:
    case Reason::NoPinsFile:
        break;
    }
    return QString();
}

ReleaseCheck::ReleaseCheck(ReleasePins pins, QObject* parent)
    : QObject(parent)
    , m_pins(std::move(pins))
    , m_signatureCheck(new SignatureCheck(this))
    , m_report(this, [this](const ReleaseVerdict& verdict) { Q_EMIT finished(verdict); })
{
    connect(m_signatureCheck, &SignatureCheck::finished, this, &ReleaseCheck::onSignatureChecked);
}

ReleaseCheck::~ReleaseCheck()
{
    // The SignatureCheck is a child, deleted only in QObject's destructor, when m_report and
    // m_file are already gone. Cancelling here stops it while they still exist.
    cancel();
}

void ReleaseCheck::setGpgvProgram(const QString& program)
{
    m_signatureCheck->setGpgvProgram(program);
}

std::optional<ReleaseVerdict> ReleaseCheck::checkWithoutSignature(const ReleaseFile& file) const
{
    if (file.fileName.isEmpty())
        return verdictOn(file, Reason::NotFromCatalogue);
    const std::optional<ReleasePin> pin = m_pins.find(file.fileName);
    if (!pin)
        return verdictOn(file, Reason::NotPinned);
    // Only the received digest is lowered, so "AB12" matches a pin of "ab12", while a pin holding
    // upper case would match nothing.
    const QByteArray received = file.sha256.toLower();
    if (file.size == pin->size && received == pin->sha256)
        return std::nullopt;
    // The size is named first when both differ: with 1000 bytes pinned and 990 received, the
    // reason is SizeMismatch, although the digest will differ too.
    ReleaseVerdict verdict = verdictOn(file, file.size != pin->size ? Reason::SizeMismatch : Reason::Sha256Mismatch);
    verdict.expectedSize = pin->size;
    verdict.expectedSha256 = pin->sha256;
    verdict.receivedSize = file.size;
    verdict.receivedSha256 = received;
    return verdict;
}

void ReleaseCheck::start(const ReleaseFile& file, const FetchedSignature& signature)
{
    // Drops a verdict still waiting and a gpgv still running, so the result for an earlier file
    // can't be reported under the new m_file.
    cancel();
    m_file = file;
    if (const std::optional<ReleaseVerdict> verdict = checkWithoutSignature(file))
        return m_report.report(*verdict);
    // Reached only when size and SHA-256 match the pin, which is why a missing signature still
    // gives an accepted verdict.
    if (!signature.fetched) {
        ReleaseVerdict verdict = verdictOn(file, Reason::SignatureMissing);
        verdict.whyNoSignature = signature.reason;
        return m_report.report(verdict);
    }
    // find() can be dereferenced unchecked: a name without a pin has already returned above with
    // NotPinned.
    m_signatureCheck->start(file.path, signature.bytes, m_pins.keysFile(file.fileName),
                            m_pins.find(file.fileName)->fingerprints);
}

void ReleaseCheck::startEarly(const QString& path, const QString& fileName, const QByteArray& signature)
{
    cancel();
    const std::optional<ReleasePin> pin = m_pins.find(fileName);
    // Nothing is reported for an unpinned name here; complete() looks it up again and gives
    // NotPinned.
    if (!pin)
        return;
    m_signatureCheck->startStreaming(path, signature, m_pins.keysFile(fileName), pin->fingerprints);
}

void ReleaseCheck::fileGrew(qint64 bytes)
{
    m_signatureCheck->fileGrew(bytes);
}

void ReleaseCheck::fileTruncated()
{
    m_signatureCheck->fileTruncated();
}

void ReleaseCheck::complete(const ReleaseFile& file)
{
    const bool early = m_signatureCheck->isStreaming();
    // Must be set before endOfFile(), because onSignatureChecked() takes the names in the verdict
    // from m_file.
    m_file = file;
    if (const std::optional<ReleaseVerdict> verdict = checkWithoutSignature(file)) {
        cancel();
        return m_report.report(*verdict);
    }
    // With no streaming check there is no gpgv verdict to wait for, so the refusal is reported
    // here; otherwise finished() would never come.
    if (!early) {
        cancel();
        return m_report.report(verdictOn(file, Reason::CheckNeverStarted));
    }
    m_signatureCheck->endOfFile(file.size);
}

// A verdict can be pending in either place, waiting in m_report or still being worked out by gpgv,
// so both are cancelled.
void ReleaseCheck::cancel()
{
    m_report.cancel();
    m_signatureCheck->cancel();
}

bool ReleaseCheck::isRunning() const
{
    return m_report.isWaiting() || m_signatureCheck->isRunning();
}

void ReleaseCheck::onSignatureChecked(const SignatureVerdict& signature)
{
    ReleaseVerdict verdict =
        verdictOn(m_file, signature.valid() ? Reason::SignatureVerified : Reason::SignatureRefused);
    // Kept for a refusal as well as a success: receipt() and failure() both take their words from
    // it.
    verdict.signature = signature;
    m_report.report(verdict);
}
