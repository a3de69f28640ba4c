/*
 * Exercises the SQLite connection wrapper and the executor that runs jobs with a connection on a
 * thread of its own. The connection tests use in-memory databases and cover binding, rollback and
 * Turkish folding and sorting. The executor tests open a temporary file through a factory
 * function, hand over jobs from the test thread, and check their order, how their errors come back
 * and what a stop does to them.
 */
#include "database/database_executor.h"
#include "database/sqlite_connection.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QSemaphore>
#include <QtConcurrent/QtConcurrent>

#include <gtest/gtest.h>

using namespace kp::db;

TEST(SqliteConnection, BindsValueKindsAndReadsThemBack)
{
    SqliteConnection c(QStringLiteral(":memory:"));
    c.exec(QStringLiteral("CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB, n TEXT)"));
    // Values are bound by position. The bool comes back as the integer 1, and an invalid QVariant
    // is stored as NULL.
    c.execute(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?, ?)"),
        { true, 12.5, QStringLiteral("Çay"), QByteArray("\x01\x02", 2), QVariant() });
    const auto rows = c.query(QStringLiteral("SELECT * FROM t"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("i").toLongLong(), 1);
    EXPECT_DOUBLE_EQ(rows[0].value("r").toDouble(), 12.5);
    EXPECT_EQ(rows[0].value("s").toString(), "Çay");
    EXPECT_EQ(rows[0].value("b").toByteArray(), QByteArray("\x01\x02", 2));
    EXPECT_TRUE(rows[0].value("n").isNull());
    // has() tells a column that is absent from one that is there but NULL, such as n above.
    EXPECT_FALSE(rows[0].has("missing"));
}

TEST(SqliteConnection, TransactionRollsBackOnException)
{
    SqliteConnection c(QStringLiteral(":memory:"));
    c.exec(QStringLiteral("CREATE TABLE t (x INTEGER UNIQUE)"));
    // The first insert succeeds and the second breaks the UNIQUE rule, so a count of 0 shows that
    // the first was undone.
    EXPECT_THROW(inTransaction(c,
                     [&] {
                         c.execute(QStringLiteral("INSERT INTO t VALUES (1)"));
                         c.execute(QStringLiteral("INSERT INTO t VALUES (1)"));
                     }),
        DbError);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 0);
    // A transaction left open here would make the next BEGIN on this connection fail.
    EXPECT_FALSE(c.inTransaction());
}

TEST(SqliteConnection, TurkishFoldAndLiteralLikePatterns)
{
    SqliteConnection c(QStringLiteral(":memory:"));
    c.exec(QStringLiteral("CREATE TABLE p (name TEXT)"));
    for (const char *n : { "Çay", "şeker", "%50 indirim", "a_b", "ISPARTA", "İzmir" })
        c.execute(QStringLiteral("INSERT INTO p VALUES (?)"), { QString::fromUtf8(n) });
    // Both sides are folded alike, the column by tr_fold in SQL and the term by turkishFold.
    // likeContains escapes wildcards in the term, and the ESCAPE clause has to name the same
    // escape character.
    auto count = [&](const char *term) {
        return c
            .scalar(QStringLiteral("SELECT COUNT(*) FROM p WHERE tr_fold(name) LIKE ? ESCAPE '\\'"),
                { likeContains(turkishFold(QString::fromUtf8(term))) })
            .toInt();
    };
    EXPECT_EQ(count("çay"), 1);
    EXPECT_EQ(count("ŞEKER"), 1);
    // As wildcards, % and _ would each match all six names; taken literally they match one each.
    EXPECT_EQ(count("%"), 1);
    EXPECT_EQ(count("_"), 1);
    EXPECT_EQ(count("ısparta"), 1);
    EXPECT_EQ(count("izmir"), 1);
    EXPECT_EQ(quoteIdentifier(QStringLiteral("a\"b")), "\"a\"\"b\"");
}

