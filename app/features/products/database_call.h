#pragma once

// One database job of a repository call, with its outcome as a Result. The job runs on the
// database thread; the caller's task resumes on its own thread. A failure object thrown by the
// job (a refusal such as "barcode_already_exists") reaches the caller unchanged; any other
// error becomes the cause of the call's own failure, so no exception leaves the call.
//
//   co_return co_await callDatabase<Product>(m_database,   // a DatabaseAccessor
//       [id](SqliteConnection &c) { return findProduct(c, id); },
//       AppFailure(translate("Ürün bulunamadı"), "get_product_failed"));

#include "database/app_database.h"
#include "database/helpers/run_transaction.h"
#include "core/result.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace kp {

/// Where a repository finds the database, asked at every call: the opened database, or a throw
/// of the failure of a database that is not open ("not_initialized").
using DatabaseAccessor = std::function<db::AppDatabase &()>;
/// The open gate's database (requireDatabase): the app's repositories use it.
DatabaseAccessor gateDatabase();
/// A given database; none behaves as a database that is not open.
DatabaseAccessor fixedDatabase(db::AppDatabase *database);
/// The database the accessor answers now, or none while it is not open.
db::AppDatabase *currentDatabase(const DatabaseAccessor &access);

/// The failure of a call whose database is not open: the given failure, caused by
/// "not_initialized".
inline AppException notOpenFailure(const AppFailure &failure)
{
    return failure.withCause(QVariant::fromValue(AppException(db::notInitializedFailure())));
}

/// The error that ended a job, as the cause of a call's failure (a failure object, the
/// database's message or the exception text).
inline QVariant errorCause(const std::exception_ptr &error)
{
    return db::transactionFailure(error).cause();
}

/// The readable text of a failure's cause: a failure object's message, else the cause's text.
inline QString causeText(const QVariant &cause)
{
    if (const auto failure = db::causeAsFailure(cause))
        return failure->message();
    return cause.toString();
}

/// Runs job(connection) on the database thread. T = void: the job returns nothing. Otherwise
/// the job returns std::optional<T>; none is a success without value (a row that is missing).
template <typename T, typename Job>
QCoro::Task<Result<T>> callDatabase(DatabaseAccessor access, Job job, AppFailure failure)
{
    db::AppDatabase *database = currentDatabase(access);
    if (!database)
        co_return Failure(notOpenFailure(failure));
    std::exception_ptr error;
    try {
        auto future = database->run(std::move(job));
        if constexpr (std::is_void_v<T>) {
            co_await future;
            co_return Success();
        } else {
            std::optional<T> value = co_await future;
            if (!value)
                co_return Success();
            co_return Success(std::move(*value));
        }
    } catch (const AppException &refusal) {
        co_return Failure(refusal);
    } catch (...) {
        error = std::current_exception();
    }
    co_return Failure(failure.withCause(errorCause(error)));
}

} // namespace kp
