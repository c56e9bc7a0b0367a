// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <memory>

// Puts what was written to an open file on its disk (fdatasync) on a thread
// of its own, so a slow disk never holds the event loop up, not even when the
// download ends or is cancelled mid-sync: the thread syncs a duplicate of the
// descriptor, which it closes itself. One request is worked on at a time and
// one more waits; a newer one takes the waiting one's place, as it covers
// every byte that one did. synced() comes from the event loop of the thread
// that made it, and only for requests made since the last forget().
class PartSync final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PartSync)

public:
    explicit PartSync(QObject* parent = nullptr);
    // Forgets; a sync under way ends on its own.
    ~PartSync() override;

    // The first `length` bytes of fd are to reach the disk. The thread starts
    // at the first request.
    void request(int fd, qint64 length);
    // Whether a request waits or is being worked on.
    bool busy() const;
    // Nothing asked before is reported; a sync under way still runs.
    void forget();

Q_SIGNALS:
    // Every byte up to length was on the disk when the sync returned. A sync
    // that failed says nothing: what reached the disk is not known.
    void synced(qint64 length);

private:
    struct Shared;
    static void run(const std::shared_ptr<Shared>& shared);

    // The thread's state; it outlives this object while a last sync ends.
    std::shared_ptr<Shared> m_shared;
};
