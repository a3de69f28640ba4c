// The download run against a backend that answers pages from memory: keyset paging, the
// failure scopes, the soft delete of deleted rows, the balance pass and the cursor.

#include "merge_fixture.h"
#include "paged_backend.h"

#include "core/background_task.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "support/await_task.h"
#include "sync/download_run.h"
#include "sync/sync_cursor_store.h"

using namespace kp;
using namespace kp::test;

namespace {

/// A server stamp: 1 March 2025 12:00 UTC plus the given microseconds.
QString stamp(qint64 micros)
{
    // Works in microseconds because server stamps are finer than the milliseconds of QDateTime:
    // stamp(777000) is 12:00:00.777.
    return sync::serverMicrosText(secondsAt(12) * 1'000'000 + micros);
}

// The row carries two separate times: updated_at, fixed at hour 11, is the age of the edit, while
// server_updated_at is what the paging sorts and filters by.
QJsonObject customerRow(const QString &id, const QString &serverStamp)
{
    return { { "id", id }, { "user_id", "U" }, { "business_id", "B" }, { "name", id },
        { "updated_at", serverTime(11) }, { "server_updated_at", serverStamp } };
}

// Each test gets a fresh ledger and an in-memory backend, fills the backend's tables, runs a
// download and then checks both the ledger rows and the requests the backend recorded.
class DownloadRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The run asks for the business row before any other table. Its stamp is the lowest one
        // used here, so it does not hide the mark raised by a later row.
        backend.tables["businesses"] = { { { "id", "B" }, { "user_id", "U" }, { "name", "Dükkan" },
            { "updated_at", serverTime(8) }, { "server_updated_at", stamp(0) } } };
    }

    // The run stays alive until awaitTask has its result, so the coroutine does not outlive the
    // object it works on. Without a since time the download starts from the epoch.
    Result<sync::SyncReport> download(std::optional<QDateTime> since = std::nullopt)
    {
        sync::DownloadRun run(ledger.handle(), backend, clock);
        return awaitTask(run.downloadAll("B", since));
    }

    /// Customers 0..n-1 spread over `stamps` distinct server stamps.
    void serverCustomers(int n, int stamps)
    {
        // The ids are padded to four digits so that their text order is their number order. With
        // 600 rows and 3 stamps each stamp is shared by 200 rows, so the page ends at 250 and 500
        // both fall inside a group of equal stamps.
        for (int i = 0; i < n; ++i)
            backend.tables["customers"] << customerRow(
                QStringLiteral("c%1").arg(i, 4, 10, QLatin1Char('0')), stamp(10 + i % stamps));
    }

    TestLedger ledger;
    PagedBackend backend;
    FakeClock clock { QDateTime(QDate(2025, 3, 1), QTime(15, 0), Qt::UTC) };
};

// Gives the first "or" filter as compact JSON, or an empty string if the request has none.
// QJsonObject keeps its keys sorted, so the text can be compared with a literal.
QString orFilterOf(const RestRequest &r)
{
    for (const RestFilter &f : r.filters)
        if (f.op == "or")
            return QString::fromUtf8(
                QJsonDocument(f.value.toArray()).toJson(QJsonDocument::Compact));
    return {};
}

// Compares only the column and the operator; the filter's value is left to the caller to check.
bool hasFilter(const RestRequest &r, const QString &column, const QString &op)
{
    return std::any_of(r.filters.cbegin(), r.filters.cend(),
        [&](const RestFilter &f) { return f.column == column && f.op == op; });
}

} // namespace

