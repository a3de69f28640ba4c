#pragma once

// Driving coroutines in tests without sleeping: a signal the test fires by hand; the queued
// calls through which signal waits resume run with settleRounds().

#include "support/settle.h"

#include <QObject>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace kp::test {

class ManualSignal : public QObject
{
    Q_OBJECT
public:
    void fire() { emit fired(); }
    /// Completes when the test fires the signal.
    QCoro::Task<void> wait() { co_await qCoro(this, &ManualSignal::fired); }

Q_SIGNALS:
    void fired();
};

} // namespace kp::test
