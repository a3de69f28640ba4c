#pragma once

// One repository operation as one transaction on the database thread (runTransaction), answered
// as the operation's own Result. Whatever the job raises rolls its writes back and reaches the
// caller as the failure the mapper makes of it; the UI thread only awaits.
//
//   auto task = runDatabaseJob(m_database, [id](SqliteConnection &c) { return read(c, id); },
//       failureWithCause(QStringLiteral("Satış getirilemedi"), QStringLiteral("get_sale_failed")));
//   auto result = co_await task;

#include "database/app_database.h"
#include "database/helpers/run_transaction.h"
#include "features/products/database_call.h"
#include "core/result.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <type_traits>

namespace kp {

/// Turns the cause of a failed job (a failure object, or a database error's text) into the
/// operation's failure.
using JobErrorMapper = std::function<AppException(const QVariant &cause)>;

/// The text of a cause, for messages that show it ("… yüklenemedi: {0}").
QString jobErrorText(const QVariant &cause);

/// The operation's failure: translate(message), the code, the cause. A failure the job raised
/// on purpose with one of the pass-through codes ("not_found", …) is answered as it is.
JobErrorMapper failureWithCause(const QString &message, const std::optional<QString> &code,
    const QStringList &passThrough = {});

/// A failure that carries only a message: logs logText followed by the error through logError
/// and answers translate(messageKey) with the error's text as {0} (no code, no cause).
JobErrorMapper loggedFailure(const QString &logText, const QString &messageKey);

/// The database the accessor answers is asked at the call: one that is not open yet fails the
/// operation with "not_initialized" as cause.
template <typename Fn>
auto runDatabaseJob(const DatabaseAccessor &database, Fn fn, JobErrorMapper onError)
    -> QCoro::Task<Result<std::invoke_result_t<Fn, db::SqliteConnection &>>>
{
    db::AppDatabase *db = currentDatabase(database);
    auto job = db::runTransaction(db ? &db->executor() : nullptr, std::move(fn));
    auto result = co_await job;
    if (result.isFailure())
        co_return Failure(onError(result.failure().cause()));
    co_return result;
}

/// A read that may find nothing: a success without value stands for "none".
template <typename T> Result<T> noneAsEmptySuccess(const Result<std::optional<T>> &found)
{
    if (found.isFailure())
        return Failure(found.failure());
    if (!found.value())
        return Success();
    return Success(*found.value());
}

} // namespace kp
