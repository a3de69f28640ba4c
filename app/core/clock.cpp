/*
 * Supplies real timers and random ids for the running program, and a steppable clock and counted
 * ids for tests. Both clocks drop a pending call from their map before running it, so a callback
 * may schedule or cancel without disturbing the entry being fired. sleep() uses only schedule(),
 * so it works on either clock.
 */
#include "core/clock.h"

#include "core/signal_wait.h"

#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <limits>

namespace kp {

namespace {

class SleepSignal : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void fired();
};

class SystemClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }

    TimerId schedule(qint64 ms, std::function<void()> fn) override
    {
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        // A call fires at its time: a coarse timer may fire up to 5 % early or late (a 300 ms
        // typing pause ending 15 ms before a key that came within it).
        timer->setTimerType(Qt::PreciseTimer);
        TimerId id;
        {
            QMutexLocker lock(&m_mutex);
            id = m_next++;
            m_timers.insert(id, timer);
        }
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, fn = std::move(fn)] {
            {
                QMutexLocker lock(&m_mutex);
                m_timers.remove(id);
            }
            // The running lambda belongs to this timer's connection, so the timer is deleted
            // later, from the event loop, and not under its own callback.
            timer->deleteLater();
            fn();
        });
        // QTimer takes an int: a negative delay becomes 0, and one beyond 2147483647 ms, about
        // 24.8 days, is cut to that.
        timer->start(int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
        return id;
    }

    void cancel(TimerId id) override
    {
        QMutexLocker lock(&m_mutex);
        if (QTimer *t = m_timers.take(id)) {
            t->stop();
            t->deleteLater();
        }
    }

private:
    QMutex m_mutex;
    TimerId m_next = 1;
    QHash<TimerId, QTimer *> m_timers;
};

class SystemIds : public IdSource
{
public:
    QString newId() override { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
};

} // namespace

QCoro::Task<void> Clock::sleep(qint64 ms)
{
    SleepSignal signal;
    // The signal object lives in this coroutine's frame. If the frame is destroyed during the
    // wait, the guard turns null and the call that is still scheduled does nothing.
    schedule(ms, [guard = QPointer<SleepSignal>(&signal)] {
        if (guard)
            emit guard->fired();
    });
    co_await nextSignal(&signal, &SleepSignal::fired);
}

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

Clock::TimerId FakeClock::schedule(qint64 ms, std::function<void()> fn)
{
    const TimerId id = m_next++;
    // The key is the due time, then the id, so calls due at the same millisecond fire in the order
    // they were scheduled.
    m_timers.emplace(
        std::make_pair(m_now.toMSecsSinceEpoch() + std::max<qint64>(ms, 0), id), std::move(fn));
    return id;
}

void FakeClock::cancel(TimerId id)
{
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
        if (it->first.second == id) {
            m_timers.erase(it);
            return;
        }
}

void FakeClock::advance(qint64 ms)
{
    const qint64 target = m_now.toMSecsSinceEpoch() + ms;
    // The map is read afresh each round, so calls added by a callback also fire if they fall due
    // by the target. With advance(100), a call due at 40 that schedules another 50 ms ahead leads
    // to firings at 40 and 90, and the clock ends at 100.
    while (!m_timers.empty() && m_timers.begin()->first.first <= target) {
        auto it = m_timers.begin();
        m_now = QDateTime::fromMSecsSinceEpoch(it->first.first, Qt::UTC);
        auto fn = std::move(it->second);
        m_timers.erase(it);
        fn();
    }
    m_now = QDateTime::fromMSecsSinceEpoch(target, Qt::UTC);
}

IdSource &IdSource::system()
{
    static SystemIds ids;
    return ids;
}

QString SequentialIds::newId()
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(m_next++, 12, 10, QLatin1Char('0'));
}

} // namespace kp

#include "clock.moc"
