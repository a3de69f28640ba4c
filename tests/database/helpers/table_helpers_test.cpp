/*
 * Exercises the helpers that upsert, update, find and list ledger rows, on a real SQLite database.
 * The fixture migrates an in-memory connection to the current schema and adds two businesses; each
 * fixture test then calls the helpers on that connection and reads the stored rows back. The last
 * test leaves the fixture aside: it writes through an AppDatabase on an executor with a ledger
 * file, and follows the change notice through the event loop to a TableWatcher driven by a fake
 * clock.
 */
#include "database/helpers/table_helpers.h"

#include "database/helpers/table_watcher.h"
#include "database/migrations/schema_migrator.h"
#include "support/temp_dir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::db;

namespace {

class TableHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        migrateToCurrent(c);
        AppDatabase::insertBusiness(c,
            BusinessesCompanion::insert(
                QStringLiteral("b1"), QStringLiteral("u1"), QStringLiteral("Bakkal")));
        // The second business holds the rows that a query for b1 must leave out and a query over
        // every business must return.
        AppDatabase::insertBusiness(c,
            BusinessesCompanion::insert(
                QStringLiteral("b2"), QStringLiteral("u1"), QStringLiteral("Toptan")));
    }

    // User and business are fixed at u1 and b1, so two corrections with different ids and the same
    // ocrText collide on the unique pair (business_id, ocr_text).
    OcrCorrectionsCompanion correction(
        const QString &id, const QString &ocrText, const QString &corrected)
    {
        return OcrCorrectionsCompanion::insert(
            id, QStringLiteral("u1"), QStringLiteral("b1"), ocrText, corrected);
    }
    int count(const char *table)
    {
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)))
            .toInt();
    }
    void insertCustomer(const QString &id, const QString &business, const QString &name,
        bool active = true, std::optional<QDateTime> deletedAt = std::nullopt)
    {
        AppDatabase::insertCustomer(c,
            CustomersCompanion::insert(id, QStringLiteral("u1"), business, name,
                { .isActive = active, .deletedAt = deletedAt }));
    }

    SqliteConnection c { QStringLiteral(":memory:") };
    // A whole number of seconds, so equality after a round trip through the database does not hang
    // on fractions of a second.
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
};

} // namespace

TEST_F(TableHelpersTest, UpsertInsertsANewIdAndUpdatesOnlyTheGivenColumnsOfAnExistingOne)
{
    OcrCorrectionsCompanion first
        = correction(QStringLiteral("o1"), QStringLiteral("SUT 1LT"), QStringLiteral("Süt 1 lt"));
    // These three fields are set here and left out of the second record, which makes them the
    // proof that an update touches only what it is given.
    first.usageCount = 5;
    first.productCategory = std::optional<QString>(QStringLiteral("Süt ürünleri"));
    first.createdAt = t0;
    const qint64 rowid = upsertOcrCorrection(c, first);
    EXPECT_EQ(count("ocr_corrections"), 1);

    const OcrCorrectionsCompanion change = correction(
        QStringLiteral("o1"), QStringLiteral("SUT 1LT"), QStringLiteral("Süt 1 litre"));
    // Getting the first rowid back shows that the row was updated in place. Had it been deleted
    // and inserted anew, the usage count of 5 and the category would be gone.
    EXPECT_EQ(upsertOcrCorrection(c, change), rowid);

    const auto row = c.query(QStringLiteral("SELECT * FROM ocr_corrections"));
    ASSERT_EQ(row.size(), 1);
    const OcrCorrection stored = OcrCorrection::fromRow(row[0]);
    EXPECT_EQ(stored.userCorrected, "Süt 1 litre");
    EXPECT_EQ(stored.usageCount, 5) << "a column the record leaves out keeps its value";
    EXPECT_EQ(stored.productCategory, QStringLiteral("Süt ürünleri"));
    EXPECT_EQ(stored.createdAt, t0);
}

