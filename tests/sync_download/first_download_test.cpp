// The first download of a business into an empty ledger writes its rows without keeping the
// customers' search keys and totals row by row and builds them, with every product's stock,
// once at its end; a download killed before that end leaves them to the next opening. A later
// download takes no stock from the server: a page rebuilds the stock of the products it names
// from their movements.

#include "merge_fixture.h"
#include "paged_backend.h"

#include "core/clock.h"
#include "database/derived_row_upkeep.h"
#include "database/migrations/schema_migrator.h"
#include "support/await_task.h"
#include "sync/download_run.h"

#include <QTemporaryDir>

using namespace kp;
using namespace kp::test;

namespace {

QString stamp(qint64 micros)
{
    return sync::serverMicrosText(secondsAt(12) * 1'000'000 + micros);
}

QJsonObject customerRow(int i)
{
    return { { "id", QStringLiteral("c%1").arg(i, 4, 10, QLatin1Char('0')) }, { "user_id", "U" },
        { "business_id", "B" }, { "name", QStringLiteral("Müşteri %1").arg(i) },
        { "phone", QStringLiteral("0532%1").arg(i, 7, 10, QLatin1Char('0')) }, { "balance", 5.0 },
        { "updated_at", serverTime(11) }, { "server_updated_at", stamp(i) } };
}

QJsonObject productRow(const QString &id, double serverStock, qint64 at)
{
    return { { "id", id }, { "user_id", "U" }, { "business_id", "B" }, { "name", "Çay" },
        { "sale_price", 100.0 }, { "stock_quantity", serverStock },
        { "updated_at", serverTime(10) }, { "server_updated_at", stamp(at) } };
}

QJsonObject movementRow(
    const QString &id, const QString &product, const QString &type, double quantity, qint64 at)
{
    return { { "id", id }, { "user_id", "U" }, { "business_id", "B" }, { "product_id", product },
        { "movement_type", type }, { "quantity", quantity }, { "converted_quantity", quantity },
        { "movement_date", serverTime(10) }, { "updated_at", serverTime(10) },
        { "server_updated_at", stamp(at) } };
}

class FirstDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        backend.tables["businesses"] = { { { "id", "B" }, { "user_id", "U" }, { "name", "Dükkan" },
            { "updated_at", serverTime(8) }, { "server_updated_at", stamp(0) } } };
        for (int i = 0; i < 600; ++i)
            backend.tables["customers"] << customerRow(i);
        backend.tables["sales"] << QJsonObject { { "id", "s1" }, { "user_id", "U" },
            { "business_id", "B" }, { "customer_id", "c0007" }, { "sale_number", "S-1" },
            { "sale_type", "credit" }, { "total_amount", 40.0 }, { "sale_date", serverTime(10) },
            { "updated_at", serverTime(10) }, { "server_updated_at", stamp(700) } };
        // The server's figure is wrong on purpose: the stock comes from the movements.
        backend.tables["products"] << productRow("p1", 999, 800);
        backend.tables["stock_movements"] << movementRow("m1", "p1", "IN", 10, 900)
                                          << movementRow("m2", "p1", "OUT", 3, 901);
    }

    Result<sync::SyncReport> download(TestLedger &ledger)
    {
        sync::DownloadRun run(ledger.handle(), backend, clock);
        return awaitTask(run.downloadAll("B"));
    }

    static bool paused(TestLedger &ledger)
    {
        return ledger.sync([](db::SqliteConnection &c) { return db::derivedRowUpkeepPaused(c); });
    }

    PagedBackend backend;
    FakeClock clock { QDateTime(QDate(2025, 3, 1), QTime(15, 0), Qt::UTC) };
};

} // namespace

TEST_F(FirstDownloadTest, BuildsTheKeysTotalsBalancesAndStockOnceAtItsEnd)
{
    TestLedger ledger;
    const auto report = download(ledger);
    ASSERT_TRUE(report.isSuccess()) << qPrintable(report.failure().toString());

    EXPECT_FALSE(paused(ledger));
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM customer_search_keys"), 600);
    EXPECT_EQ(ledger.count("SELECT SUM(listed) FROM customer_totals WHERE business_id = 'B'"), 600);
    // Each customer's keys as a customer written later gets them.
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM customer_search_keys k JOIN customers c ON "
                           "c.id = k.customer_id WHERE k.name_key = search_fold(c.name)"),
        600);
    // Balances from the ledger's rows: the one credit, not the server's figure.
    EXPECT_EQ(ledger.scalar("SELECT balance FROM customers WHERE id = 'c0007'").toDouble(), 40.0);
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM customers WHERE balance <> 0"), 1);
    EXPECT_EQ(ledger.scalar("SELECT stock_quantity FROM products WHERE id = 'p1'").toDouble(), 7.0);

    // The triggers keep the keys from here on, row by row.
    ledger.exec("INSERT INTO customers (id, user_id, business_id, name) VALUES ('x', 'U', 'B', "
                "'Yeni Bayi')");
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM customer_search_keys WHERE customer_id = 'x'"), 1);
}

