// The connection keeps prepared statements for reuse. These cases pin what reuse must never
// change: a statement sees the schema as it is now, carries nothing over from its last use,
// and is never lent to two users at once.

#include "database/sqlite_connection.h"
#include "support/temp_dir.h"

#include <functional>

#include <gtest/gtest.h>

using namespace kp::db;

namespace {

// Reads the names without stepping. SQLite recompiles an outdated statement only when it is
// stepped, so a stale cached one would still report its old columns here. The statement is given
// back when `st` goes out of scope.
QStringList columnNames(SqliteConnection &c, const QString &sql)
{
    Statement st(c, sql);
    QStringList names;
    for (int i = 0; i < st.columnCount(); ++i)
        names << st.columnName(i);
    return names;
}

} // namespace

TEST(StatementCache, ReusesOneStatementPerTextAndCarriesNoBindingsOver)
{
    SqliteConnection c(QStringLiteral(":memory:"));
    c.exec(QStringLiteral("CREATE TABLE t (a INTEGER, b TEXT)"));
    const QString insert = QStringLiteral("INSERT INTO t VALUES (?, ?)");
    c.execute(insert, { 1, QStringLiteral("bir") });
    // Counted after the first insert, so whatever else the connection has cached by then doesn't
    // matter; the two later uses of the same text must add nothing.
    const int afterFirst = c.cachedStatementCount();
    // The second use binds only the first value: the second must be NULL, not last use's text.
    c.execute(insert, { 2 });
    c.execute(insert, { 3, QStringLiteral("üç") });
    EXPECT_EQ(c.cachedStatementCount(), afterFirst);

    const auto rows = c.query(QStringLiteral("SELECT a, b FROM t ORDER BY a"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].at(1).toString(), QStringLiteral("bir"));
    // Resetting a SQLite statement keeps its bindings, so unless they are cleared as well this row
    // would hold "bir" from the insert before it.
    EXPECT_TRUE(rows[1].at(1).isNull());
    EXPECT_EQ(rows[2].at(1).toString(), QStringLiteral("üç"));
}

TEST(StatementCache, SchemaChangesDropCachedStatements)
{
    // `change` runs on a fresh connection whose table t has the single column a and one row;
    // `columnsAfter` is what SELECT * must name afterwards.
    struct Case
    {
        const char *name;
        std::function<void(SqliteConnection &)> change;
        QStringList columnsAfter;
    };
    // The changes go through both exec and execute, since either can alter the schema. The index
    // and the attached database leave t's columns alone, yet the cache must be emptied for them
    // too.
    const std::vector<Case> cases {
        { "ALTER through exec",
            [](SqliteConnection &c) {
                c.exec(QStringLiteral("ALTER TABLE t ADD COLUMN extra INTEGER DEFAULT 7"));
            },
            { "a", "extra" } },
        { "ALTER through execute",
            [](SqliteConnection &c) {
                c.execute(QStringLiteral("ALTER TABLE t ADD COLUMN extra INTEGER DEFAULT 7"));
            },
            { "a", "extra" } },
        { "DROP and CREATE of the same name in one script",
            [](SqliteConnection &c) {
                c.exec(QStringLiteral("DROP TABLE t; CREATE TABLE t (x TEXT, y TEXT, z TEXT); "
                                      "INSERT INTO t VALUES ('x', 'y', 'z')"));
            },
            { "x", "y", "z" } },
        { "DROP and CREATE of the same name one by one",
            [](SqliteConnection &c) {
                c.exec(QStringLiteral("DROP TABLE t"));
                c.exec(QStringLiteral("CREATE TABLE t (k TEXT)"));
            },
            { "k" } },
        { "CREATE INDEX",
            [](SqliteConnection &c) { c.exec(QStringLiteral("CREATE INDEX t_a ON t (a)")); },
            { "a" } },
        { "ATTACH and DETACH",
            [](SqliteConnection &c) {
                c.execute(QStringLiteral("ATTACH DATABASE ':memory:' AS other"));
                c.exec(QStringLiteral("DETACH DATABASE other"));
            },
            { "a" } },
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        SqliteConnection c(QStringLiteral(":memory:"));
        c.exec(QStringLiteral("CREATE TABLE t (a INTEGER)"));
        c.execute(QStringLiteral("INSERT INTO t VALUES (?)"), { 1 });
        const QString selectAll = QStringLiteral("SELECT * FROM t");
        EXPECT_EQ(columnNames(c, selectAll), QStringList { "a" });
        // Without something cached here, the zero expected after the change would prove nothing.
        ASSERT_GT(c.cachedStatementCount(), 0);

        k.change(c);
        // Exactly zero: the statement that made the change must not stay behind in the cache
        // either, as with the ALTER run through execute.
        EXPECT_EQ(c.cachedStatementCount(), 0);
        EXPECT_EQ(columnNames(c, selectAll), k.columnsAfter);
    }
}

