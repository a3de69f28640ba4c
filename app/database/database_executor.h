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

    /// Ends the database thread for good before the program leaves its event loop: the job in
    /// hand runs to its end (a transaction commits, or rolls back when it fails), every job
    /// still queued fails without running (DbError "closed"), the connection is closed and the
    /// thread has ended when this returns. The process's exit handlers (OpenSSL's among them)
    /// then never run under a thread still decrypting pages. Jobs handed over later fail.
    /// Waits on the database thread: for the end of the program only, never during its life.
    void stop();
    /// Whether stop() has begun (read on any thread).
    bool isStopping() const { return m_stopping.load(); }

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
                throwWhenStopping();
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
    void throwWhenStopping() const;

    QThread m_thread;
    QObject *m_worker = nullptr; // lives on m_thread
    std::unique_ptr<SqliteConnection> m_connection; // touched on m_thread only
    std::atomic<bool> m_open { false };
    std::atomic<bool> m_stopping { false };
};

} // namespace kp::db
