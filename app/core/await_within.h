#pragma once

// Waiting for a task with a bounded time. Start-up waits a few seconds for the sign-in state,
// the businesses and the backend client; a task that takes longer must not hold the user on
// a spinner, and it must not crash anything when it finishes late. The task keeps running
// after the time ran out; its late result is dropped and its late error goes to the log.

#include "core/clock.h"
#include "core/exception_text.h"
#include "core/log.h"
#include "core/signal_wait.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

namespace kp {

namespace detail {
/// Wakes the waiting coroutine once: when the task finishes or the time runs out.
class WaitLatch : public QObject
{
    Q_OBJECT
public:
    bool settled = false;
    void settle()
    {
        if (settled)
            return;
        settled = true;
        emit done();
    }
Q_SIGNALS:
    void done();
};

template <typename T> struct WaitState
{
    std::optional<T> value;
    std::exception_ptr error;
    bool finishedInTime = false;
    WaitLatch latch;
};

template <typename T>
QCoro::Task<void> runInto(std::shared_ptr<WaitState<T>> state, QCoro::Task<T> task)
{
    try {
        T value = co_await std::move(task);
        if (!state->latch.settled)
            state->value.emplace(std::move(value));
    } catch (...) {
        // Nobody waits any more for a late error: only the log can still receive it.
        if (state->latch.settled)
            logLine(QStringLiteral("⚠️ Süresi dolmuş görev hata verdi: ") + exceptionText());
        else
            state->error = std::current_exception();
    }
    if (!state->latch.settled)
        state->finishedInTime = true;
    state->latch.settle();
}

template <typename T>
QCoro::Task<void> waitSettled(Clock &clock, qint64 ms, std::shared_ptr<WaitState<T>> state)
{
    if (state->latch.settled)
        co_return;
    const Clock::TimerId timer = clock.schedule(ms, [weak = std::weak_ptr(state)] {
        if (auto s = weak.lock())
            s->latch.settle();
    });
    co_await nextSignal(&state->latch, &WaitLatch::done);
    clock.cancel(timer);
}
} // namespace detail

struct Nothing
{
};

/// Waits at most ms milliseconds of the clock for the task. True when it finished in time;
/// an error the task raised in time is raised again here.
inline QCoro::Task<bool> awaitWithin(Clock &clock, qint64 ms, QCoro::Task<void> task)
{
    auto state = std::make_shared<detail::WaitState<Nothing>>();
    auto wrapped = [](QCoro::Task<void> t) -> QCoro::Task<Nothing> {
        co_await std::move(t);
        co_return Nothing {};
    };
    detail::runInto<Nothing>(state, wrapped(std::move(task)));
    co_await detail::waitSettled<Nothing>(clock, ms, state);
    if (state->error)
        std::rethrow_exception(state->error);
    co_return state->finishedInTime;
}

/// Waits at most ms milliseconds of the clock for the task's value; none when the time ran
/// out first. An error the task raised in time is raised again here.
template <typename T>
QCoro::Task<std::optional<T>> awaitValueWithin(Clock &clock, qint64 ms, QCoro::Task<T> task)
{
    auto state = std::make_shared<detail::WaitState<T>>();
    detail::runInto<T>(state, std::move(task));
    co_await detail::waitSettled<T>(clock, ms, state);
    if (state->error)
        std::rethrow_exception(state->error);
    co_return std::move(state->value);
}

} // namespace kp
