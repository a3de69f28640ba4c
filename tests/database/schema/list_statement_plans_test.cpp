// Every list statement the app registers (database/list_statements.h) reads its page off an
// index that serves both its filter and its order: SQLite's plan for it searches an index,
// never scans a table or an index whole, and never sorts the rows into a temporary b-tree. It
// must hold on any ledger: one without statistics, and one whose statistics ANALYZE wrote while
// the shop was a few rows (such figures make a whole-table read look cheap to the planner long
// after the ledger has grown).

#include "database/list_statements.h"
#include "database/migrations/schema_migrator.h"
#include "database/sqlite_connection.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kp::db;

namespace {

/// The plan's steps joined by " | ", the statement's own sample values bound.
QString planOf(SqliteConnection &c, const ListStatement &statement)
{
    QStringList steps;
    for (const Row &r :
        c.query(QStringLiteral("EXPLAIN QUERY PLAN ") + statement.sql, statement.args))
        steps << r.value(QStringLiteral("detail")).toString();
    return steps.join(QStringLiteral(" | "));
}

/// What is wrong with the plan for a list page; empty when nothing is.
QString planFault(const QString &plan)
{
    if (plan.contains(QLatin1String("TEMP B-TREE")))
        return QStringLiteral("sorts its rows first");
    for (const QString &step : plan.split(QStringLiteral(" | "))) {
        // A match on the full-text index is how SQLite shows that index's lookup; a scan of a
        // subquery reads the rows the subquery's own plan (checked step by step here) gives.
        if (step.startsWith(QLatin1String("SCAN")) && !step.contains(QLatin1String("VIRTUAL TABLE"))
            && !step.startsWith(QLatin1String("SCAN SUBQUERY")))
            return QStringLiteral("reads a table or an index whole");
    }
    return {};
}

/// A shop of a few rows, its statistics written by ANALYZE.
void tinyLedgerAnalyzed(SqliteConnection &c)
{
    c.execute(
        QStringLiteral("INSERT INTO businesses (id, user_id, name) VALUES ('b', 'u', 'Bakkal')"));
    for (int i = 0; i < 3; ++i)
        c.execute(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name) VALUES "
                                 "(?, 'u', 'b', ?)"),
            { QStringLiteral("c%1").arg(i), QStringLiteral("Müşteri %1").arg(i) });
    for (int i = 0; i < 5; ++i)
        c.execute(QStringLiteral("INSERT INTO sales (id, user_id, business_id, customer_id, "
                                 "sale_number, sale_type, total_amount, sale_date) VALUES (?, "
                                 "'u', 'b', 'c0', ?, ?, 10, ?)"),
            { QStringLiteral("s%1").arg(i), QStringLiteral("N%1").arg(i),
                i % 2 ? QStringLiteral("payment") : QStringLiteral("credit"), 1'700'000'000 + i });
    c.execute(QStringLiteral("ANALYZE"));
}

struct StatisticsCase
{
    const char *name;
    std::function<void(SqliteConnection &)> prepare;
};

} // namespace

TEST(ListStatementPlans, EveryListStatementReadsOffAnIndexServingItsFilterAndOrder)
{
    const QVector<ListStatement> statements = registeredListStatements();
    // The registry filled itself from the repositories as the library loaded.
    ASSERT_FALSE(statements.isEmpty());
    const StatisticsCase cases[] = {
        { "no statistics", [](SqliteConnection &) {} },
        { "statistics of a tiny ledger", tinyLedgerAnalyzed },
    };
    for (const StatisticsCase &stats : cases) {
        SqliteConnection c(QStringLiteral(":memory:"));
        migrateToCurrent(c);
        stats.prepare(c);
        // Statistics are read when the schema is.
        c.execute(QStringLiteral("ANALYZE sqlite_master"));
        for (const ListStatement &statement : statements) {
            const QString plan = planOf(c, statement);
            const QString fault = planFault(plan);
            EXPECT_TRUE(fault.isEmpty())
                << stats.name << ": " << statement.name.toStdString() << " " << fault.toStdString()
                << ": " << plan.toStdString() << "\n  " << statement.sql.toStdString();
        }
    }
}

TEST(ListStatementPlans, TheCheckFindsAScanAndASort)
{
    SqliteConnection c(QStringLiteral(":memory:"));
    migrateToCurrent(c);
    const struct
    {
        const char *sql;
        bool fault;
    } cases[] = {
        { "SELECT id FROM sales WHERE deleted_at IS NULL LIMIT 20", true },
        { "SELECT id FROM sales WHERE business_id = ? ORDER BY total_amount LIMIT 20", true },
        { "SELECT id FROM sales WHERE business_id = ? ORDER BY sale_date DESC LIMIT 20", false },
        { "SELECT COUNT(*) FROM (SELECT id FROM sales WHERE deleted_at IS NULL LIMIT 20)", true },
        { "SELECT COUNT(*) FROM (SELECT id FROM sales WHERE business_id = ? ORDER BY sale_date "
          "DESC LIMIT 20)",
            false },
    };
    for (const auto &k : cases) {
        const QString sql = QString::fromLatin1(k.sql);
        const ListStatement s { {}, sql, QVariantList(sql.count(u'?'), QStringLiteral("b")) };
        EXPECT_EQ(!planFault(planOf(c, s)).isEmpty(), k.fault)
            << k.sql << ": " << planOf(c, s).toStdString();
    }
}