TEST(StatementCache, NewColumnIsReadByAStatementCachedBeforeIt)
{
    SqliteConnection c(QStringLiteral(":memory:"));
    c.exec(QStringLiteral("CREATE TABLE t (a INTEGER)"));
    c.execute(QStringLiteral("INSERT INTO t VALUES (1)"));
    const QString selectAll = QStringLiteral("SELECT * FROM t");
    // This first read puts the text in the cache while t still has one column.
    ASSERT_EQ(c.query(selectAll).first().size(), 1);
    c.exec(QStringLiteral("ALTER TABLE t ADD COLUMN extra TEXT DEFAULT 'yeni'"));
    const auto rows = c.query(selectAll);
    ASSERT_EQ(rows.size(), 1);
    // Looked up by name, so the row's column names must be as fresh as its values. The row was
    // inserted before the ALTER and gets the default.
    EXPECT_EQ(rows[0].value(QStringLiteral("extra")).toString(), QStringLiteral("yeni"));
}

TEST(StatementCache, AStatementInUseIsNotLentAgain)
{
    SqliteConnection c(QStringLiteral(":memory:"));
    c.exec(QStringLiteral("CREATE TABLE t (x INTEGER)"));
    for (int i = 1; i <= 3; ++i)
        c.execute(QStringLiteral("INSERT INTO t VALUES (?)"), { i });
    const QString sql = QStringLiteral("SELECT x FROM t WHERE x >= ? ORDER BY x");

    QList<qint64> outer;
    {
        // The block ends this use before the last query of the test, which then finds the
        // statement free.
        Statement st(c, sql);
        st.bind(1, 1);
        while (st.step()) {
            outer << st.columnInt64(0);
            // The same text while the outer statement is mid-way: its own statement, its own
            // bindings, and the outer one goes on where it was.
            const auto inner = c.query(sql, { 2 });
            ASSERT_EQ(inner.size(), 2);
            EXPECT_EQ(inner[0].at(0).toInt(), 2);
            // A third use of the text within the same pass, bound to 3. If it shared the outer
            // statement, the new binding and the reset would move the outer loop off its place.
            EXPECT_EQ(c.scalar(sql, { 3 }).toInt(), 3);
        }
    }
    // Each row once and in order: a restarted outer statement would repeat rows or skip some.
    EXPECT_EQ(outer, (QList<qint64> { 1, 2, 3 }));
    // Both came back; the cached one is lent again.
    EXPECT_EQ(c.query(sql, { 1 }).size(), 3);
}

TEST(StatementCache, StaysWithinItsCapacityAndAnswersRight)
{
    SqliteConnection c(QStringLiteral(":memory:"));
    // Forty texts more than the cache may hold, so each round goes past its bound.
    const int texts = SqliteConnection::statementCacheCapacity + 40;
    // The second round binds 1 where the first bound 0, so a leftover binding would show: text 3
    // must give 3, then 4.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < texts; ++i)
            ASSERT_EQ(
                c.scalar(QStringLiteral("SELECT %1 + ?").arg(i), { round }).toInt(), i + round);
    }
    EXPECT_LE(c.cachedStatementCount(), SqliteConnection::statementCacheCapacity);
}

