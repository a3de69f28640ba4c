/*
 * Checks how DatabaseHandle turns work on the database into tasks that answer a Result.
 * transaction() keeps all of the work's writes or none, while job() gives no such cover. An
 * exception from the work does not reach the caller as an exception: it becomes the cause of a
 * failure, or the failure itself when the caller's CallFailure lists its code. The fixture
 * supplies a ledger file and a handle to it, and counting the notes afterwards shows what was
 * really stored.
 */
#include "database/database_handle.h"

#include "support/await_task.h"
#include "support/temp_dir.h"
#include "support/test_ledger.h"

#include <gtest/gtest.h>

#include <future>

using namespace kp;
using namespace kp::db;

namespace {

class DatabaseHandleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ledger.exec(QStringLiteral("CREATE TABLE notes (id TEXT PRIMARY KEY, title TEXT)"));
    }

    int noteCount() { return ledger.count(QStringLiteral("SELECT COUNT(*) FROM notes")); }

    // The id doubles as the title. Inserting the same id twice breaks the primary key, which the
    // tests use to provoke a database error. Being static, it can be called from work that does
    // not capture the fixture.
    static void insertNote(SqliteConnection &c, const QString &id)
    {
        c.execute(QStringLiteral("INSERT INTO notes (id, title) VALUES (?, ?)"), { id, id });
    }

    /// Counts the notes and writes one of its own as one job; the count lands in *seen.
    static QCoro::Task<void> countThenWrite(DatabaseHandle handle, std::optional<int> *seen)
    {
        // The handle is a by-value parameter, so the coroutine keeps its own copy for as long as
        // the task lives.
        auto job = handle.job([](SqliteConnection &c) {
            const int count = c.scalar(QStringLiteral("SELECT COUNT(*) FROM notes")).toInt();
            insertNote(c, QStringLiteral("outside"));
            return count;
        });
        // On failure *seen stays empty, which keeps a failed job apart from a count of 0. The
        // pointer is used after the wait, so its target has to outlive the task.
        const Result<int> counted = co_await job;
        if (counted.isSuccess())
            *seen = counted.value();
    }

    /// A caller's own failure that lets refusals coded "not_found" through.
    static CallFailure saveFailure()
    {
        // The first part is the failure to answer with; the second lists the codes that are passed
        // on unchanged.
        return { AppFailure(QStringLiteral("Not kaydedilemedi"), QStringLiteral("save_failed")),
            { QStringLiteral("not_found") } };
    }

    // Members are built in this order and destroyed in reverse. The folder has to exist before the
    // ledger puts its file there and has to outlive it, and the handle is taken from a finished
    // ledger.
    test::TempDir dir;
    /// A ledger file with only the notes table.
    test::TestLedger ledger {
        { .path = dir.file(QStringLiteral("ledger.db")), .schema = false, .foreignKeys = false }
    };
    DatabaseHandle handle = ledger.handle();
};

} // namespace

TEST_F(DatabaseHandleTest, TransactionCommitsTheWritesAndGivesTheValue)
{
    auto result = test::awaitTask(handle.transaction([](SqliteConnection &c) {
        insertNote(c, QStringLiteral("a"));
        insertNote(c, QStringLiteral("b"));
        return QStringLiteral("b");
    }));
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(result.value(), "b");
    EXPECT_EQ(noteCount(), 2);

    // Work that returns nothing answers Result<void>, where success is all there is to check.
    Result<void> empty = test::awaitTask(handle.transaction([](SqliteConnection &) {}));
    EXPECT_TRUE(empty.isSuccess());
}

TEST_F(DatabaseHandleTest, TransactionThatThrowsAfterTwoInsertsLeavesNone)
{
    // A lambda that only throws would be deduced as void, so int is spelled out to cover work that
    // owes a value.
    auto result = test::awaitTask(handle.transaction([](SqliteConnection &c) -> int {
        insertNote(c, QStringLiteral("a"));
        insertNote(c, QStringLiteral("b"));
        throw AppFailure(QStringLiteral("Müşteri oluşturulamadı"));
    }));
    ASSERT_TRUE(result.isFailure());
    // With no CallFailure given, the answer is a general failure, and the thrown AppFailure
    // survives as its cause with its message intact.
    EXPECT_EQ(result.failure().message(), "Transaction failed");
    EXPECT_TRUE(result.failure().hasCode(QStringLiteral("transaction_failed")));
    const auto cause = causeAsFailure(result.failure().cause());
    ASSERT_TRUE(cause.has_value());
    EXPECT_EQ(cause->message(), "Müşteri oluşturulamadı");
    EXPECT_EQ(noteCount(), 0);
}

