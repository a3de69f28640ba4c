#pragma once

// The one database thread. It owns the connection; every statement of the app runs there, in
// the order it was handed over, so the UI thread never waits on the database and a
// transaction handed over as one job is never joined by another statement. The app hands it
// work through a DatabaseHandle (database_handle.h), which turns every outcome into a Result;
// run() is the primitive under that handle and the database object's own setup.
//
//   int count = executor.runSync(...);                 // tools and tests only

#include "database/sqlite_connection.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QThread>

#include <functional>
#include <memory>
#include <type_traits>

namespace kp::db {

class DatabaseExecutor : public QObject
{
    Q_OBJECT
public:
    explicit DatabaseExecutor(QObject *parent = nullptr);
    ~DatabaseExecutor() override;

    using Factory = std::function<std::unique_ptr<SqliteConnection>()>;

    /// Makes the connection on the database thread. Jobs handed over meanwhile wait for it.
    QFuture<void> open(Factory factory);
    /// Closes the connection on the database thread (jobs after it fail until the next open).
    QFuture<void> close();
    /// Whether a connection is open (read on any thread).
    bool isOpen() const { return m_open.load(); }

    /// Runs fn(connection) on the database thread. An exception thrown by fn, or a missing
    /// connection (DbError "not_initialized"), fails the future.
    template <typename F> auto run(F &&fn) -> QFuture<std::invoke_result_t<F, SqliteConnection &>>
    {
        using R = std::invoke_result_t<F, SqliteConnection &>;
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        post([this, promise, fn = std::forward<F>(fn)]() mutable {
            try {
                SqliteConnection &c = connection();
                if constexpr (std::is_void_v<R>) {
                    fn(c);
                } else {
                    promise->addResult(fn(c));
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

    /// run() and wait for it on the calling thread. Never on the UI thread of the app.
    template <typename F> auto runSync(F &&fn) -> std::invoke_result_t<F, SqliteConnection &>
    {
        using R = std::invoke_result_t<F, SqliteConnection &>;
        auto future = run(std::forward<F>(fn));
        future.waitForFinished();
        if constexpr (std::is_void_v<R>)
            future.waitForFinished(); // rethrows a stored exception
        else
            return future.result();
    }

private:
    void post(std::function<void()> job);
    SqliteConnection &connection();

    QThread m_thread;
    QObject *m_worker = nullptr; // lives on m_thread
    std::unique_ptr<SqliteConnection> m_connection; // touched on m_thread only
    std::atomic<bool> m_open { false };
};

} // namespace kp::db
