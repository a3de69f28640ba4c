#pragma once

// How the business and account services reach the ledger: a provider answers the database
// thread of the opened ledger, or none while the open gate has not opened it, and runLedgerJob
// turns one job on it into a Result. Services take the provider at construction, so tests hand
// them an in-memory ledger.
//
//   Result<int> n = co_await runLedgerJob(m_ledger, [id](db::SqliteConnection &c) {
//       return c.scalar(u"SELECT COUNT(*) FROM customers WHERE business_id = ?"_qs, {id}).toInt();
//   });

#include "database/database_executor.h"
#include "database/helpers/run_transaction.h"
#include "core/result.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <type_traits>

namespace kp {

/// The opened ledger's database thread, or nullptr while it is not open.
using LedgerProvider = std::function<db::DatabaseExecutor *()>;

/// The ledger of the process-wide open gate.
LedgerProvider openedLedger();

/// The text of a caught error, for log lines and "{0}" of a failure message. Failures give
/// their message (with the cause's text when it names the real reason).
QString caughtErrorText(const std::exception_ptr &error);
/// The text that explains a failure: its cause's text when it has one, else its message.
QString failureDetail(const AppException &failure);

/// The failure of a ledger job: "not_initialized" when the ledger is not open, else an
/// AppFailure with code "db_error" whose message and cause are the error's text.
AppException ledgerFailure(const std::exception_ptr &error);

/// Runs fn(connection) as one job of the ledger's thread (not a transaction; use
/// db::runTransaction for one). Never throws.
template <typename F>
auto runLedgerJob(const LedgerProvider &ledger, F fn)
        -> QCoro::Task<Result<std::invoke_result_t<F, db::SqliteConnection &>>>
{
    using R = std::invoke_result_t<F, db::SqliteConnection &>;
    std::exception_ptr error;
    try {
        db::DatabaseExecutor *executor = ledger ? ledger() : nullptr;
        if (!executor)
            throw db::notInitializedFailure();
        auto job = executor->run(std::move(fn));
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
    co_return Failure(ledgerFailure(error));
}

/// runTransaction on the provider's ledger; a missing ledger fails like a closed one.
template <typename F>
auto runLedgerTransaction(const LedgerProvider &ledger, F action)
{
    db::DatabaseExecutor *executor = nullptr;
    try {
        executor = ledger ? ledger() : nullptr;
    } catch (...) {
    }
    return db::runTransaction(executor, std::move(action));
}

} // namespace kp
