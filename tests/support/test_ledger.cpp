/*
 * Each test's SQL runs as a job on the ledger's executor, and the caller blocks until it ends.
 * hold() parks that executor on a semaphore, so exec(), scalar() or count() before release() would
 * wait forever. Both settle calls use flush() to alternate database jobs with queued events.
 */
#include "support/test_ledger.h"

#include "support/settle.h"

namespace kp::test {

void prepareLedgerConnection(db::SqliteConnection &c, const TestLedgerOptions &options)
{
    if (options.foreignKeys)
        c.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    if (options.schema)
        db::AppDatabase::runMigrationPlan(c, db::AppDatabase::defaultMigrationPlan());
}

TestLedger::TestLedger(const TestLedgerOptions &options)
{
    m_executor
        .open([options] {
            auto c = std::make_unique<db::SqliteConnection>(
                options.path.isEmpty() ? QStringLiteral(":memory:") : options.path);
            prepareLedgerConnection(*c, options);
            return c;
        })
        .waitForFinished();
    m_database = std::make_unique<db::AppDatabase>(m_executor);
}

TestLedger::~TestLedger()
{
    release(); // a job still waiting at the gate would keep the database thread from ending
}

void TestLedger::exec(const QString &sql, const QVariantList &args)
{
    sync([&](db::SqliteConnection &c) { c.execute(sql, args); });
}

QVariant TestLedger::scalar(const QString &sql, const QVariantList &args)
{
    return sync([&](db::SqliteConnection &c) { return c.scalar(sql, args); });
}

int TestLedger::count(const QString &sql, const QVariantList &args)
{
    return scalar(sql, args).toInt();
}

void TestLedger::hold()
{
    if (m_held)
        return;
    // The gate starts with no permits, so acquire() blocks; the job shares ownership of the
    // semaphore.
    m_held.emplace(m_executor.run([gate = m_gate](db::SqliteConnection &) { gate->acquire(); }));
}

void TestLedger::release()
{
    if (!m_held)
        return;
    m_gate->release();
    // Once the job has taken the permit, the gate is back at zero and the next hold() blocks
    // again.
    m_held->waitForFinished();
    m_held.reset();
}

void TestLedger::flush()
{
    // An empty job ends only after those queued before it.
    if (!m_held)
        sync([](db::SqliteConnection &) {});
}

bool TestLedger::settleUntil(const std::function<bool()> &done, int timeLimitMs)
{
    // Unqualified, the name would find this member instead.
    return test::settleUntil(done, timeLimitMs, [this] { flush(); });
}

void TestLedger::settle(int rounds)
{
    settleRounds(rounds, [this] { flush(); });
}

} // namespace kp::test
