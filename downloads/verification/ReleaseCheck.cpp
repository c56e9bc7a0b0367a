// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/verification/ReleaseCheck.h"

#include "downloads/verification/SignatureCheck.h"
#include "downloads/verification/VerificationText.h"

#include <algorithm>
#include <array>

namespace {

using Outcome = ReleaseVerdict::Outcome;
using Reason = ReleaseVerdict::Reason;

QString shownName(const ReleaseFile& file)
{
    // A file that is not from the catalogue has no name there, so its path on disk stands in.
    // Either way only the part after the last slash is shown: "foo/1.2/foo.tar.gz" becomes
    // "foo.tar.gz".
    const QString name = file.fileName.isEmpty() ? file.path : file.fileName;
    return name.section(u'/', -1);
}

ReleaseVerdict verdictOn(const ReleaseFile& file, Reason reason)
{
    // Sets only what every verdict shares. A caller whose reason has further details, such as
    // sizes or a signature, must add them before reporting, because the reason's row in kReasons
    // reads them when the sentence is made.
    return {.reason = reason, .name = shownName(file), .fileName = file.fileName};
}

// What a reason makes of the file, and how it is told: the receipt when the
// file is kept, what refused it when it is not.
struct ReasonRow
{
    Reason reason;
    Outcome outcome;
    // A plain function pointer, so the table can be constexpr; the lambdas in it can capture
    // nothing and take all details from the verdict.
    QString (*words)(const ReleaseVerdict& verdict);
};

QString hex(const QByteArray& sha256)
{
    return QString::fromLatin1(sha256);
}

// Row i is the row of reason i, so that a reason finds its row by its value.
constexpr std::array kReasons{
    ReasonRow{Reason::SignatureVerified, Outcome::Signed,
              [](const ReleaseVerdict& verdict) { return verdict.signature.text(); }},
    ReasonRow{Reason::SignatureMissing, Outcome::ChecksumOnly,
              [](const ReleaseVerdict& verdict) {
                  return downloadText::checksumOnly(downloadText::signatureMissing(verdict.whyNoSignature));
              }},
    ReasonRow{Reason::NotFromCatalogue, Outcome::Unpinned,
              [](const ReleaseVerdict&) { return downloadText::notFromCatalogue(); }},
    ReasonRow{Reason::NotPinned, Outcome::Unpinned,
              [](const ReleaseVerdict& verdict) { return downloadText::notPinned(verdict.fileName); }},
    ReasonRow{Reason::NoPinsFile, Outcome::Unpinned,
              [](const ReleaseVerdict& verdict) { return downloadText::noPinsFile(verdict.detail); }},
    ReasonRow{Reason::PinsUnreadable, Outcome::Rejected,
              [](const ReleaseVerdict& verdict) { return downloadText::pinsUnreadable(verdict.name, verdict.detail); }},
    ReasonRow{Reason::SizeMismatch, Outcome::Rejected,
              [](const ReleaseVerdict& verdict) {
                  return downloadText::sizeMismatch(verdict.name, verdict.expectedSize, hex(verdict.expectedSha256),
                                                    verdict.receivedSize, hex(verdict.receivedSha256));
              }},
    ReasonRow{Reason::Sha256Mismatch, Outcome::Rejected,
              [](const ReleaseVerdict& verdict) {
                  return downloadText::sha256Mismatch(verdict.name, hex(verdict.expectedSha256),
                                                      hex(verdict.receivedSha256));
              }},
    ReasonRow{Reason::SignatureRefused, Outcome::Rejected,
              [](const ReleaseVerdict& verdict) {
                  return downloadText::signatureRefused(verdict.name, verdict.signature.text());
              }},
    ReasonRow{Reason::CheckNeverStarted, Outcome::Rejected,
              [](const ReleaseVerdict& verdict) {
                  return downloadText::signatureRefused(verdict.name, downloadText::signatureCheckNeverStarted());
              }},
};
// A plain loop: clang, which builds the fuzzers, cannot yet use the
// standard library's ranges here.
constexpr bool rowsInReasonOrder()
{
    for (std::size_t i = 0; i < kReasons.size(); ++i) {
        if (std::size_t(kReasons[i].reason) != i)
            return false;
    }
    return true;
}
// Guards the direct indexing in rowOf(): two swapped rows would give a reason another one's
// outcome, and could turn a rejection into an acceptance.
static_assert(rowsInReasonOrder(), "a row out of its reason's place");
// The order check alone would pass a table that stops too early. CheckNeverStarted has the value
// 9, so there must be ten rows; a reason added after it must take its place in this line.
static_assert(kReasons.size() == std::size_t(Reason::CheckNeverStarted) + 1, "the last reason without its row");

const ReasonRow& rowOf(Reason reason)
{
    Q_ASSERT(std::size_t(reason) < kReasons.size());
    return kReasons[std::size_t(reason)];
}

} // namespace