TEST_F(DownloadRunTest, RowsSharingStampsArePagedByStampAndIdWithoutRepeatsOrGaps)
{
    struct Case
    {
        int rows;
        int stamps;
        int requests;
    };
    // With pages of 250, 600 rows take 250 + 250 + 100. Exactly 250 rows need a second, empty
    // page, because a full page cannot tell that it was the last; 249 rows end with their first,
    // short page.
    const Case cases[] = { { 600, 3, 3 }, { 250, 1, 2 }, { 249, 2, 1 }, { 0, 1, 1 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows);
        // The cases share one fixture, so the server rows, the request log and the ledger's
        // customers all have to be emptied for the counts below to hold.
        backend.tables["customers"].clear();
        backend.requests.clear();
        ledger.exec("DELETE FROM customers WHERE 1");
        serverCustomers(c.rows, c.stamps);

        const auto report = download();

        ASSERT_TRUE(report.isSuccess()) << qPrintable(report.failure().toString());
        // The business row is downloaded too but is not part of this count.
        EXPECT_EQ(report.value().downloadedCount, c.rows);
        EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM customers"), c.rows);
        const QList<RestRequest> pages = backend.requestsTo("customers");
        ASSERT_EQ(pages.size(), c.requests);
        // The first page has an inclusive lower bound and no position to go on from; later pages
        // replace that bound with the "or" filter.
        EXPECT_TRUE(hasFilter(pages[0], "server_updated_at", "gte"));
        EXPECT_TRUE(orFilterOf(pages[0]).isEmpty());
        for (int i = 1; i < pages.size(); ++i) {
            // The page goes on strictly after the last (stamp, id) of the page before.
            const QJsonObject last = [&] {
                // Sorts a copy in the order the requests ask for, stamp first and then id, to find
                // the row on which the previous page ended.
                QList<QJsonObject> sorted = backend.tables["customers"];
                std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) {
                    return std::pair(
                               a.value("server_updated_at").toString(), a.value("id").toString())
                        < std::pair(
                            b.value("server_updated_at").toString(), b.value("id").toString());
                });
                // For the second page (i = 1) this is index 249, the last row of the first page.
                // With 600 rows and 3 stamps that is c0148, the 50th row of the second stamp.
                return sorted[i * 250 - 1];
            }();
            const QString lastStamp = last.value("server_updated_at").toString();
            EXPECT_FALSE(hasFilter(pages[i], "server_updated_at", "gte"));
            // The filter reads: a later stamp, or the same stamp with a higher id. Without its
            // second half, the 150 rows left of the second stamp in the 600-row case would be
            // skipped.
            EXPECT_EQ(orFilterOf(pages[i]),
                QStringLiteral("[{\"column\":\"server_updated_at\",\"op\":\"gt\",\"value\":\"%1\"},"
                               "{\"column\":\"\",\"op\":\"and\",\"value\":[{\"column\":"
                               "\"server_updated_at\",\"op\":\"eq\",\"value\":\"%1\"},{\"column\":"
                               "\"id\",\"op\":\"gt\",\"value\":\"%2\"}]}]")
                    .arg(lastStamp, last.value("id").toString()));
        }
        // The continuation filter is only right if each page is sorted by the same pair of
        // columns, so the order is checked on every request.
        for (const RestRequest &r : pages) {
            EXPECT_EQ(r.limit, 250);
            EXPECT_EQ(r.orderBy, "server_updated_at");
            EXPECT_EQ(r.thenOrderBy, "id");
            EXPECT_TRUE(r.ascending);
            EXPECT_TRUE(r.nullsLast);
        }
    }
}

TEST_F(DownloadRunTest, AnEmptyServerAsksEveryTableOnceAndKeepsTheSinceTimeAsMark)
{
    // Even a missing business row does not stop the run; the other tables are still asked.
    backend.tables.remove("businesses");
    const QDateTime since = QDateTime(QDate(2025, 2, 1), QTime(10, 0), Qt::UTC);
    for (const auto &start : { std::optional<QDateTime>(), std::optional<QDateTime>(since) }) {
        backend.requests.clear();
        const auto report = download(start);
        ASSERT_TRUE(report.isSuccess());
        EXPECT_EQ(report.value().downloadedCount, 0);
        // No row brings a stamp, so the mark stays at the since time, without the overlap taken
        // off, or at the epoch if there was none.
        EXPECT_EQ(report.value().highWaterMark->toMSecsSinceEpoch(),
            start ? since.toMSecsSinceEpoch() : 0);
        // One request for the business and one for each paged table, as an empty first page ends
        // its table.
        EXPECT_EQ(backend.requests.size(), 1 + sync::pagedDownloadTables().size());
        EXPECT_EQ(backend.requests.last().table, "ocr_corrections");
        EXPECT_EQ(backend.requests.first().filters.last().value.toString(),
            // Two minutes before the since time: rows committed late in the last run come again.
            start ? "2025-02-01T09:58:00.000Z" : "1970-01-01T00:00:00.000Z");
    }
}

