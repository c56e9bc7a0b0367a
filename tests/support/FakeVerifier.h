// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "downloads/job/DownloadVerifier.h"

#include <QByteArray>
#include <QList>

#include <memory>

// A verifier for tests: records what it was given (and the file's bytes at
// that moment), then gives the outcome it was told to, from the event loop,
// unless it is held (hold = true) until finish() or cancelled first.
class FakeVerifier final : public DownloadVerifier
{
    Q_OBJECT

public:
    struct Record
    {
        DownloadVerification input;
        QByteArray partContents; // the .part as it was when verification started
        bool cancelled = false;
    };

    // Every verifier made by a factory writes into one shared record list.
    FakeVerifier(VerificationOutcome outcome, bool hold, std::shared_ptr<QList<Record>> records);

    void start(const DownloadVerification& input) override;
    void cancel() override;
    void finish();

private:
    VerificationOutcome m_outcome;
    bool m_hold;
    bool m_started = false;
    bool m_cancelled = false;
    int m_index = -1;
    std::shared_ptr<QList<Record>> m_records;
};
