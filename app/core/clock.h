#pragma once

// Time and ids are injected so tests fix them: repositories, timers with debounce, retries
// with waits. Clock::system() is the real one; FakeClock moves only when a test advances it.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>

namespace kp {

class Clock
{
public:
    virtual ~Clock() = default;
    /// The current time (UTC).
    virtual QDateTime now() const = 0;
    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }
    qint64 nowSeconds() const { return now().toSecsSinceEpoch(); }

    using TimerId = quint64;
    /// Calls fn once, ms milliseconds from now, on the calling thread's event loop.
    virtual TimerId schedule(qint64 ms, std::function<void()> fn) = 0;
    /// Cancels a scheduled call; unknown or fired ids are ignored.
    virtual void cancel(TimerId id) = 0;

    /// Resumes the awaiting coroutine after ms milliseconds of this clock.
    QCoro::Task<void> sleep(qint64 ms);

    static Clock &system();
};

/// A clock for tests: time stands still until advance() moves it; due calls fire in time
/// order during advance().
class FakeClock : public Clock
{
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC))
        : m_now(start)
    { }
    QDateTime now() const override { return m_now; }
    void set(const QDateTime &t) { m_now = t; }
    TimerId schedule(qint64 ms, std::function<void()> fn) override;
    void cancel(TimerId id) override;
    /// Moves time forward, firing every call that falls due, in order.
    void advance(qint64 ms);
    /// Number of calls still scheduled.
    int pending() const { return int(m_timers.size()); }

private:
    QDateTime m_now;
    TimerId m_next = 1;
    std::multimap<std::pair<qint64, TimerId>, std::function<void()>> m_timers;
};

/// New record ids.
class IdSource
{
public:
    virtual ~IdSource() = default;
    /// A new UUID (version 4) in its 36-character lower-case form.
    virtual QString newId() = 0;
    static IdSource &system();
};

/// Ids "00000000-0000-4000-8000-000000000001", "...0002", ... for tests.
class SequentialIds : public IdSource
{
public:
    QString newId() override;

private:
    quint64 m_next = 1;
};

} // namespace kp