TEST_F(DownloadRunTest, AFailingPageNamesItsTableKeepsWhatMergedAndLeavesTheCursor)
{
    // The cursor store below is given no preferences of its own, so the shared instance is
    // replaced by one in memory and taken away again at the end.
    Preferences::setInstance(std::make_shared<MemoryPreferences>());
    sync::SyncCursorStore cursors;
    const QDateTime stored = QDateTime(QDate(2025, 2, 1), QTime(10, 0), Qt::UTC);
    cursors.advance("B", stored);
    serverCustomers(600, 3);
    backend.tables["notes"] = { { { "id", "N1" }, { "user_id", "U" }, { "business_id", "B" },
        { "title", "Not" }, { "created_at", serverTime(9) }, { "updated_at", serverTime(9) },
        { "server_updated_at", stamp(900) } } };
    // Makes the second request for customers fail, after the first page of 250 has merged.
    backend.failing.insert({ "customers", 2 });

    sync::DownloadRun run(ledger.handle(), backend, clock);
    const auto report = awaitTask(run.downloadFromCursor("B", &cursors));

    ASSERT_TRUE(report.isFailure());
    EXPECT_EQ(report.failure().code(), "download_partial");
    EXPECT_TRUE(report.failure().message().contains("customers"));
    EXPECT_FALSE(report.failure().message().contains("notes"));
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM customers"), 250); // the first page stays
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM notes"), 1); // later tables still ran
    // The failed page is not asked again within the run, and no third page follows it.
    EXPECT_EQ(backend.requestsTo("customers").size(), 2);
    // With the cursor left in place, the next run covers the same range again, including the rows
    // that never arrived.
    EXPECT_EQ(cursors.cursor("B"), stored);
    // The run asked from the cursor minus its overlap.
    EXPECT_EQ(backend.requestsTo("customers").first().filters.last().value.toString(),
        "2025-02-01T09:58:00.000Z");

    // The next run succeeds and moves the cursor to the highest stamp it saw.
    backend.requests.clear();
    // The 250 customers already held come again and merge by id, so the count ends at 600 rather
    // than 850.
    const auto again = awaitTask(run.downloadFromCursor("B", &cursors));
    ASSERT_TRUE(again.isSuccess());
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM customers"), 600);
    // The highest stamp is the note's, 900 microseconds past 12:00. The cursor holds whole
    // milliseconds, so it ends at 12:00:00.000.
    EXPECT_EQ(cursors.cursor("B")->toMSecsSinceEpoch(), secondsAt(12) * 1000);
    Preferences::setInstance(nullptr);
}

TEST_F(DownloadRunTest, ARowThatBreaksItsMergeFailsOnlyItsTable)
{
    serverCustomers(3, 1);
    backend.tables["sales"] = { { { "id", "S1" }, { "user_id", "U" }, { "business_id", "B" },
        { "sale_number", "S-1" }, { "updated_at", serverTime(9) },
        { "server_updated_at", stamp(50) } } }; // no sale_date: the page fails

    const auto report = download();

    ASSERT_TRUE(report.isFailure());
    EXPECT_EQ(report.failure().code(), "download_partial");
    // Only the failed table is named; the customers merged in the same run are kept.
    EXPECT_EQ(report.failure().message(), "Şu tablolar indirilemedi: sales");
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM customers"), 3);
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM sales"), 0);
}

TEST_F(DownloadRunTest, AFailedBusinessRequestFailsTheRunBeforeAnyTable)
{
    backend.failing.insert({ "businesses", 1 });
    const auto report = download();
    ASSERT_TRUE(report.isFailure());
    // A failed business request has a code of its own, unlike download_partial, where other tables
    // still went through.
    EXPECT_EQ(report.failure().code(), "download_error");
    EXPECT_EQ(backend.requests.size(), 1);
}

