#pragma once

// The one way the app reaches the database. A handle names a database (the open gate's, looked
// up at every call, or a given one in tests and tools) and hands it work for the database thread
// in one of two shapes:
//
//   - transaction(): the work runs inside BEGIN IMMEDIATE … COMMIT. Every write of it is
//     committed together or, when it throws, rolled back so none remains;
//   - job(): the work runs as it is (reads, and writes that manage their own transaction).
//
// Both run on the one database thread, one job after another, so no statement of any other
// caller joins a transaction while it holds the connection; the caller's task resumes on its
// own thread and the UI thread never waits. Neither throws: every outcome is a Result, by one
// rule (see CallFailure). SQL lives in repositories; services and state holders call them.
//
//   Result<QString> id = co_await m_database.transaction(
//       [row](SqliteConnection &c) { return insertCustomerRow(c, row); },
//       { AppFailure(translate(QStringLiteral("Müşteri eklenemedi")), QStringLiteral("x")) });
//
// The awaited task is a variable of its own when GCC 12 would otherwise destroy a temporary
// inside co_await twice: `auto task = m_database.job(...); auto r = co_await task;`.

#include "core/result.h"
#include "database/app_database.h"

#include <QStringList>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace kp::db {

/// The failure of a database that the open gate has not opened (code "not_initialized").
AppFailure notInitializedFailure();

/// The failure of a transaction that names no failure of its own (code "transaction_failed").
AppFailure transactionFailure();

/// The reason a caught error gives, as a failure's cause: a failure object as it stands (a
/// database that is not open as the "not_initialized" failure), else the error's text.
QVariant errorCause(const std::exception_ptr &error);

/// The failure object stored as the cause of another failure, if the cause is one.
std::optional<AppException> causeAsFailure(const QVariant &cause);

/// The text that explains a failure, for log lines and "{0}" of a message: the text of its
/// innermost cause when it has one, else its message.
QString failureText(const AppException &failure);

/// The text that explains a caught error (failureText of a failure object, else its text).
QString errorText(const std::exception_ptr &error);

/// What a failed call answers. The one rule: a failure the work raised on purpose with one of
/// the passThrough codes ("not_found", "barcode_already_exists" …) reaches the caller as it
/// stands; any other error (a database error, a broken rule, a database that is not open)
/// becomes the cause of `failure`, the caller's own failure.
struct CallFailure
{
    AppFailure failure = transactionFailure();
    QStringList passThrough {};

    /// The failure the caller answers for a caught error.
    AppException answer(const std::exception_ptr &error) const;
};

/// The failure of a call whose screen shows one sentence with the reason in it: logs logText
/// followed by the reason (failureText) and answers translate(messageKey) with the reason as
/// "{0}", without code or cause.
AppFailure messageOnlyFailure(
    const AppException &failure, const QString &logText, const QString &messageKey);

/// The result as it stands, or its failure as messageOnlyFailure.
template <typename T>
Result<T> withMessageOnly(Result<T> result, const QString &logText, const QString &messageKey)
{
    if (result.isFailure())
        return Failure(messageOnlyFailure(result.failure(), logText, messageKey));
    return result;
}

/// The value type of a call's Result for work fn(SqliteConnection &): what the work answers, so
/// work answering std::optional<T> is a call of Result<std::optional<T>> whose none means
/// "nothing found" (a row that is missing).
template <typename F> using CallValueOf = std::invoke_result_t<F, SqliteConnection &>;

class DatabaseHandle
{
public:
    /// The open gate's database, looked up at every call: a call before the gate has opened it
    /// fails with "not_initialized" as cause.
    DatabaseHandle();
    /// A given database (tests, tools); none behaves as a database that is not open. The
    /// database must outlive every call made through the handle.
    explicit DatabaseHandle(AppDatabase *database);

    /// The database now, or none while it is not open (holders watch its tables).
    AppDatabase *database() const;

    /// Runs work(connection) inside one transaction on the database thread.
    template <typename F>
    QCoro::Task<Result<CallValueOf<F>>> transaction(F work, CallFailure failure = {}) const
    {
        return call(
            [work = std::move(work)](
                SqliteConnection &c) mutable { return inTransaction(c, [&] { return work(c); }); },
            std::move(failure));
    }

    /// Runs work(connection) as one job of the database thread, without a transaction of its own.
    template <typename F>
    QCoro::Task<Result<CallValueOf<F>>> job(F work, CallFailure failure = {}) const
    {
        return call(std::move(work), std::move(failure));
    }

private:
    template <typename F>
    QCoro::Task<Result<CallValueOf<F>>> call(F work, CallFailure failure) const
    {
        using R = std::invoke_result_t<F, SqliteConnection &>;
        AppDatabase *database = this->database();
        std::exception_ptr error;
        try {
            if (!database)
                throw notInitializedFailure();
            auto future = database->executor().run(std::move(work));
            if constexpr (std::is_void_v<R>) {
                co_await future;
                co_return Success();
            } else {
                R value = co_await future;
                co_return Success(std::move(value));
            }
        } catch (...) {
            error = std::current_exception();
        }
        co_return Failure(failure.answer(error));
    }

    std::function<AppDatabase *()> m_source;
};

} // namespace kp::db
