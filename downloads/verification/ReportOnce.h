// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <utility>

// The contract every check here keeps with whoever started it: its result
// is reported exactly once, from the event loop (never from inside the call
// that produced it, so a caller may start a check and then connect to it, or
// delete it from the report), and never after it was cancelled.
//
// report() hands the result to the receiver on a later turn of the event
// loop; one that comes while a result waits or after one was delivered is
// ignored. cancel() drops a result on its way and opens a new round, in
// which the next report() counts again. Lives inside `context`, whose event
// queue carries the result: a context destroyed first takes the waiting
// result with it.
template<typename Result>
class ReportOnce final
{
    Q_DISABLE_COPY_MOVE(ReportOnce)

public:
    using Receiver = std::function<void(const Result&)>;

    ReportOnce(QObject* context, Receiver receiver)
        : m_context(context)
        , m_receiver(std::move(receiver))
    {
    }

    void report(Result result)
    {
        if (m_state != State::Open)
            return;
        m_state = State::Waiting;
        QMetaObject::invokeMethod(
            m_context,
            [this, round = m_round, result = std::move(result)] {
                // A cancel() since then, or a new round, makes this one stale.
                if (round != m_round || m_state != State::Waiting)
                    return;
                m_state = State::Reported;
                m_receiver(result);
            },
            Qt::QueuedConnection);
    }

    void cancel()
    {
        ++m_round;
        m_state = State::Open;
    }

    // A result was given to report() and has not reached the receiver yet.
    bool isWaiting() const { return m_state == State::Waiting; }

private:
    // Open: nothing reported this round. Waiting: a result is queued and
    // goes to the receiver next. Reported: the round is over until cancel().
    enum class State { Open, Waiting, Reported };

    QObject* m_context;
    Receiver m_receiver;
    State m_state = State::Open;
    quint64 m_round = 0;
};