TEST_F(FirstDownloadTest, ADownloadKilledMidWayLeavesTheKeysToTheNextOpening)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ledger.db"));
    {
        TestLedger ledger(TestLedgerOptions { .path = path });
        // The first download paused the upkeep and merged its first page; then the program
        // was killed.
        ledger.sync([&](db::SqliteConnection &c) {
            db::inTransaction(c, [&] {
                db::pauseDerivedRowUpkeep(c);
                c.execute("INSERT INTO businesses (id, user_id, name) VALUES ('B', 'U', 'Dükkan')");
                QJsonArray page;
                for (int i = 0; i < 250; ++i)
                    page << customerRow(i);
                sync::mergeDownloadedPage(
                    c, "customers", page, sync::MergeContext { "B", clock.now() }, 0);
            });
        });
        ASSERT_TRUE(paused(ledger));
        ASSERT_EQ(ledger.count("SELECT COUNT(*) FROM customer_search_keys"), 0);
    }
    // The program's opening of the file.
    TestLedger reopened(TestLedgerOptions { .path = path });
    reopened.sync([](db::SqliteConnection &c) { db::migrateToCurrent(c); });
    EXPECT_FALSE(paused(reopened));
    EXPECT_EQ(reopened.count("SELECT COUNT(*) FROM customer_search_keys"), 250);
    EXPECT_EQ(
        reopened.count("SELECT SUM(listed) FROM customer_totals WHERE business_id = 'B'"), 250);

    // The download that follows is no first one (the ledger holds customers): it merges row by
    // row and ends with every key.
    const auto report = download(reopened);
    ASSERT_TRUE(report.isSuccess()) << qPrintable(report.failure().toString());
    EXPECT_FALSE(paused(reopened));
    EXPECT_EQ(reopened.count("SELECT COUNT(*) FROM customer_search_keys"), 600);
}

TEST_F(FirstDownloadTest, ALaterPageRebuildsTheStockOfTheProductsItNames)
{
    TestLedger ledger;
    ASSERT_TRUE(download(ledger).isSuccess());
    ASSERT_EQ(ledger.scalar("SELECT stock_quantity FROM products WHERE id = 'p1'").toDouble(), 7.0);
    // A sale on another till and a newer version of the product row carrying its own figure.
    backend.tables["stock_movements"] << movementRow("m3", "p1", "OUT", 2, 1000);
    backend.tables["products"][0] = productRow("p1", 12345, 1001);
    backend.tables["products"][0]["name"] = "Çay 1 kg";
    backend.tables["products"][0]["updated_at"] = serverTime(13);

    sync::DownloadRun run(ledger.handle(), backend, clock);
    ASSERT_TRUE(awaitTask(run.downloadAll("B", QDateTime(QDate(2025, 3, 1), QTime(11, 0), Qt::UTC)))
                    .isSuccess());
    EXPECT_EQ(ledger.scalar("SELECT name || ' ' || stock_quantity FROM products WHERE id = 'p1'")
                  .toString(),
        "Çay 1 kg 5.0");
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM sync_conflicts"), 0);
}

TEST_F(FirstDownloadTest, ARunThatReachesItsEndWithAFailedTableBuildsEverythingAndKeepsNoCursor)
{
    TestLedger ledger;
    backend.failing.insert({ "sales", 1 });
    const auto report = download(ledger);
    ASSERT_TRUE(report.isFailure());
    EXPECT_EQ(report.failure().code(), "download_partial");

    // The keys and figures are built, and no cursor makes the next run a bulk one again.
    EXPECT_FALSE(paused(ledger));
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM customer_search_keys"), 600);
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM sync_download_progress"), 0);
    EXPECT_EQ(ledger.scalar("SELECT stock_quantity FROM products WHERE id = 'p1'").toDouble(), 7.0);

    // The next download brings the failed table, row by row.
    const auto again = download(ledger);
    ASSERT_TRUE(again.isSuccess()) << qPrintable(again.failure().toString());
    EXPECT_EQ(ledger.scalar("SELECT balance FROM customers WHERE id = 'c0007'").toDouble(), 40.0);
    EXPECT_FALSE(paused(ledger));
}
