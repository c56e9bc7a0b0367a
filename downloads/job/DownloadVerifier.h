// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

// What a verifier is given once a download's bytes are all on disk, before
// the file gets its final name.
struct DownloadVerification
{
    QString partPath;  // the complete, flushed file, still under its .part name
    QUrl requestedUrl; // as navigated, before any redirects
    QUrl finalUrl;     // where the bytes came from, after redirects
    qint64 size = 0;
    QString sha256; // lower-case hex
};

struct VerificationOutcome
{
    bool accepted = false;
    // Shown on the receipt when accepted: "Signed by NAME <address>, key
    // FINGERPRINT", or why the file was not verified.
    QString receiptLine;
    // Why the file was refused, as the verifier's own code with its facts
    // (the catalogue's verifier gives its ReleaseVerdict); the job only
    // carries it, to be worded where the failure is shown. None when the
    // verifier says no more than that it refused the file.
    QVariant refusal;
    // Refused because its bytes are not the ones pinned: another copy of
    // the file may still be the right one.
    bool wrongBytes = false;
};

Q_DECLARE_METATYPE(VerificationOutcome)

// Checks a finished download before it is given its name (a signature
// checker, for one). start() is called once; finished() must follow exactly
// once, from the event loop or at once, unless cancel() came first. After
// cancel() it must not emit and must stop any work it started.
//
// A verifier may begin while the bytes still arrive, so that little is left
// to do after the last one: it is told when the .part is created, how much
// of it is written, and when it is cut back to nothing to start over. It
// must not emit before start(), and cancel() may come at any point.
class DownloadVerifier : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadVerifier)

public:
    explicit DownloadVerifier(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
    ~DownloadVerifier() override = default;

    // The .part exists (empty) and the transfer into it begins.
    virtual void transferStarted(const QString& partPath, const QUrl& requestedUrl)
    {
        Q_UNUSED(partPath);
        Q_UNUSED(requestedUrl);
    }
    // The .part now holds `bytesOnDisk` bytes, each written through.
    virtual void transferProgressed(qint64 bytesOnDisk) { Q_UNUSED(bytesOnDisk); }
    // The .part was truncated: what was read from it before is no longer its content.
    virtual void transferRestarted() { }

    virtual void start(const DownloadVerification& input) = 0;
    virtual void cancel() = 0;

Q_SIGNALS:
    void finished(const VerificationOutcome& outcome);
};
