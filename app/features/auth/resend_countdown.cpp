/*
 * Counts down by scheduling one tick at a time on the clock. m_timer holds an id only while a tick
 * is pending, which is what running() reports, so each tick clears it before scheduling the next.
 */
#include "features/auth/resend_countdown.h"

#include <QPointer>

namespace kp {

ResendCountdown::ResendCountdown(int initialSeconds, QObject *parent)
    : QObject(parent)
    , m_secondsLeft(initialSeconds)
{ }

ResendCountdown::~ResendCountdown()
{
    cancel();
}

void ResendCountdown::restart()
{
    cancel();
    m_secondsLeft = kSeconds;
    scheduleTick();
    emit changed();
}

void ResendCountdown::stopAtZero()
{
    cancel();
    m_secondsLeft = 0;
    emit changed();
}

void ResendCountdown::cancel()
{
    if (m_timer)
        m_clock->cancel(*m_timer);
    m_timer.reset();
}

void ResendCountdown::scheduleTick()
{
    QPointer<ResendCountdown> self(this);
    m_timer = m_clock->schedule(1'000, [self] {
        if (self)
            self->tick();
    });
}

void ResendCountdown::tick()
{
    m_timer.reset();
    // At 1 the count drops to 0 and nothing more is scheduled.
    if (m_secondsLeft > 1) {
        --m_secondsLeft;
        scheduleTick();
    } else {
        m_secondsLeft = 0;
    }
    emit changed();
}

} // namespace kp
