#pragma once

// Runs a task to its end from a test, on a nested event loop of this thread. A task that does
// not finish in time (or whose loop is ended from outside) fails the running test with a
// message and throws TaskDidNotFinish, which GoogleTest reports as a failure of that test; it
// never hangs the test program and never reads a value that was not given. An exception the
// task throws reaches the caller as it is.

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace kp::test {

/// How long a test waits for one task; generous, as the test programs run side by side.
inline constexpr std::chrono::milliseconds kTaskTimeLimit { 20000 };

/// Thrown when a task has not finished within its time limit.
class TaskDidNotFinish : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

namespace detail {

template <typename T> struct TaskOutcome
{
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Value> value;
    std::exception_ptr error;
    bool finished = false;
    /// The waiting loop; cleared when the wait ends, so a task finishing late touches nothing.
    QEventLoop *loop = nullptr;
};

/// Awaits the task and records how it ended. The outcome is shared: a task that outlives the
/// wait writes into it and nothing else.
template <typename T>
QCoro::Task<> record(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome->value.emplace(true);
        } else {
            T value = co_await task; // its own variable: GCC 12 destroys co_await temporaries twice
            outcome->value.emplace(std::move(value));
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->finished = true;
    if (outcome->loop)
        outcome->loop->quit();
}

} // namespace detail

template <typename T>
T awaitTask(QCoro::Task<T> task, std::chrono::milliseconds limit = kTaskTimeLimit)
{
    auto outcome = std::make_shared<detail::TaskOutcome<T>>();
    QEventLoop loop;
    outcome->loop = &loop;
    detail::record<T>(std::move(task), outcome);
    if (!outcome->finished) {
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
    }
    outcome->loop = nullptr;
    if (!outcome->finished) {
        ADD_FAILURE() << "the awaited task did not finish (time limit " << limit.count()
                      << " ms, or its event loop was ended from outside)";
        throw TaskDidNotFinish("the awaited task did not finish");
    }
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}

} // namespace kp::test
