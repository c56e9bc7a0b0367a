// SPDX-License-Identifier: GPL-3.0-or-later
#include "downloads/job/HostSequence.h"

// Keeps a host index, 0 for the chosen address and n for the n-th mirror, and beside it byte
// counts that tell whether the digest or the last reading back still matches the .part.
HostSequence::HostSequence(const QUrl& chosen, const QList<QUrl>& mirrors)
    : m_chosen(chosen)
    , m_mirrors(mirrors)
{
}

bool HostSequence::backToChosen()
{
    if (m_host == 0)
        return false;
    m_host = 0;
    return true;
}

void HostSequence::startedOver()
{
    m_readBackAt = -1;
    m_partHost = m_host;
    m_digestLength = 0;
}

void HostSequence::wrote(qint64 bytes)
{
    // At -1 the count stays put: adding 100 bytes would give 99, which could pass for a real
    // length.
    if (m_digestLength >= 0)
        m_digestLength += bytes;
    m_readBackAt = -1;
}

void HostSequence::cutBack()
{
    m_readBackAt = -1;
}

void HostSequence::readingBack()
{
    m_digestLength = -1;
}

void HostSequence::readBack(qint64 length, bool whole)
{
    m_readBackAt = whole ? length : -1;
    m_digestLength = whole ? length : -1;
}

bool HostSequence::digestGoesOn(qint64 length, bool movingOn) const
{
    return movingOn && hasMirrors() && m_digestLength == length;
}
