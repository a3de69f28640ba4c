#pragma once

// Starting work that nobody waits for. An error of such work must not cross the event loop:
// it is caught where the work ends and written to the log with the given prefix.

#include <QString>

#include <qcoro/qcorotask.h>

namespace kp {

enum class BackgroundFailure {
    /// logError: the failure also reaches the error log.
    error,
    /// A debug line only.
    line,
};

/// Runs the task to its end without being awaited; a raised error is logged as
/// prefix + its text.
void startInBackground(QCoro::Task<void> task, const QString &failurePrefix,
    BackgroundFailure kind = BackgroundFailure::error);

} // namespace kp
