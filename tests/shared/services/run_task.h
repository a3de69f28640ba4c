#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <optional>

#include <qcoro/qcorotask.h>

namespace kp::test {

/// Runs a coroutine to its end on this thread's event loop and gives its value.
template <typename T> T runTask(QCoro::Task<T> task)
{
    std::optional<T> value;
    auto done = task.then([&value](T v) { value.emplace(std::move(v)); });
    QElapsedTimer timer;
    timer.start();
    while (!value && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return std::move(*value);
}

} // namespace kp::test
