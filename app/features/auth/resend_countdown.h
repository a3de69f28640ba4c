#pragma once

// The wait before a new code may be asked for: 60 seconds counted down once a second on the
// given clock. The code screens read secondsLeft for their resend button; the timer stops at 0
// and with the countdown's owner.

#include "core/clock.h"

#include <QObject>

#include <optional>

namespace kp {

class ResendCountdown : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSeconds = 60;

    explicit ResendCountdown(int initialSeconds, QObject *parent = nullptr);
    ~ResendCountdown() override;

    /// The clock of the ticks (the system's unless set before the first start).
    void setClock(Clock *clock) { m_clock = clock; }
    int secondsLeft() const { return m_secondsLeft; }
    /// Seconds since the last start (60 minus what is left).
    int secondsWaited() const { return kSeconds - m_secondsLeft; }
    bool running() const { return m_timer.has_value(); }

    /// Cancels a running countdown and starts again from 60.
    void restart();
    /// Ends the countdown at 0 (the resend is allowed at once).
    void stopAtZero();
    /// Cancels the timer and leaves secondsLeft as it is.
    void cancel();

Q_SIGNALS:
    /// secondsLeft changed (once per tick, and on every start or stop).
    void changed();

private:
    void scheduleTick();
    void tick();

    Clock *m_clock = &Clock::system();
    int m_secondsLeft;
    std::optional<Clock::TimerId> m_timer;
};

} // namespace kp
