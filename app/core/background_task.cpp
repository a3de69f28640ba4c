/*
 * Runs a task nobody awaits inside a wrapper coroutine, which catches whatever the task throws and
 * logs it at the severity the caller chose.
 */
#include "core/background_task.h"

#include "core/log.h"
#include "core/shell_error.h"

namespace kp {

namespace {
// The prefix is taken by value because the coroutine can outlive the caller's reference.
QCoro::Task<void> runLogged(QCoro::Task<void> task, QString prefix, BackgroundFailure kind)
{
    try {
        co_await std::move(task);
    } catch (...) {
        const QString text = prefix + errorText(std::current_exception());
        if (kind == BackgroundFailure::error)
            logError(text);
        else
            logLine(text);
    }
}
} // namespace

void startInBackground(QCoro::Task<void> task, const QString &failurePrefix, BackgroundFailure kind)
{
    runLogged(std::move(task), failurePrefix, kind);
}

} // namespace kp