TEST_F(DownloadRunTest, DeletedRowsAreSoftDeletedInTheirPageWhateverTheMergeDid)
{
    // Neither row was in the ledger before. The deleted customer must still end up as an inactive
    // row with nothing to upload, while the deleted note leaves no row.
    QJsonObject goneCustomer = customerRow("gone", stamp(20));
    goneCustomer.insert("deleted_at", serverTime(10));
    backend.tables["customers"] = { goneCustomer };
    backend.tables["notes"] = { { { "id", "N1" }, { "user_id", "U" }, { "business_id", "B" },
        { "title", "Not" }, { "created_at", serverTime(9) }, { "updated_at", serverTime(9) },
        { "deleted_at", serverTime(10) }, { "server_updated_at", stamp(30) } } };

    ASSERT_TRUE(download().isSuccess());

    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM customers WHERE id = 'gone' AND is_active = 0 "
                           "AND deleted_at IS NOT NULL AND needs_sync = 0"),
        1);
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM notes"), 0);
}

TEST_F(DownloadRunTest, BalancesAreRebuiltAfterTheLastTable)
{
    // The rebuild gives 20 + 60 + 60 = 140. The sales arrive in another table's pages than the
    // customer, so the figure can be final only once both are in.
    QJsonObject customer = customerRow("K1", stamp(20));
    customer.insert("opening_balance", 20);
    customer.insert("balance", 5); // the server's figure is not final
    backend.tables["customers"] = { customer };
    for (int i = 0; i < 2; ++i)
        backend.tables["sales"] << QJsonObject { { "id", QStringLiteral("S%1").arg(i) },
            { "user_id", "U" }, { "business_id", "B" }, { "customer_id", "K1" },
            { "sale_number", QStringLiteral("S-%1").arg(i) }, { "sale_type", "credit" },
            { "total_amount", 60 }, { "sale_date", serverTime(9) }, { "updated_at", serverTime(9) },
            { "server_updated_at", stamp(30 + i) } };

    ASSERT_TRUE(download().isSuccess());
    EXPECT_EQ(ledger.scalar("SELECT balance FROM customers WHERE id = 'K1'").toDouble(), 140);
}

TEST_F(DownloadRunTest, AChangeOnlyInTheLastTableStillRaisesTheMark)
{
    // This is the last table the run asks for. Its stamp is 777 milliseconds past that of the
    // business row, so a mark taken before this table would be too low.
    backend.tables["ocr_corrections"] = { { { "id", "O1" }, { "user_id", "U" },
        { "business_id", "B" }, { "ocr_text", "cay" }, { "user_corrected", "Çay" },
        { "updated_at", serverTime(9) }, { "server_updated_at", stamp(777000) } } };
    const auto report = download();
    ASSERT_TRUE(report.isSuccess());
    EXPECT_EQ(report.value().highWaterMark->toMSecsSinceEpoch(), secondsAt(12) * 1000 + 777);
    EXPECT_EQ(report.value().downloadedCount, 1);
}

// The store keeps a single cursor together with the business it belongs to, and answers only for
// that business.
TEST(SyncCursorStore, TheCursorBelongsToOneBusinessAndOnlyMovesForward)
{
    MemoryPreferences prefs;
    sync::SyncCursorStore cursors(prefs);
    const QDateTime t1 = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    const QDateTime t0 = t1.addSecs(-3600);

    EXPECT_FALSE(cursors.cursor("B"));
    cursors.advance("B", t1);
    EXPECT_EQ(cursors.cursor("B"), t1);
    EXPECT_EQ(prefs.value("sync_cursor_server_utc").toLongLong(), t1.toMSecsSinceEpoch());

    cursors.advance("B", t0); // never backwards
    EXPECT_EQ(cursors.cursor("B"), t1);

    EXPECT_FALSE(cursors.cursor("B2")); // another business's cursor is not this one's
    cursors.advance("B2", t0);
    // t0 is earlier than the t1 stored for B, yet it is accepted: the rule against moving back
    // holds only within one business.
    EXPECT_EQ(cursors.cursor("B2"), t0);
    // Storing B2's cursor replaced B's, so going back to B finds no cursor at all.
    EXPECT_FALSE(cursors.cursor("B"));

    // A cursor stored without its business (an older version) counts for none.
    prefs.remove("sync_cursor_business_id");
    EXPECT_FALSE(cursors.cursor("B2"));

    cursors.advance("B", t1);
    cursors.reset();
    EXPECT_FALSE(cursors.cursor("B"));
    EXPECT_FALSE(prefs.contains("sync_cursor_server_utc"));
}

