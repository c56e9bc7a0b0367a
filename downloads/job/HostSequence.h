// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QUrl>

// The hosts one download may ask, in turn: the address the user chose, then
// each mirror of a pinned file in order. And what is known of the .part as
// they change: which host its first byte came from, and whether the running
// digest, or the last reading back, still covers it. A pinned file on its way
// to the next host keeps its bytes (the pin checks the whole at the end), so
// reading them back would only delay the rest.
class HostSequence
{
public:
    HostSequence(const QUrl& chosen, const QList<QUrl>& mirrors);

    // Where the file lies on the host now asked, before any redirect.
    QUrl url() const { return m_host == 0 ? m_chosen : m_mirrors.at(m_host - 1); }
    // 0 for the address chosen, n for the n-th mirror.
    int current() const { return m_host; }
    int mirrorCount() const { return int(m_mirrors.size()); }
    bool hasMirrors() const { return !m_mirrors.isEmpty(); }
    bool hasNext() const { return m_host < m_mirrors.size(); }
    // Only while hasNext().
    void next() { ++m_host; }
    // Every host has another turn, from the address chosen on; false when
    // that is the one asked already.
    bool backToChosen();

    // The .part was emptied: its bytes come from the host now asked, into a
    // new digest.
    void startedOver();
    // bytes more were written to the .part, and handed to the digest.
    void wrote(qint64 bytes);
    // The .part was cut back: what was read back of it is not there any more.
    void cutBack();
    // The .part is being read back into a new digest.
    void readingBack();
    // The reading back ended, at length; whole when every byte was read.
    void readBack(qint64 length, bool whole);

    // Whether the .part's first byte came from another host than the one now
    // asked: a file put together from two hosts' bytes.
    bool isSpliced() const { return m_partHost != m_host; }
    // Whether the running digest has taken in the first length bytes of the
    // .part and only those, so that a pinned file moving on (movingOn: in the
    // same run, not after a pause or the user's retry) may resume without
    // reading them back. The job still checks the file is the one it wrote.
    bool digestGoesOn(qint64 length, bool movingOn) const;
    // Whether the .part was read back whole at length for the attempt that
    // just failed, and nothing was written since: reading it again would find
    // the same bytes.
    bool readBackStillHolds(qint64 length) const { return m_readBackAt == length; }

private:
    QUrl m_chosen;
    QList<QUrl> m_mirrors;
    int m_host = 0;
    int m_partHost = 0;       // the host the .part's first byte came from
    qint64 m_readBackAt = -1; // the length of the .part as last read back whole, while nothing more was written
    // The bytes the running digest has taken in; -1 while a reading back is under way.
    qint64 m_digestLength = 0;
};
