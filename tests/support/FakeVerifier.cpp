// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeVerifier.h"

#include <QFile>
#include <QTimer>

// Stands in for a verification: start() logs the input and the file's bytes in the shared list
// and, unless held, queues finish() on the event loop. cancel() marks that record and silences
// finish(), even one already queued.
FakeVerifier::FakeVerifier(VerificationOutcome outcome, bool hold, std::shared_ptr<QList<Record>> records)
    : m_outcome(std::move(outcome))
    , m_hold(hold)
    , m_records(std::move(records))
{
}

void FakeVerifier::start(const DownloadVerification& input)
{
    m_started = true;
    Record record;
    record.input = input;
    QFile part(input.partPath);
    record.partContents = part.open(QIODevice::ReadOnly) ? part.readAll() : QByteArray("<missing>");
    // An index stays valid when later appends move the records.
    m_index = int(m_records->size());
    m_records->append(record);
    if (!m_hold)
        QTimer::singleShot(0, this, &FakeVerifier::finish);
}

void FakeVerifier::cancel()
{
    m_cancelled = true;
    if (m_index >= 0)
        (*m_records)[m_index].cancelled = true;
}

void FakeVerifier::finish()
{
    if (m_started && !m_cancelled)
        Q_EMIT finished(m_outcome);
}