ReleaseVerdict::Outcome ReleaseVerdict::outcome() const
{
    // The outcome is looked up and not stored, so a verdict cannot carry a reason and an outcome
    // that disagree.
    return rowOf(reason).outcome;
}

QString ReleaseVerdict::receipt() const
{
    // receipt() and refusal() use the same words function, and accepted() decides which of the two
    // returns it. For any verdict one of them is therefore empty by design.
    return accepted() ? rowOf(reason).words(*this) : QString();
}

QString ReleaseVerdict::refusal() const
{
    return accepted() ? QString() : rowOf(reason).words(*this);
}

QString ReleaseVerdict::failure() const
{
    return accepted() ? QString() : downloadText::nothingSaved(refusal());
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
    // Runs while m_report and the SignatureCheck still exist. The latter is a child object,
    // deleted only by the QObject destructor after this class's own members are gone.
    cancel();
}

void ReleaseCheck::setGpgvProgram(const QString& program)
{
    m_signatureCheck->setGpgvProgram(program);
}

std::optional<ReleaseVerdict> ReleaseCheck::checkWithoutSignature(const ReleaseFile& file) const
{
    // The order sets which reason is told: a file without a catalogue name is NotFromCatalogue, a
    // named one without a pin NotPinned. Both are accepted as unpinned, and neither reaches gpgv.
    if (file.fileName.isEmpty())
        return verdictOn(file, Reason::NotFromCatalogue);
    const std::optional<ReleasePin> pin = m_pins.find(file.fileName);
    if (!pin)
        return verdictOn(file, Reason::NotPinned);
    // ReleasePins keeps its digests in lower case, so the received one is brought to the same form
    // before the bytes are compared.
    const QByteArray received = file.sha256.toLower();
    if (file.size == pin->size && received == pin->sha256)
        return std::nullopt;
    // A wrong size wins over a wrong digest: with 100 bytes pinned and 90 received, the reason is
    // SizeMismatch although the SHA-256 will differ too.
    ReleaseVerdict verdict = verdictOn(file, file.size != pin->size ? Reason::SizeMismatch : Reason::Sha256Mismatch);
    verdict.expectedSize = pin->size;
    verdict.expectedSha256 = pin->sha256;
    verdict.receivedSize = file.size;
    verdict.receivedSha256 = received;
    return verdict;
}

void ReleaseCheck::start(const ReleaseFile& file, const FetchedSignature& signature)
{
    // Must come first, so that a verdict still under way for the previous file cannot be reported
    // once m_file names the new one.
    cancel();
    m_file = file;
    if (const std::optional<ReleaseVerdict> verdict = checkWithoutSignature(file))
        return m_report.report(*verdict);
    if (!signature.fetched) {
        ReleaseVerdict verdict = verdictOn(file, Reason::SignatureMissing);
        verdict.whyNoSignature = signature.why;
        return m_report.report(verdict);
    }
    // The pin can be dereferenced without a test: checkWithoutSignature() returned nothing, which
    // it does only after finding the pin for this same name.
    m_signatureCheck->start(file.path, signature.bytes, m_pins.keysFile(file.fileName),
                            m_pins.find(file.fileName)->fingerprints);
}

void ReleaseCheck::startEarly(const QString& path, const QString& fileName, const QByteArray& signature)
{
    cancel();
    const std::optional<ReleasePin> pin = m_pins.find(fileName);
    // Without a pin there are no fingerprints to check against, so gpgv is not started. complete()
    // then finds the pin missing as well and reports that, before it asks whether a check was
    // under way.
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
    m_file = file;
    if (const std::optional<ReleaseVerdict> verdict = checkWithoutSignature(file)) {
        // Stops gpgv before the mismatch is reported, so that its own verdict cannot follow as a
        // second result for the same file.
        cancel();
        return m_report.report(*verdict);
    }
    // The file matches its pin, but no streaming check is there to finish. This is a rejection and
    // not ChecksumOnly, which is kept for a signature that could not be had.
    if (!early) {
        cancel();
        return m_report.report(verdictOn(file, Reason::CheckNeverStarted));
    }
    // The size has just been matched against the pin, and tells the streaming check where the file
    // ends. The verdict then arrives through onSignatureChecked().
    m_signatureCheck->endOfFile(file.size);
}

void ReleaseCheck::cancel()
{
    // Both are needed: a verdict may be waiting in m_report with gpgv already done, or gpgv may be
    // running with nothing to report yet. isRunning() asks the same two.
    m_report.cancel();
    m_signatureCheck->cancel();
}

bool ReleaseCheck::isRunning() const
{
    return m_report.isWaiting() || m_signatureCheck->isRunning();
}

void ReleaseCheck::onSignatureChecked(const SignatureVerdict& signature)
{
    // m_file was set by start() or complete(), since the signature's verdict does not say which
    // file it belongs to.
    ReleaseVerdict verdict =
        verdictOn(m_file, signature.valid() ? Reason::SignatureVerified : Reason::SignatureRefused);
    verdict.signature = signature;
    m_report.report(verdict);
}
