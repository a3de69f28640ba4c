#pragma once

// A ledger for one test, on its own database thread like the app's: the schema of a new file,
// foreign keys and the text functions on, handed out as the services reach it; a test reads
// rows back synchronously, and can hold the database thread to act while a flow is certainly
// waiting on it.
//
//   TestLedger ledger;
//   CustomerRepository repository(ledger.handle(), clock, ids);
//   ...
//   ASSERT_TRUE(ledger.settleUntil([&] { return notifier.totalCount() == 2; }));
//   EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM customers")), 2);

#include "database/app_database.h"
#include "database/database_executor.h"
#include "database/database_handle.h"
#include "database/sqlite_connection.h"

#include <QFuture>
#include <QSemaphore>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace kp::test {

/// How a test ledger is made. The defaults match a ledger the app has just created.
struct TestLedgerOptions
{
    /// The file to open; empty means a private in-memory database.
    QString path {};
    /// Creates the tables of the current schema; off for tests that make their own tables.
    bool schema = true;
    /// Checks foreign keys, as the app's opener does.
    bool foreignKeys = true;
};

/// Prepares a fresh connection the way the options say (foreign keys, then the schema).
void prepareLedgerConnection(db::SqliteConnection &c, const TestLedgerOptions &options = {});

class TestLedger
{
public:
    explicit TestLedger(const TestLedgerOptions &options = {});
    ~TestLedger();
    TestLedger(const TestLedger &) = delete;
    TestLedger &operator=(const TestLedger &) = delete;

    /// The ledger as repositories and services reach it.
    db::DatabaseHandle handle() const { return db::DatabaseHandle(m_database.get()); }
    db::AppDatabase &database() const { return *m_database; }
    db::DatabaseExecutor &executor() { return m_executor; }

    /// Runs fn(connection) on the database thread and waits for its answer.
    template <typename F> auto sync(F &&fn) { return m_executor.runSync(std::forward<F>(fn)); }
    /// Runs one statement on the database thread.
    void exec(const QString &sql, const QVariantList &args = {});
    /// The first column of the first row the query answers.
    QVariant scalar(const QString &sql, const QVariantList &args = {});
    /// The number the query answers (a COUNT(*) or a SUM).
    int count(const QString &sql, const QVariantList &args = {});

    /// Holds the database thread until release() is called, so a test can act while a flow is
    /// certainly waiting on the database (a fast machine may otherwise finish it at once).
    void hold();
    void release();
    bool isHeld() const { return m_held.has_value(); }

    /// Waits until every job handed to the database thread so far has ended (nothing while the
    /// thread is held: its jobs end only after release()).
    void flush();
    /// Runs the event loop and the database thread until done() holds; false when the time
    /// limit passes first.
    bool settleUntil(const std::function<bool()> &done, int timeLimitMs = 5000);
    /// Runs a fixed number of rounds of database jobs and queued events, for checks that
    /// something did not happen.
    void settle(int rounds = 5);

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
