#pragma once

// Driving coroutines in tests without sleeping: a signal the test fires by hand, and a call
// that runs the queued calls through which signal waits resume.

#include <QCoreApplication>
#include <QObject>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace kp::test {

class ManualSignal : public QObject
{
    Q_OBJECT
public:
    void fire() { Q_EMIT fired(); }
    /// Completes when the test fires the signal.
    QCoro::Task<void> wait() { co_await qCoro(this, &ManualSignal::fired); }

Q_SIGNALS:
    void fired();
};

/// Runs what is queued, a few rounds deep.
inline void settle()
{
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
}

} // namespace kp::test
