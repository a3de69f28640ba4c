#pragma once

// An in-memory ledger on its own database thread, with the schema of a new file, for the
// business and account tests; and a helper that runs a task to its end.

#include "database/app_database.h"
#include "database/helpers/await_task.h"
#include "database/record_statements.h"
#include "features/business/ledger_access.h"

#include <memory>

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

    LedgerProvider provider()
    {
        return [this] { return &m_executor; };
    }
    db::AppDatabase &database() { return *m_database; }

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
    db::DatabaseExecutor m_executor;
    std::unique_ptr<db::AppDatabase> m_database;
};

/// A provider for a ledger that the open gate has not opened.
inline LedgerProvider closedLedger()
{
    return [] { return static_cast<db::DatabaseExecutor *>(nullptr); };
}

} // namespace kp::test