TEST_F(DownloadRunTest, ANewerServerVersionDropsTheRowsQueuedUploadInItsPage)
{
    ledger.exec("INSERT INTO businesses (id, user_id, name) VALUES ('B', 'U', 'Dükkan')");
    // Both customers hold unsent local edits from hour 10. K2 is not on the server, which makes it
    // the control: its queued upload has to survive.
    ledger.exec("INSERT INTO customers (id, user_id, business_id, name, needs_sync, updated_at) "
                "VALUES ('K1', 'U', 'B', 'Eski', 1, ?), ('K2', 'U', 'B', 'Başka', 1, ?)",
        { secondsAt(10), secondsAt(10) });
    // Each queued upload names its row only inside the payload, as table and data.id, so that is
    // what ties action a-K1 to customer K1.
    for (const QString id : { "K1", "K2" })
        ledger.exec("INSERT INTO action_queue (id, action_type, payload, next_try_at) VALUES (?, "
                    "'sync-upsert', ?, ?)",
            { "a-" + id,
                QStringLiteral("{\"table\":\"customers\",\"data\":{\"id\":\"%1\"},\"action_id\":"
                               "\"a-%1\"}")
                    .arg(id),
                secondsAt(10) });
    // customerRow dates the edit at hour 11, later than the local hour 10, so the server's version
    // wins.
    QJsonObject newer = customerRow("K1", stamp(40));
    newer.insert("name", "Yeni");
    backend.tables["customers"] = { newer };

    ASSERT_TRUE(download().isSuccess());

    EXPECT_EQ(ledger.scalar("SELECT name FROM customers WHERE id = 'K1'").toString(), "Yeni");
    // The local edit that lost is not dropped silently: it leaves a conflict record.
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM sync_conflicts WHERE record_id = 'K1'"), 1);
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM action_queue WHERE id = 'a-K1'"), 0);
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM action_queue WHERE id = 'a-K2'"), 1);
}

TEST_F(DownloadRunTest, ARunWhoseOwnerWentAwayStopsBeforeItsNextRequest)
{
    // The owner (the sync service) and the client and database it lent go away while the run
    // waits on the database: the run must not call into them again.
    serverCustomers(3, 1);
    // Only the lifetime of this pointer matters, not the number in it.
    auto owner = std::make_shared<int>(0);
    sync::DownloadRun run(ledger.handle(), backend, clock);
    run.stopWhenGone(owner);
    std::optional<Result<sync::SyncReport>> report;
    // The captures live in the lambda object and not in the coroutine's frame, so the lambda is
    // kept in a named local that outlasts the coroutine.
    const auto downloading = [&]() -> QCoro::Task<void> {
        auto task = run.downloadAll("B");
        report = co_await task;
    };
    ledger.hold(); // the business row's merge waits on the database
    // Comes back as soon as the run waits on the held database; by then the business request has
    // been answered.
    startInBackground(downloading(), QStringLiteral("download: "));
    // The owner has to go before the release, so that the run finds it gone at the moment it
    // wakes.
    owner.reset();
    ledger.release();
    ledger.settle(10);

    // An empty report would mean that the run never finished; it must end with a failure of its
    // own rather than hang.
    ASSERT_TRUE(report.has_value());
    ASSERT_TRUE(report->isFailure());
    EXPECT_EQ(report->failure().code(), "stopped");
    EXPECT_EQ(backend.requests.size(), 1); // the business row only
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM customers"), 0);
}