TEST_F(DatabaseHandleTest, DatabaseErrorBecomesTheCauseAndRollsBack)
{
    auto result = test::awaitTask(handle.transaction([](SqliteConnection &c) {
        insertNote(c, QStringLiteral("a"));
        insertNote(c, QStringLiteral("a"));
    }));
    ASSERT_TRUE(result.isFailure());
    EXPECT_TRUE(result.failure().hasCode(QStringLiteral("transaction_failed")));
    // SQLite reports a repeated primary key as a failed UNIQUE constraint.
    EXPECT_TRUE(result.failure().cause().toString().contains(QStringLiteral("UNIQUE")));
    // failureText takes the text of the cause here, not the general "Transaction failed".
    EXPECT_EQ(failureText(result.failure()), result.failure().cause().toString());
    EXPECT_EQ(noteCount(), 0);
}

TEST_F(DatabaseHandleTest, AJobKeepsWhatItWroteBeforeItFailed)
{
    // A job is no transaction: a write that completed stays when a later statement fails.
    auto result = test::awaitTask(handle.job([](SqliteConnection &c) {
        insertNote(c, QStringLiteral("a"));
        insertNote(c, QStringLiteral("a"));
    }));
    ASSERT_TRUE(result.isFailure());
    // Outside a transaction SQLite commits each statement on its own, so the first insert was
    // final before the second failed. The same two inserts in a transaction leave 0 notes.
    EXPECT_EQ(noteCount(), 1);
}

