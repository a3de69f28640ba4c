/*
 * Checks runTransaction, which runs an action as one transaction on a DatabaseExecutor and gives a
 * task that answers a Result. A returned value arrives with the writes committed; an exception
 * undoes them and becomes the cause of a failure coded transaction_failed. The fixture opens an
 * executor on a temporary file for each test, and the tests await their task before they count the
 * notes.
 */
#include "database/helpers/run_transaction.h"

#include "database/helpers/await_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <future>

using namespace kp;
using namespace kp::db;

namespace {

class RunTransactionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString path = dir.file(QStringLiteral("ledger.db"));
        // The setup waits until opening has ended, so the table is created on an open executor and
        // no test begins before that.
        executor.open([path] { return std::make_unique<SqliteConnection>(path); })
            .waitForFinished();
        executor.runSync([](SqliteConnection &c) {
            c.exec(QStringLiteral("CREATE TABLE notes (id TEXT PRIMARY KEY, title TEXT)"));
        });
    }

    // The count is itself a job on the executor, so it runs after the jobs handed over before it.
    int noteCount()
    {
        return executor.runSync([](SqliteConnection &c) {
            return c.scalar(QStringLiteral("SELECT COUNT(*) FROM notes")).toInt();
        });
    }

    // Takes the connection as an argument because it is called inside a job. A repeated id breaks
    // the primary key and serves as a ready-made database error.
    static void insertNote(SqliteConnection &c, const QString &id)
    {
        c.execute(QStringLiteral("INSERT INTO notes (id, title) VALUES (?, ?)"), { id, id });
    }

    // The folder is declared first so that it is destroyed last, after the executor working on the
    // file in it.
    test::TempDir dir;
    DatabaseExecutor executor;
};

} // namespace

TEST_F(RunTransactionTest, CommitsTheActionsWritesAndGivesItsValue)
{
    auto result = test::awaitTask(runTransaction(&executor, [](SqliteConnection &c) {
        insertNote(c, QStringLiteral("a"));
        insertNote(c, QStringLiteral("b"));
        return QStringLiteral("b");
    }));
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(result.value(), "b");
    EXPECT_EQ(noteCount(), 2);

    Result<void> empty = test::awaitTask(runTransaction(&executor, [](SqliteConnection &) {}));
    EXPECT_TRUE(empty.isSuccess());
}

TEST_F(RunTransactionTest, ActionThatThrowsAfterTwoInsertsLeavesNone)
{
    // The int return type is written out because a body that only throws would be deduced as void.
    auto result = test::awaitTask(runTransaction(&executor, [](SqliteConnection &c) -> int {
        insertNote(c, QStringLiteral("a"));
        insertNote(c, QStringLiteral("b"));
        throw AppFailure(QStringLiteral("Müşteri oluşturulamadı"));
    }));
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.failure().message(), "Transaction failed");
    EXPECT_TRUE(result.failure().hasCode(QStringLiteral("transaction_failed")));
    const auto cause = causeAsFailure(result.failure().cause());
    ASSERT_TRUE(cause.has_value());
    EXPECT_EQ(cause->message(), "Müşteri oluşturulamadı");
    EXPECT_EQ(noteCount(), 0);
}

TEST_F(RunTransactionTest, DatabaseErrorBecomesTheCauseAndRollsBack)
{
    auto result = test::awaitTask(runTransaction(&executor, [](SqliteConnection &c) {
        insertNote(c, QStringLiteral("a"));
        // The first insert has succeeded by now, so the count of 0 below shows that it was rolled
        // back.
        insertNote(c, QStringLiteral("a"));
    }));
    ASSERT_TRUE(result.isFailure());
    EXPECT_TRUE(result.failure().hasCode(QStringLiteral("transaction_failed")));
    EXPECT_TRUE(result.failure().cause().toString().contains(QStringLiteral("UNIQUE")));
    EXPECT_EQ(noteCount(), 0);
}

TEST_F(RunTransactionTest, BeforeOpeningItFailsWithNotInitializedAsCause)
{
    DatabaseExecutor closed;
    bool ran = false;
    // The loop variable hides the fixture's open executor. The two tried here are a null pointer
    // and an executor that was never opened, and both give a failure instead of a crash.
    for (DatabaseExecutor *executor : { static_cast<DatabaseExecutor *>(nullptr), &closed }) {
        auto result
            = test::awaitTask(runTransaction(executor, [&](SqliteConnection &) { ran = true; }));
        ASSERT_TRUE(result.isFailure());
        EXPECT_TRUE(result.failure().hasCode(QStringLiteral("transaction_failed")));
        const auto cause = causeAsFailure(result.failure().cause());
        ASSERT_TRUE(cause.has_value());
        EXPECT_TRUE(cause->hasCode(QStringLiteral("not_initialized")));
        EXPECT_EQ(cause->message(), "Veritabanı henüz başlatılmadı");
    }
    EXPECT_FALSE(ran);
}

TEST_F(RunTransactionTest, OtherWorkWaitsUntilTheTransactionHasEnded)
{
    std::promise<void> started;
    std::promise<void> release;
    auto task = runTransaction(&executor, [&](SqliteConnection &c) {
        insertNote(c, QStringLiteral("a"));
        insertNote(c, QStringLiteral("b"));
        started.set_value();
        // Keeps the transaction open with two uncommitted rows until the test has handed over the
        // other job.
        release.get_future().wait();
        throw std::runtime_error("abandoned");
    });
    // Makes sure that the transaction is running before the other job is queued; otherwise the
    // overlap would not be tested.
    started.get_future().wait();

    // Handed over while the transaction holds the connection: it must neither see the
    // uncommitted rows nor slip its own write into the transaction.
    auto other = executor.run([](SqliteConnection &c) {
        const int seen = c.scalar(QStringLiteral("SELECT COUNT(*) FROM notes")).toInt();
        insertNote(c, QStringLiteral("outside"));
        return seen;
    });
    // The action still blocks the executor's thread, so the job behind it cannot have run.
    EXPECT_FALSE(other.isFinished());
    release.set_value();

    auto result = test::awaitTask(std::move(task));
    EXPECT_TRUE(result.isFailure());
    other.waitForFinished();
    // Run inside the transaction, the job would have seen 2 rows, and its own insert would have
    // been lost in the rollback.
    EXPECT_EQ(other.result(), 0);
    EXPECT_EQ(noteCount(), 1) << "the other job's write survives the rollback on its own";
}
