#pragma once

// One repository operation as one job of the database thread, answered as a Result. The job
// runs fn(connection) there (wrap it in inTransaction when it writes more than one statement);
// whatever it raises reaches no caller as an exception: onError turns it into the operation's
// own failure. The UI thread only awaits.
//
//   co_return co_await runDatabaseJob(db, [id](SqliteConnection &c) { return read(c, id); },
//       failureWithCause(QStringLiteral("Satış getirilemedi"), QStringLiteral("get_sale_failed")));

#include "database/app_database.h"
#include "shared/result.h"

#include <QStringList>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <type_traits>

namespace kp {

/// Turns what a job raised into the operation's failure.
using JobErrorMapper = std::function<AppException(const std::exception_ptr &)>;

/// The error as a cause: a failure object as itself, a database error as its message.
QVariant jobErrorCause(const std::exception_ptr &error);
/// The error's text, for messages that show it ("… yüklenemedi: {0}").
QString jobErrorText(const std::exception_ptr &error);

/// The operation's failure: translate(message), the code, the error as cause. A failure the
/// job raised on purpose with one of the pass-through codes ("not_found", …) is answered as it
/// is.
JobErrorMapper failureWithCause(const QString &message, const std::optional<QString> &code,
    const QStringList &passThrough = {});

/// A failure that carries only a message: logs logText followed by the error through logError
/// and answers translate(messageKey) with the error's text as {0} (no code, no cause).
JobErrorMapper loggedFailure(const QString &logText, const QString &messageKey);

template <typename Fn>
auto runDatabaseJob(db::AppDatabase &db, Fn fn, JobErrorMapper onError)
    -> QCoro::Task<Result<std::invoke_result_t<Fn, db::SqliteConnection &>>>
{
    using R = std::invoke_result_t<Fn, db::SqliteConnection &>;
    std::exception_ptr error;
    try {
        auto job = db.run(std::move(fn));
        if constexpr (std::is_void_v<R>) {
            co_await job;
            co_return Success();
        } else {
            R value = co_await job;
            co_return Success(std::move(value));
        }
    } catch (...) {
        error = std::current_exception();
    }
    co_return Failure(onError(error));
}

} // namespace kp
