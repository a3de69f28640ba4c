// A first download killed mid-way (the program killed with SIGKILL) goes on at the next run
// from where its last committed batch ended, table by table: the copy it ends with equals the
// server's rows, and no row is asked for again but those of the batch the kill cut off. The
// opening between the two builds the keys the killed run left unbuilt; the resumed run builds
// them, the balances and the stock once more at its end and forgets its cursors.

#include "first_download_rows.h"

#include "database/derived_row_upkeep.h"
#include "database/migrations/schema_migrator.h"
#include "support/await_task.h"
#include "sync/download_run.h"

#include <QProcess>
#include <QTemporaryDir>

using namespace kp;
using namespace kp::test;

namespace {

const QStringList kCountedTables { "customers", "sales", "products", "stock_movements" };

int serverCount(const QString &table)
{
    if (table == "customers")
        return FirstDownloadShop::customers;
    if (table == "sales")
        return FirstDownloadShop::sales;
    if (table == "products")
        return FirstDownloadShop::products;
    return FirstDownloadShop::movements;
}

/// A few of the indexes a first download pauses, which every copy must hold again after it.
const char *const kHistoryIndexes
    = "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN ('idx_sales_customer', "
      "'idx_sales_customer_date', 'idx_customers_list_name', 'idx_stock_movements_pending')";
constexpr int kHistoryIndexCount = 4;

struct KillPoint
{
    const char *table;
    /// The child is killed once it has sent this many answers of the table.
    int answers;
};

class FirstDownloadResume : public ::testing::TestWithParam<KillPoint>
{
};

/// Runs the child's first download into `path` and kills it once it has sent `point.answers`
/// answers of `point.table`; answers the rows the child was sent per table.
QHash<QString, int> runAndKill(const QString &path, const KillPoint &point)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(KP_SYNC_DOWNLOAD_PROGRAM), { QStringLiteral("--ledger"), path });
    EXPECT_TRUE(child.waitForStarted(30000));
    QHash<QString, int> sent;
    int answers = 0;
    bool killed = false;
    while (!killed && child.state() != QProcess::NotRunning) {
        if (!child.canReadLine() && !child.waitForReadyRead(60000))
            break;
        while (!killed && child.canReadLine()) {
            const QStringList words = QString::fromUtf8(child.readLine()).trimmed().split(' ');
            if (words.value(0) == "done") {
                ADD_FAILURE() << "the download ended before the kill: "
                              << qPrintable(words.join(' '));
                break;
            }
            if (words.value(0) != "sent")
                continue;
            sent[words.value(1)] += words.value(2).toInt();
            if (words.value(1) == QLatin1String(point.table) && ++answers == point.answers) {
                child.kill(); // SIGKILL: nothing of the program's own clean-up runs
                killed = true;
            }
        }
    }
    EXPECT_TRUE(killed) << "the child never sent answer " << point.answers << " of " << point.table;
    child.waitForFinished(30000);
    return sent;
}

} // namespace

TEST_P(FirstDownloadResume, GoesOnFromItsLastBatchAndEndsEqualToTheServer)
{
    const KillPoint point = GetParam();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ledger.db"));
    const QHash<QString, int> sentBeforeKill = runAndKill(path, point);

    TestLedger ledger(TestLedgerOptions { .path = path });
    // The program's opening builds what the killed run left unbuilt.
    ledger.sync([](db::SqliteConnection &c) { db::migrateToCurrent(c); });
    EXPECT_FALSE(
        ledger.sync([](db::SqliteConnection &c) { return db::derivedRowUpkeepPaused(c); }));
    EXPECT_EQ(ledger.count(QString::fromLatin1(kHistoryIndexes)), kHistoryIndexCount);
    ASSERT_EQ(ledger.count("SELECT COUNT(*) FROM sync_download_progress WHERE business_id = 'B' "
                           "AND table_name = ''"),
        1);
    QHash<QString, int> held;
    for (const QString &table : kCountedTables) {
        held[table] = int(ledger.count("SELECT COUNT(*) FROM " + table));
        // What the kill threw away is at most the batch being gathered or merged.
        EXPECT_LE(sentBeforeKill.value(table) - held[table], sync::DownloadRun::bulkBatchRows)
            << qPrintable(table);
        EXPECT_EQ(held[table] % sync::DownloadRun::bulkBatchRows == 0
                || held[table] == serverCount(table),
            true)
            << qPrintable(table) << " holds " << held[table];
    }
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM customer_search_keys"), held["customers"]);

    CountingBackend backend;
    FirstDownloadShop::fill(backend);
    FakeClock clock { QDateTime(QDate(2025, 3, 1), QTime(15, 30), Qt::UTC) };
    sync::DownloadRun run(ledger.handle(), backend, clock);
    const auto report = awaitTask(run.downloadAll("B"));
    ASSERT_TRUE(report.isSuccess()) << qPrintable(report.failure().toString());

    for (const QString &table : kCountedTables) {
        EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM " + table), serverCount(table))
            << qPrintable(table);
        // Only what the ledger did not hold was asked for again.
        EXPECT_EQ(backend.sent.value(table), serverCount(table) - held[table]) << qPrintable(table);
    }
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM sync_download_progress"), 0);
    EXPECT_EQ(ledger.count(QString::fromLatin1(kHistoryIndexes)), kHistoryIndexCount);
    EXPECT_FALSE(
        ledger.sync([](db::SqliteConnection &c) { return db::derivedRowUpkeepPaused(c); }));
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM customer_search_keys k JOIN customers c ON "
                           "c.id = k.customer_id WHERE k.name_key = search_fold(c.name)"),
        FirstDownloadShop::customers);
    EXPECT_EQ(ledger.count("SELECT SUM(listed) FROM customer_totals WHERE business_id = 'B'"),
        FirstDownloadShop::customers);
    const auto balances = ledger.sync([](db::SqliteConnection &c) {
        QHash<QString, double> out;
        for (const db::Row &row : c.query("SELECT id, balance FROM customers"))
            out.insert(row.value("id").toString(), row.value("balance").toDouble());
        return out;
    });
    int wrongBalances = 0;
    for (int i = 0; i < FirstDownloadShop::customers; ++i)
        wrongBalances += std::abs(balances.value(FirstDownloadShop::customerId(i))
                             - FirstDownloadShop::balanceOf(i))
            > 0.001;
    EXPECT_EQ(wrongBalances, 0);
    for (int p = 0; p < FirstDownloadShop::products; ++p)
        EXPECT_EQ(
            ledger
                .scalar(
                    QStringLiteral("SELECT stock_quantity FROM products WHERE id = 'p%1'").arg(p))
                .toDouble(),
            FirstDownloadShop::stockOf(p))
            << "p" << p;
}

// Killed while the customers' one batch was gathered, after the first sales batch was
// committed, as the second was handed to its merge, and in the last table.
INSTANTIATE_TEST_SUITE_P(KillPoints, FirstDownloadResume,
    ::testing::Values(KillPoint { "customers", 6 }, KillPoint { "sales", 28 },
        KillPoint { "sales", 40 }, KillPoint { "stock_movements", 2 }),
    [](const ::testing::TestParamInfo<KillPoint> &info) {
        return QStringLiteral("%1After%2Answers")
            .arg(QString::fromLatin1(info.param.table).remove('_'))
            .arg(info.param.answers)
            .toStdString();
    });