TEST(StatementCache, TextBoundFromATemporaryIsReadWhole)
{
    SqliteConnection c(QStringLiteral(":memory:"));
    c.exec(QStringLiteral("CREATE TABLE t (s TEXT, b BLOB)"));
    {
        Statement st(c, QStringLiteral("INSERT INTO t VALUES (?, ?)"));
        // Both values die before the step: the statement keeps its own reference.
        st.bind(1, QVariant(QStringLiteral("Çay ") + QString::number(42)));
        // Three x's and "yz" make the five bytes "xxxyz" expected below.
        st.bind(2, QVariant(QByteArray(3, 'x') + QByteArray("yz")));
        // An INSERT returns no row, so step() is false on success; the row is written all the
        // same.
        EXPECT_FALSE(st.step());
    }
    const auto rows = c.query(QStringLiteral("SELECT s, b FROM t"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].at(0).toString(), QStringLiteral("Çay 42"));
    EXPECT_EQ(rows[0].at(1).toByteArray(), QByteArray("xxxyz"));
}

TEST(StatementCache, AFailedStepLeavesTheStatementReusable)
{
    SqliteConnection c(QStringLiteral(":memory:"));
    c.exec(QStringLiteral("CREATE TABLE t (x INTEGER UNIQUE)"));
    const QString insert = QStringLiteral("INSERT INTO t VALUES (?)");
    c.execute(insert, { 1 });
    EXPECT_THROW(c.execute(insert, { 1 }), DbError);
    // The text that has just failed works at once with a new value, so the failed step must not
    // leave its error or its binding behind.
    EXPECT_EQ(c.execute(insert, { 2 }), 1);
    // The cached BEGIN and ROLLBACK undo a failed transaction.
    EXPECT_THROW(inTransaction(c, [&] { c.execute(insert, { 2 }); }), DbError);
    EXPECT_FALSE(c.inTransaction());
    // Rows 1 and 2 only: both repeats broke the UNIQUE rule, one outside a transaction and one
    // inside.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 2);
}

TEST(StatementCache, ScriptsOfSeveralStatementsRunWhole)
{
    SqliteConnection c(QStringLiteral(":memory:"));
    c.exec(QStringLiteral("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1); "
                          "INSERT INTO t VALUES (2);"));
    // SQLite compiles one statement at a time from a script, so caching only the first under the
    // whole text would lose the rest. Running the same script twice would show it: 2 rows from the
    // first script and 2 from each run make 6.
    c.exec(QStringLiteral("INSERT INTO t VALUES (3); INSERT INTO t VALUES (4)"));
    c.exec(QStringLiteral("INSERT INTO t VALUES (3); INSERT INTO t VALUES (4)"));
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 6);
    // A failing statement of a script reports SQLite's message, as before.
    try {
        c.exec(QStringLiteral("INSERT INTO missing VALUES (1); INSERT INTO t VALUES (9)"));
        ADD_FAILURE() << "no error";
    } catch (const DbError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("no such table: missing"));
    }
    // Still 6: the script stopped at its failing statement, so the 9 was never inserted.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 6);
}

TEST(StatementCache, ClosingWithCachedStatementsLeavesTheFileWhole)
{
    // Declared before the connections, so the directory outlives them and is removed only once
    // they are closed.
    kp::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("a.db"));
    {
        // The block closes the connection while statements are cached. SQLite won't close a
        // connection that still has unfinalized statements, so they have to be finalized first.
        SqliteConnection c(path);
        c.scalar(QStringLiteral("PRAGMA journal_mode = WAL"));
        c.exec(QStringLiteral("CREATE TABLE t (x INTEGER)"));
        for (int i = 0; i < 5; ++i)
            c.execute(QStringLiteral("INSERT INTO t VALUES (?)"), { i });
        c.query(QStringLiteral("SELECT x FROM t"));
        ASSERT_GT(c.cachedStatementCount(), 0);
    }
    SqliteConnection again(path);
    // The rows 0 to 4 add up to 10, so a lost insert of any row but 0 would change the sum.
    EXPECT_EQ(again.scalar(QStringLiteral("SELECT SUM(x) FROM t")).toInt(), 10);
    EXPECT_EQ(
        again.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}