TEST(DatabaseExecutor, RunsJobsInOrderOnItsThreadAndWaitsForOpen)
{
    kp::test::TempDir dir;
    DatabaseExecutor executor;
    // Before open() has been called a job fails at once instead of waiting for a connection.
    EXPECT_THROW(executor.runSync([](SqliteConnection &) { return 1; }), DbError);

    const QString path = dir.file("a.db");
    executor.open([path] {
        auto c = std::make_unique<SqliteConnection>(path);
        c->exec(QStringLiteral("CREATE TABLE t (x INTEGER)"));
        return c;
    });
    // Handed over while opening: runs after it.
    QList<QFuture<int>> futures;
    // The jobs are queued without waiting for any of them. Each stores its own number, so the
    // rowid order read later is the order in which they ran.
    for (int i = 0; i < 50; ++i)
        futures << executor.run([i](SqliteConnection &c) {
            c.execute(QStringLiteral("INSERT INTO t VALUES (?)"), { i });
            return i;
        });
    const QThread *dbThread
        = executor.runSync([](SqliteConnection &) { return QThread::currentThread(); });
    EXPECT_NE(dbThread, QThread::currentThread());
    const auto order = executor.runSync([](SqliteConnection &c) {
        QList<int> xs;
        for (const auto &r : c.query(QStringLiteral("SELECT x FROM t ORDER BY rowid")))
            xs << r.at(0).toInt();
        return xs;
    });
    ASSERT_EQ(order.size(), 50);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
    // An error thrown inside a job reaches the thread that called runSync.
    EXPECT_THROW(
        executor.runSync([](SqliteConnection &c) { c.exec(QStringLiteral("nonsense")); }), DbError);
}

// The end of the program: the job in hand commits, the jobs behind it fail without running,
// and the thread has ended when stop() returns, so no exit handler runs beside it.
TEST(DatabaseExecutor, StopEndsTheThreadAfterTheJobInHandAndFailsTheQueue)
{
    kp::test::TempDir dir;
    const QString path = dir.file("a.db");
    auto executor = std::make_unique<DatabaseExecutor>();
    executor->open([path] {
        auto c = std::make_unique<SqliteConnection>(path);
        c->exec(QStringLiteral("CREATE TABLE t (x INTEGER)"));
        return c;
    });
    // started reports that the first job is in the middle of its transaction; mayFinish keeps it
    // there until the stop has begun.
    QSemaphore started;
    QSemaphore mayFinish;
    QFuture<void> inHand = executor->run([&](SqliteConnection &c) {
        c.exec(QStringLiteral("BEGIN IMMEDIATE"));
        c.execute(QStringLiteral("INSERT INTO t VALUES (1)"));
        started.release();
        mayFinish.acquire();
        c.exec(QStringLiteral("COMMIT"));
    });
    std::atomic<bool> queuedRan { false };
    QFuture<void> queued = executor->run([&](SqliteConnection &c) {
        queuedRan = true;
        c.execute(QStringLiteral("INSERT INTO t VALUES (2)"));
    });
    // Without this wait the stop could come before the first job has begun, and that job would
    // count as queued.
    started.acquire();

    // stop() waits for a job that itself waits for mayFinish, so calling it directly on this
    // thread would deadlock.
    QFuture<void> stopping = QtConcurrent::run([&] { executor->stop(); });
    // Releasing the job before the stop is visible could let the queued job run.
    while (!executor->isStopping())
        QThread::yieldCurrentThread();
    mayFinish.release();
    stopping.waitForFinished();

    EXPECT_NO_THROW(inHand.waitForFinished());
    EXPECT_THROW(queued.waitForFinished(), DbError);
    EXPECT_FALSE(queuedRan);
    EXPECT_FALSE(executor->isOpen());
    EXPECT_THROW(executor->runSync([](SqliteConnection &) { return 1; }), DbError)
        << "a job handed over after the stop fails at once";
    executor.reset(); // the destructor after a stop neither waits nor crashes

    // A fresh connection sees only what was committed to the file: the 1 of the job in hand and no
    // 2.
    SqliteConnection check(path);
    EXPECT_EQ(check.query(QStringLiteral("SELECT group_concat(x) FROM t")).at(0).at(0).toString(),
        QStringLiteral("1"));
}

TEST(SqliteConnection, NamesSortInTheTurkishAlphabetsOrder)
{
    SqliteConnection c(QStringLiteral(":memory:"));
    c.exec(QStringLiteral("CREATE TABLE p (name TEXT)"));
    for (const char *n :
        { "Zeynep", "Şükrü", "Çiğdem", "Ceren", "İsmail", "Ilgaz", "Sema", "Ömer", "Osman" })
        c.execute(QStringLiteral("INSERT INTO p VALUES (?)"), { QString::fromUtf8(n) });
    QStringList names;
    // SQLite's default order compares bytes and would put Ç, İ, Ö and Ş after Zeynep. TURKCE sorts
    // Ç after C, İ after I, Ö after O and Ş after S.
    for (const auto &r : c.query(QStringLiteral("SELECT name FROM p ORDER BY name COLLATE TURKCE")))
        names << r.at(0).toString();
    EXPECT_EQ(names,
        QStringList(
            { "Ceren", "Çiğdem", "Ilgaz", "İsmail", "Osman", "Ömer", "Sema", "Şükrü", "Zeynep" }));
}