TEST_F(TableHelpersTest, UpsertThatClashesOnTheUniqueKeyFailsAndWritesNothing)
{
    upsertOcrCorrection(
        c, correction(QStringLiteral("o1"), QStringLiteral("SUT"), QStringLiteral("Süt")));
    upsertOcrCorrection(
        c, correction(QStringLiteral("o2"), QStringLiteral("EKMK"), QStringLiteral("Ekmek")));
    const auto before = c.query(QStringLiteral("SELECT * FROM ocr_corrections ORDER BY rowid"));

    // A new id with a stored (business_id, ocr_text) pair is not merged into that row.
    EXPECT_THROW(
        upsertOcrCorrection(
            c, correction(QStringLiteral("o3"), QStringLiteral("SUT"), QStringLiteral("Sut"))),
        DbError);
    // An existing id moved onto another row's pair fails too.
    EXPECT_THROW(
        upsertOcrCorrection(
            c, correction(QStringLiteral("o2"), QStringLiteral("SUT"), QStringLiteral("Ekmek"))),
        DbError);
    // A record without a required column is refused before any statement.
    OcrCorrectionsCompanion incomplete;
    // o1 exists, and an update of one column would need no more than this, yet the record is
    // checked as for a full insert: user, business and OCR text are missing.
    incomplete.id = QStringLiteral("o1");
    incomplete.userCorrected = QStringLiteral("Süt!");
    EXPECT_THROW(upsertOcrCorrection(c, incomplete), InvalidDataError);

    const auto after = c.query(QStringLiteral("SELECT * FROM ocr_corrections ORDER BY rowid"));
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].values(), before[i].values());
    // A failing upsert must also close any transaction it began, or the next write on this
    // connection would join it.
    EXPECT_FALSE(c.inTransaction());
}

TEST_F(TableHelpersTest, UpsertInsideATransactionIsUndoneWithIt)
{
    // The upsert succeeds, then the exception leaves the lambda: inTransaction rolls back and
    // passes the same exception on, so the upsert must not commit on its own.
    EXPECT_THROW(
        inTransaction(c,
            [&] {
                upsertOcrCorrection(
                    c, correction(QStringLiteral("o1"), QStringLiteral("A"), QStringLiteral("a")));
                throw std::runtime_error("later step failed");
            }),
        std::runtime_error);
    EXPECT_EQ(count("ocr_corrections"), 0);
}

TEST_F(TableHelpersTest, UpdateExpenseWritesOnlyWhatTheRecordSets)
{
    AppDatabase::insertExpense(c,
        ExpensesCompanion::insert(QStringLiteral("e1"), QStringLiteral("u1"), QStringLiteral("b1"),
            250.0, QStringLiteral("Kira"), t0));
    // An empty record sets no column, so it reports 0 changed rows even though e1 exists.
    EXPECT_EQ(updateExpenseById(c, QStringLiteral("e1"), {}), 0);
    EXPECT_EQ(updateExpenseById(c, QStringLiteral("missing"), { .amount = 300.0 }), 0);
    EXPECT_EQ(updateExpenseById(c, QStringLiteral("e1"), { .amount = 300.0 }), 1);

    const auto expense = findExpenseById(c, QStringLiteral("e1"));
    ASSERT_TRUE(expense);
    EXPECT_DOUBLE_EQ(expense->amount, 300.0);
    EXPECT_EQ(expense->category, "Kira");
    EXPECT_TRUE(expense->needsSync) << "no sync flag is touched that the record does not set";
    EXPECT_EQ(expense->expenseDate, t0);
    EXPECT_EQ(count("expenses"), 1);
}

TEST_F(TableHelpersTest, UnsyncedListsTakeEveryFlaggedRowOfEveryBusiness)
{
    EXPECT_TRUE(unsyncedSales(c).isEmpty());
    auto sale = [&](const char *id, const char *business, bool flagged,
                    std::optional<QDateTime> deleted) {
        AppDatabase::insertSale(c,
            SalesCompanion::insert(QString::fromLatin1(id), QStringLiteral("u1"),
                QString::fromLatin1(business), QString::fromLatin1(id), QStringLiteral("cash"),
                10.0, { .needsSync = flagged, .deletedAt = deleted }));
    };
    sale("s1", "b1", true, std::nullopt);
    // s2 belongs to the other business and is soft-deleted, and is still listed: the needsSync
    // flag alone decides.
    sale("s2", "b2", true, t0);
    sale("s3", "b1", false, std::nullopt);

    QStringList ids;
    for (const Sale &s : unsyncedSales(c))
        ids << s.id;
    EXPECT_EQ(ids, (QStringList { QStringLiteral("s1"), QStringLiteral("s2") }));
    // SetUp gave the businesses no flag, and they count as synced; an expense inserted the same
    // way starts out flagged, as the test above shows.
    EXPECT_EQ(unsyncedBusinesses(c).size(), 0);
}