TEST_F(DatabaseHandleTest, TheCallersFailureCarriesTheErrorUnlessItIsAListedRefusal)
{
    struct Case
    {
        const char *name;
        std::function<void()> raise;
        QString code; // of the answered failure
        QString causeText; // failureText of the answered failure
    };
    // saveFailure() lists only not_found, so that refusal comes back as itself. The validation
    // failure, the DbError and the plain exception come back as save_failed, each with its own
    // text as the cause.
    const QVector<Case> cases {
        { "listed refusal as it stands", [] { throw AppFailure::notFound(QStringLiteral("Not")); },
            QStringLiteral("not_found"), QStringLiteral("Not bulunamadı") },
        { "unlisted refusal as the cause",
            [] { throw ValidationFailure(QStringLiteral("Başlık boş")); },
            QStringLiteral("save_failed"), QStringLiteral("Başlık boş") },
        { "database error as the cause",
            [] { throw DbError(19, 19, QStringLiteral("constraint failed")); },
            QStringLiteral("save_failed"), QStringLiteral("constraint failed") },
        { "other exception as the cause", [] { throw std::runtime_error("disk gone"); },
            QStringLiteral("save_failed"), QStringLiteral("disk gone") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both entry points have to translate errors in the same way, so each case runs through
        // each of them.
        for (const bool inTransaction : { true, false }) {
            // The capture copies the function, so the work does not depend on the loop's
            // reference.
            auto work = [raise = c.raise](SqliteConnection &) { raise(); };
            Result<> result = inTransaction
                ? test::awaitTask(handle.transaction(work, saveFailure()))
                : test::awaitTask(handle.job(work, saveFailure()));
            ASSERT_TRUE(result.isFailure());
            EXPECT_TRUE(result.failure().hasCode(c.code))
                << result.failure().toString().toStdString();
            EXPECT_EQ(failureText(result.failure()), c.causeText);
        }
    }
}

TEST_F(DatabaseHandleTest, WorkThatFindsNothingIsASuccessHoldingNone)
{
    ledger.sync([](SqliteConnection &c) { insertNote(c, QStringLiteral("a")); });
    auto find = [this](QString id) {
        return test::awaitTask(handle.job([id](SqliteConnection &c) -> std::optional<QString> {
            const QVariant title
                = c.scalar(QStringLiteral("SELECT title FROM notes WHERE id = ?"), { id });
            // An invalid QVariant means that no row was found. That is an ordinary answer, so the
            // Result is a success and only the optional inside it is empty.
            if (!title.isValid())
                return std::nullopt;
            return title.toString();
        }));
    };
    const Result<std::optional<QString>> found = find(QStringLiteral("a"));
    ASSERT_TRUE(found.isSuccess());
    EXPECT_EQ(found.value(), std::optional<QString>(QStringLiteral("a")));
    const Result<std::optional<QString>> missing = find(QStringLiteral("b"));
    ASSERT_TRUE(missing.isSuccess());
    EXPECT_EQ(missing.value(), std::nullopt);
}

TEST_F(DatabaseHandleTest, BeforeOpeningItFailsWithNotInitializedAsCause)
{
    DatabaseExecutor closedExecutor;
    AppDatabase closedDatabase(closedExecutor);
    bool ran = false;
    // There are two ways of not being open: no database at all, and one whose executor was never
    // opened. Both have to be answered with the same cause.
    for (AppDatabase *target : { static_cast<AppDatabase *>(nullptr), &closedDatabase }) {
        for (const bool inTransaction : { true, false }) {
            const DatabaseHandle closed(target);
            auto work = [&](SqliteConnection &) { ran = true; };
            Result<> result = inTransaction ? test::awaitTask(closed.transaction(work))
                                            : test::awaitTask(closed.job(work, saveFailure()));
            ASSERT_TRUE(result.isFailure());
            // The outer code depends on the call: the transaction passes no CallFailure and gets
            // the general code, the job gets the one it passed. The cause below is the same in all
            // four combinations.
            EXPECT_TRUE(
                result.failure().hasCode(inTransaction ? QStringLiteral("transaction_failed")
                                                       : QStringLiteral("save_failed")));
            const auto cause = causeAsFailure(result.failure().cause());
            ASSERT_TRUE(cause.has_value());
            EXPECT_TRUE(cause->hasCode(QStringLiteral("not_initialized")));
            EXPECT_EQ(cause->message(), "Veritabanı henüz başlatılmadı");
            EXPECT_EQ(failureText(result.failure()), "Veritabanı henüz başlatılmadı");
        }
    }
    // One flag serves all four runs, so a single call of the work would be noticed.
    EXPECT_FALSE(ran);
}

TEST_F(DatabaseHandleTest, AMessageOnlyFailureCarriesTheReasonInItsText)
{
    Result<int> result = test::awaitTask(handle.transaction([](SqliteConnection &c) {
        // The table does not exist, and SQLite's error names it, which is why the text below has
        // to contain "missing".
        return c.scalar(QStringLiteral("SELECT * FROM missing")).toInt();
    }));
    const Result<int> shown = withMessageOnly(
        result, QStringLiteral("okunamadı: "), QStringLiteral("Notlar yüklenemedi: {0}"));
    ASSERT_TRUE(shown.isFailure());
    // The code is gone after the conversion, so a caller can show this failure but can no longer
    // branch on its code.
    EXPECT_FALSE(shown.failure().code().has_value());
    EXPECT_TRUE(shown.failure().message().startsWith(QStringLiteral("Notlar yüklenemedi: ")));
    EXPECT_TRUE(shown.failure().message().contains(QStringLiteral("missing")));
}

TEST_F(DatabaseHandleTest, OtherWorkWaitsUntilTheTransactionHasEnded)
{
    // started reports that two rows are written but not committed; release holds the transaction
    // in that state. The work refers to both by reference, so the task has to end before they go
    // out of scope.
    std::promise<void> started;
    std::promise<void> release;
    auto task = handle.transaction([&](SqliteConnection &c) {
        insertNote(c, QStringLiteral("a"));
        insertNote(c, QStringLiteral("b"));
        started.set_value();
        release.get_future().wait();
        // The throw forces a rollback, so the two rows must not appear in any later count.
        throw std::runtime_error("abandoned");
    });
    // Nothing has awaited the task yet, so this wait can end only because the work starts as soon
    // as the task is made.
    started.get_future().wait();

    // Handed over while the transaction holds the connection: it must neither see the
    // uncommitted rows nor slip its own write into the transaction.
    std::optional<int> seen;
    auto other = countThenWrite(handle, &seen);
    EXPECT_FALSE(seen.has_value());
    // This has to come before the task is awaited, or the wait below would never end.
    release.set_value();

    auto result = test::awaitTask(std::move(task));
    EXPECT_TRUE(result.isFailure());
    test::awaitTask(std::move(other));
    // A 2 here would mean that the job had read the uncommitted rows.
    EXPECT_EQ(seen, std::optional<int>(0));
    EXPECT_EQ(noteCount(), 1) << "the other job's write survives the rollback on its own";
}
