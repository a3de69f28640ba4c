#pragma once

// Runs a task to its end from a test (QCoro::waitFor wants a default-constructible value,
// which Result is not).

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

namespace kp::test {

template <typename T> T awaitTask(QCoro::Task<T> task)
{
    auto wrapped = [](QCoro::Task<T> t) -> QCoro::Task<std::optional<T>> {
        T value = co_await t; // a variable of its own: GCC 12 destroys co_await temporaries twice
        co_return std::optional<T>(std::move(value));
    };
    return *QCoro::waitFor(wrapped(std::move(task)));
}

} // namespace kp::test
