// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/job/DownloadSettings.h"
#include "downloads/job/DownloadVerifier.h"
#include "downloads/transport/HttpTransfer.h"
#include "downloads/verification/ReleaseCheck.h"
#include "downloads/verification/ReportOnce.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class CatalogueMirrors;
class CataloguePins;
class QTimer;

// Checks a download of a catalogue file before it gets its name: its size and
// SHA-256 against the catalogue's pins, then the detached signature published
// at the file's address + ".sig" (held in memory, capped, fetched with the
// download's own HTTP settings) against the keys pinned for that file. A
// download whose address is not the catalogue's prefix + a file name, or
// whose file is not pinned, is saved with a receipt saying why it was not
// verified.
//
// For a pinned file the .sig is fetched as soon as the download begins, and
// gpgv reads the .part while it grows; the size and SHA-256 are still checked
// first once the file is complete. A .sig the catalogue's host does not give
// is asked of each mirror in turn: it is checked against the pinned keys
// wherever it came from.
class CatalogueVerifier final : public DownloadVerifier
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CatalogueVerifier)

public:
    static constexpr std::chrono::milliseconds kDefaultSignatureTimeLimit{60'000};

    struct Setup
    {
        std::shared_ptr<CataloguePins> pins; // read at the first catalogue file
        QString addressPrefix;               // the catalogue's download-address prefix
        HttpTransfer::Settings http;         // the download's own
        QString gpgvProgram = QStringLiteral("gpgv");
        // The .sig has this long from its request to its last byte; one that
        // comes slower counts as not fetched, and the pinned SHA-256 decides.
        std::chrono::milliseconds signatureTimeLimit = kDefaultSignatureTimeLimit;
        // Asked for the .sig the catalogue's host does not give; read, like
        // the pins, at the first catalogue file. None when null.
        std::shared_ptr<CatalogueMirrors> mirrors{};
    };

    explicit CatalogueVerifier(Setup setup, QObject* parent = nullptr);

    // Verifiers for the downloads of the catalogue in `catalogueFolder` whose
    // addresses begin with `addressPrefix`, against the pins file beside it
    // (Pimbro.pins). The file is read at the first download of a catalogue
    // file, not here, so start-up does not wait for it; then it is kept.
    static VerifierFactory factory(const QString& catalogueFolder, const QString& addressPrefix,
                                   std::chrono::milliseconds signatureTimeLimit = kDefaultSignatureTimeLimit);
    // The mirrors (from Pimbro.mirrors beside the catalogue) of a pinned
    // catalogue file, read when the first one is asked for; an unpinned file,
    // one outside the catalogue, or one whose pins file is refused has none.
    static MirrorFinder mirrorFinder(const QString& catalogueFolder, const QString& addressPrefix);

    void transferStarted(const QString& partPath, const QUrl& requestedUrl) override;
    void transferProgressed(qint64 bytesOnDisk) override;
    void transferRestarted() override;
    void start(const DownloadVerification& input) override;
    void cancel() override;

    // The catalogue file name an address was navigated as: the address less
    // the prefix; empty when the address is not the prefix + a name.
    static QString catalogueFileName(const QUrl& requestedUrl, const QString& addressPrefix);
    // Where a file's detached signature is published.
    static QUrl signatureUrl(const QUrl& fileUrl);

private:
    enum class Stage {
        // The file is arriving; for a pinned file the .sig is fetched
        // meanwhile. A .sig that comes leads to Streaming, start() to Checking.
        Receiving,
        // The .sig came first: gpgv reads the .part as it grows, told of
        // every write. start() leads to Checking.
        Streaming,
        // The file is complete: the pins decide, or the .sig is still
        // fetched, or gpgv finishes. The verdict leads to Done.
        Checking,
        // The outcome is reported (or on its way); nothing more is said.
        Done,
        // cancel() came, from any stage: nothing more is done or said.
        Cancelled,
    };
    // Takes the next stage, if the way from the current one allows it.
    bool moveTo(Stage next);

    void fetchSignature(const QUrl& fileUrl);
    // Asks the next mirror for the .sig the last host did not give; false when none is left.
    bool fetchSignatureElsewhere();
    void takeSignatureMirrors();
    void onSignatureHead();
    void onSignatureData();
    void onSignatureFinished();
    void onSignatureTooSlow();
    void stopSignatureFetch();
    void makeCheck(const ReleasePins& pins);
    void takeSignature(const FetchedSignature& signature);
    void finish(const ReleaseVerdict& verdict);

    Setup m_setup;
    ReleaseFile m_file;
    // Goes with the verifier: it is never destroyed from within the fetch's
    // signals, as it reports only from the event loop.
    std::unique_ptr<HttpTransfer> m_signatureFetch;
    QTimer* m_signatureDeadline = nullptr; // runs while m_signatureFetch does
    QByteArray m_signatureBytes;
    QList<QUrl> m_signatureMirrors; // the file's addresses on the mirrors not yet asked for its .sig
    ReleaseCheck* m_check = nullptr;
    std::optional<FetchedSignature> m_earlySignature; // the .sig, when it came before the file was complete
    qint64 m_bytesOnDisk = 0;                         // of the .part, while it grows
    Stage m_stage = Stage::Receiving;
    ReportOnce<VerificationOutcome> m_report;
};
