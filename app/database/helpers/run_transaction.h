#pragma once

// One database transaction as one job of the database thread, with its outcome as a Result.
// Because the executor runs jobs one after another, no statement of any other caller can run
// between the action's statements: other work waits until the transaction has committed or
// rolled back. The action therefore receives the connection and issues its statements on it
// directly (through the table helpers), never through the executor again.
//
//   auto saving = runTransaction(database, [customer, sale](SqliteConnection &c) {
//       AppDatabase::insertCustomer(c, customer);
//       AppDatabase::insertSale(c, sale);
//       return sale.id.value();
//   });
//   Result<QString> r = co_await saving; // never a temporary inside co_await (GCC 12)

#include "database/app_database.h"
#include "database/database_executor.h"
#include "core/result.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>

namespace kp::db {

/// The failure of a database that the open gate has not opened (code "not_initialized").
AppFailure notInitializedFailure();

/// The failure of a transaction (code "transaction_failed"), with the error as its cause.
AppFailure transactionFailure(const std::exception_ptr &error);

/// The failure object stored as the cause of another failure, if the cause is one.
std::optional<AppException> causeAsFailure(const QVariant &cause);

/// Runs action(connection) inside BEGIN IMMEDIATE … COMMIT as one job of the executor. Every
/// write of the action is committed together, or, when it throws, rolled back so none remains.
/// Never throws: a missing or closed executor gives the "transaction_failed" failure whose
/// cause is the "not_initialized" failure; any other error becomes the cause itself.
template <typename F>
auto runTransaction(DatabaseExecutor *executor, F action)
    -> QCoro::Task<Result<std::invoke_result_t<F, SqliteConnection &>>>
{
    using R = std::invoke_result_t<F, SqliteConnection &>;
    if (!executor)
        co_return Failure(transactionFailure(std::make_exception_ptr(notInitializedFailure())));
    std::exception_ptr error;
    try {
        auto job = executor->run([action = std::move(action)](SqliteConnection &c) mutable {
            return inTransaction(c, [&] { return action(c); });
        });
        // The awaited value is kept in a variable of its own: GCC 12 destroys temporaries that
        // stand inside a co_await expression twice.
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
    co_return Failure(transactionFailure(error));
}

/// runTransaction on the database's executor; a null database (the open gate has not opened
/// one) gives the "not_initialized" cause.
template <typename F>
auto runTransaction(AppDatabase *database, F action)
    -> QCoro::Task<Result<std::invoke_result_t<F, SqliteConnection &>>>
{
    return runTransaction(database ? &database->executor() : nullptr, std::move(action));
}

} // namespace kp::db