TEST_F(TableHelpersTest, ActiveCustomersOfABusinessSortedByName)
{
    insertCustomer(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("Zeynep"));
    insertCustomer(QStringLiteral("c2"), QStringLiteral("b1"), QStringLiteral("Ahmet"));
    insertCustomer(QStringLiteral("c3"), QStringLiteral("b1"), QStringLiteral("Çetin"));
    insertCustomer(QStringLiteral("c4"), QStringLiteral("b1"), QStringLiteral("Pasif"), false);
    // c4, c5 and c6 each break one condition only: inactive, soft-deleted, other business.
    insertCustomer(
        QStringLiteral("c5"), QStringLiteral("b1"), QStringLiteral("Silinmiş"), true, t0);
    insertCustomer(QStringLiteral("c6"), QStringLiteral("b2"), QStringLiteral("Başka"));

    QStringList names;
    for (const Customer &customer : activeCustomersOfBusiness(c, QStringLiteral("b1")))
        names << customer.name;
    // Byte-wise order: "Ç" (0xC3 0x87) sorts after every ASCII letter.
    EXPECT_EQ(names,
        (QStringList {
            QStringLiteral("Ahmet"), QStringLiteral("Zeynep"), QStringLiteral("Çetin") }));

    // Looking up by id applies no such filter: the soft-deleted customer is found, and an unknown
    // id gives an empty result.
    const auto deleted = findCustomerById(c, QStringLiteral("c5"));
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->deletedAt, t0);
    EXPECT_FALSE(findCustomerById(c, QStringLiteral("nobody")).has_value());
}

TEST(TableWatcherOnTheLedger, CommittedWritesThroughTheDatabaseReloadOnce)
{
    test::TempDir dir;
    DatabaseExecutor executor;
    const QString path = dir.file(QStringLiteral("ledger.db"));
    executor.open([path] { return std::make_unique<SqliteConnection>(path); }).waitForFinished();
    executor.runSync([](SqliteConnection &c) { migrateToCurrent(c); });
    AppDatabase database(executor);
    FakeClock clock;
    TableWatcher watcher(clock);
    int reloads = 0;
    watcher.watch(&database, [&] { ++reloads; }, { QStringLiteral("ocr_corrections") });

    auto write = [&](const char *id, const char *text) {
        database.runSync([&](SqliteConnection &c) {
            upsertOcrCorrection(c,
                OcrCorrectionsCompanion::insert(QString::fromLatin1(id), QStringLiteral("u1"),
                    QStringLiteral("b1"), QString::fromLatin1(text), QStringLiteral("x")));
        });
        // Delivers a notice queued for this thread before the clock moves on, so the quiet time is
        // counted from the moment of the write.
        QCoreApplication::processEvents();
    };
    database.runSync([](SqliteConnection &c) {
        AppDatabase::insertBusiness(c,
            BusinessesCompanion::insert(
                QStringLiteral("b1"), QStringLiteral("u1"), QStringLiteral("Bakkal")));
    });
    // Without this the check below could pass just because the notice was still in the queue.
    QCoreApplication::processEvents();
    EXPECT_FALSE(watcher.hasPendingReload()) << "businesses is not watched";

    // The first write at 0 ms would reload at 400, but the second at 300 moves that to 700: at 699
    // nothing has run, at 700 the single reload comes.
    write("o1", "A");
    clock.advance(300);
    write("o1", "B");
    clock.advance(399);
    EXPECT_EQ(reloads, 0);
    clock.advance(1);
    EXPECT_EQ(reloads, 1);

    // A write that rolls back announces nothing.
    EXPECT_THROW(write("o2", "B"), DbError);
    clock.advance(1000);
    EXPECT_EQ(reloads, 1);
}
