#pragma once

// An in-memory ledger on its own database thread, with the schema of a new file, for the
// business and account tests; and a helper that runs a task to its end.

#include "database/app_database.h"
#include "database/database_handle.h"
#include "database/helpers/await_task.h"
#include "database/record_statements.h"

#include <QFuture>
#include <QSemaphore>

#include <memory>
#include <optional>

namespace kp::test {

class TestLedger
{
public:
    TestLedger()
    {
        m_executor.open([] {
            auto c = std::make_unique<db::SqliteConnection>(QStringLiteral(":memory:"));
            c->exec(QStringLiteral("PRAGMA foreign_keys = ON"));
            db::AppDatabase::runMigrationPlan(*c, db::AppDatabase::defaultMigrationPlan());
            return c;
        }).waitForFinished();
        m_database = std::make_unique<db::AppDatabase>(m_executor);
    }

    /// The ledger as the services reach it.
    db::DatabaseHandle handle() { return db::DatabaseHandle(m_database.get()); }
    db::AppDatabase &database() { return *m_database; }

    /// Holds the database thread until release() is called, so a test can act while a flow is
    /// certainly waiting on the database (a fast machine may otherwise finish it at once).
    void hold()
    {
        m_held.emplace(m_executor.run([gate = m_gate](db::SqliteConnection &) { gate->acquire(); }));
    }
    void release()
    {
        m_gate->release();
        if (m_held)
            m_held->waitForFinished();
        m_held.reset();
    }

    /// Runs fn(connection) on the database thread and waits.
    template <typename F>
    auto sync(F &&fn)
    {
        return m_executor.runSync(std::forward<F>(fn));
    }
    int count(const QString &sql, const QVariantList &args = {})
    {
        return sync([&](db::SqliteConnection &c) { return c.scalar(sql, args).toInt(); });
    }

private:
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    std::optional<QFuture<void>> m_held;
    db::DatabaseExecutor m_executor;
    std::unique_ptr<db::AppDatabase> m_database;
};

/// A handle on a ledger that the open gate has not opened.
inline db::DatabaseHandle closedLedger()
{
    return db::DatabaseHandle(nullptr);
}

} // namespace kp::test
