// Applying one live change to a real test ledger: the writers' required keys, defaults and
// insert-only columns, the business of payments and sale items that arrive without one, the
// settling of rows both sides changed, and deletions that win over unsynced changes.

#include "live_fakes.h"

#include "core/background_task.h"
#include "core/clock.h"
#include "support/await_task.h"
#include "support/qstring_printing.h"
#include "support/test_ledger.h"
#include "sync/downloaded_row_merge.h"
#include "sync/edit_versions.h"
#include "sync/mark_synced.h"
#include "sync/realtime_change_applier.h"
#include "sync/server_row_format.h"

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::sync;
using namespace kp::test;

namespace {

using Outcome = RealtimeChangeApplier::Outcome;

const QDateTime kNow(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);

QJsonObject merged(QJsonObject base, const QJsonObject &extra)
{
    for (auto it = extra.begin(); it != extra.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

class ApplierTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ledger.exec(
            "INSERT INTO businesses (id, user_id, name, needs_sync) VALUES ('B', 'U', 'D', 0)");
        ledger.exec("INSERT INTO customers (id, user_id, business_id, name, needs_sync) VALUES "
                    "('k1', 'U', 'B', 'Ayşe', 0)");
        applier.setConflictListener([this](const RealtimeConflict &c) { conflicts << c; });
    }

    Outcome apply(const QString &table, SyncEventType type, const QJsonObject &record)
    {
        return awaitTask(applier.apply({ table, type, record }, QStringLiteral("B")));
    }

    QVariant value(const QString &sql) { return ledger.scalar(sql); }

    TestLedger ledger;
    FakeClock clock { kNow };
    FakeSyncEngine engine;
    RealtimeChangeApplier applier { ledger.handle(), engine, clock };
    QList<RealtimeConflict> conflicts;
};

} // namespace

TEST_F(ApplierTest, WritersTakeDefaultsAndRefuseRowsWithoutTheirRequiredKeys)
{
    const QJsonObject product { { "id", "p1" }, { "user_id", "U" }, { "business_id", "B" },
        { "name", "Çay" }, { "sale_price", 12.5 } };
    QJsonObject productWithoutPrice = product;
    productWithoutPrice.remove("sale_price");
    const QJsonObject sale { { "id", "s1" }, { "user_id", "U" }, { "business_id", "B" },
        { "customer_id", "k1" }, { "sale_type", "credit" }, { "total_amount", 40 } };
    const QJsonObject payment { { "id", "pay1" }, { "user_id", "U" }, { "credit_id", "cr1" },
        { "amount", 5 } };
    const QJsonObject saleItem { { "id", "si1" }, { "user_id", "U" }, { "sale_id", "s1" },
        { "product_name", "Çay" } };
    const QJsonObject note { { "id", "n1" }, { "user_id", "U" }, { "business_id", "B" },
        { "title", QJsonValue::Null } };
    const QJsonObject movement { { "id", "m1" }, { "user_id", "U" }, { "business_id", "B" },
        { "product_id", "p1" }, { "movement_type", "in" }, { "quantity", 7 } };
    const QString ms = QString::number(kNow.toMSecsSinceEpoch());
    ledger.exec("INSERT INTO credits (id, user_id, business_id, customer_id, total_amount) "
                "VALUES ('cr1', 'U', 'B', 'k1', 10)");

    struct Case
    {
        const char *name;
        const char *table;
        QJsonObject record;
        Outcome outcome;
        const char *check; // a query answering one value
        QVariant expected;
    };
    const Case cases[] = {
        { "product without tax rate gets 18", "products", product, Outcome::written,
            "SELECT tax_rate FROM products WHERE id = 'p1'", 18.0 },
        { "product without sale price is not written", "products",
            merged(productWithoutPrice, { { "id", "p2" } }), Outcome::failed,
            "SELECT COUNT(*) FROM products WHERE id = 'p2'", 0 },
        { "sale without number gets S- and the time", "sales", sale, Outcome::written,
            "SELECT sale_number FROM sales WHERE id = 's1'", QStringLiteral("S-") + ms },
        { "payment without business takes the change's business", "payments", payment,
            Outcome::written, "SELECT business_id FROM payments WHERE id = 'pay1'",
            QStringLiteral("B") },
        { "sale item without business takes the change's business", "sale_items", saleItem,
            Outcome::written, "SELECT business_id FROM sale_items WHERE id = 'si1'",
            QStringLiteral("B") },
        { "null title takes the default", "notes", note, Outcome::written,
            "SELECT title FROM notes WHERE id = 'n1'", QStringLiteral("Not") },
        { "converted quantity follows the quantity", "stock_movements", movement, Outcome::written,
            "SELECT converted_quantity FROM stock_movements WHERE id = 'm1'", 7.0 },
        { "a written row is synced", "products", merged(product, { { "name", "Çay 2" } }),
            Outcome::written, "SELECT needs_sync FROM products WHERE id = 'p1'", 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(apply(c.table, SyncEventType::insert, c.record), c.outcome);
        EXPECT_EQ(value(c.check).toString(), c.expected.toString());
    }
    // The credit sale's customer was rebuilt from the ledger rows.
    EXPECT_EQ(value("SELECT balance FROM customers WHERE id = 'k1'").toDouble(), 40.0);
}

TEST_F(ApplierTest, AnUpdateKeepsInsertOnlyColumnsAndColumnsTheRecordLeavesOut)
{
    ASSERT_EQ(apply("sales", SyncEventType::insert,
                  { { "id", "s1" }, { "user_id", "U" }, { "business_id", "B" },
                      { "sale_number", "S-7" }, { "total_amount", 10 } }),
        Outcome::written);
    ASSERT_EQ(apply("sales", SyncEventType::update,
                  { { "id", "s1" }, { "user_id", "U" }, { "business_id", "B" },
                      { "sale_number", "S-99" }, { "total_amount", 20 } }),
        Outcome::written);
    EXPECT_EQ(value("SELECT sale_number FROM sales WHERE id = 's1'").toString(), "S-7");
    EXPECT_EQ(value("SELECT total_amount FROM sales WHERE id = 's1'").toDouble(), 20.0);

    ledger.exec("UPDATE customers SET route_order = 4, visit_days = 'pzt' WHERE id = 'k1'");
    ASSERT_EQ(apply("customers", SyncEventType::update,
                  { { "id", "k1" }, { "user_id", "U" }, { "business_id", "B" },
                      { "name", "Ayşe Hanım" } }),
        Outcome::written);
    EXPECT_EQ(value("SELECT route_order FROM customers WHERE id = 'k1'").toInt(), 4);
    EXPECT_EQ(value("SELECT visit_days FROM customers WHERE id = 'k1'").toString(), "pzt");
    EXPECT_EQ(value("SELECT name FROM customers WHERE id = 'k1'").toString(), "Ayşe Hanım");
}

TEST_F(ApplierTest, RowsChangedOnBothSidesAreSettledByTheLaterWriteThenTheGreaterComputer)
{
    const QDateTime local(QDate(2025, 2, 1), QTime(10, 0), Qt::UTC);
    struct Case
    {
        const char *name;
        int remoteOffsetSeconds; // remote stamp relative to the local one
        /// The computer that wrote the remote row (computer ids are 32 hex digits).
        const char *remoteDevice;
        Outcome outcome;
        const char *nameAfter;
        int needsSyncAfter;
        qint64 stampAfter;
        int uploads;
    };
    const Case cases[] = {
        { "same instant, a computer of a greater id: the remote is taken", 0, "~",
            Outcome::conflictTookRemote, "Uzak", 0, local.toSecsSinceEpoch(), 0 },
        { "same instant, a computer of a lesser id: kept and sent again", 0, "",
            Outcome::conflictKeptLocal, "Yerel", 1, local.toSecsSinceEpoch(), 1 },
        { "later local: kept and sent again", -30, "~", Outcome::conflictKeptLocal, "Yerel", 1,
            local.toSecsSinceEpoch(), 1 },
        { "earlier local: the remote version is taken, its stamp too", 30, "",
            Outcome::conflictTookRemote, "Uzak", 0, local.toSecsSinceEpoch() + 30, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The row as the server last sent it, then edited here in the same second (an edit is
        // never stamped before the version it was made from).
        ledger.exec("UPDATE customers SET needs_sync = 0, updated_at = ? WHERE id = 'k1'",
            { local.toSecsSinceEpoch() });
        ledger.exec(
            "UPDATE customers SET name = 'Yerel', needs_sync = 1, updated_at = ? WHERE id = 'k1'",
            { local.toSecsSinceEpoch() });
        conflicts.clear();
        engine.uploads = 0;
        const QString remote = local.addSecs(c.remoteOffsetSeconds).toString(Qt::ISODateWithMs);
        EXPECT_EQ(
            apply("customers", SyncEventType::update,
                { { "id", "k1" }, { "user_id", "U" }, { "business_id", "B" }, { "name", "Uzak" },
                    { "updated_at", remote }, { "device_id", QLatin1String(c.remoteDevice) } }),
            c.outcome);
        ledger.settle();
        EXPECT_EQ(value("SELECT name FROM customers WHERE id = 'k1'").toString(), c.nameAfter);
        EXPECT_EQ(
            value("SELECT needs_sync FROM customers WHERE id = 'k1'").toInt(), c.needsSyncAfter);
        EXPECT_EQ(
            value("SELECT updated_at FROM customers WHERE id = 'k1'").toLongLong(), c.stampAfter);
        EXPECT_EQ(conflicts.size(), 1);
        EXPECT_EQ(engine.uploads, c.uploads);
    }
    // An unsynced row and a remote row without a stamp: nothing is written.
    ledger.exec("UPDATE customers SET name = 'Yerel', needs_sync = 1 WHERE id = 'k1'");
    EXPECT_EQ(
        apply("customers", SyncEventType::update,
            { { "id", "k1" }, { "user_id", "U" }, { "business_id", "B" }, { "name", "Uzak" } }),
        Outcome::keptLocal);
    EXPECT_EQ(value("SELECT name FROM customers WHERE id = 'k1'").toString(), "Yerel");
}

TEST_F(ApplierTest, DeletionsWinOverUnsyncedChangesAndRebuildTheCustomersBalance)
{
    ledger.exec("INSERT INTO sales (id, user_id, business_id, customer_id, sale_number, "
                "sale_type, total_amount, needs_sync) VALUES ('s1', 'U', 'B', 'k1', 'S-1', "
                "'credit', 30, 1)");
    ledger.exec("UPDATE customers SET balance = 30 WHERE id = 'k1'");
    // A delete event carries the old row; the customer comes from the local row.
    EXPECT_EQ(apply("sales", SyncEventType::remove, { { "id", "s1" } }), Outcome::deleted);
    EXPECT_FALSE(value("SELECT deleted_at FROM sales WHERE id = 's1'").isNull());
    EXPECT_EQ(value("SELECT needs_sync FROM sales WHERE id = 's1'").toInt(), 0);
    EXPECT_EQ(value("SELECT balance FROM customers WHERE id = 'k1'").toDouble(), 0.0);

    // A row whose deleted_at is set deletes too, even with unsynced changes.
    ledger.exec("UPDATE customers SET needs_sync = 1 WHERE id = 'k1'");
    EXPECT_EQ(apply("customers", SyncEventType::update,
                  { { "id", "k1" }, { "user_id", "U" }, { "business_id", "B" }, { "name", "Ayşe" },
                      { "deleted_at", "2025-02-01T10:00:00.000Z" } }),
        Outcome::deleted);
    EXPECT_EQ(value("SELECT deleted_at FROM customers WHERE id = 'k1'").toLongLong(),
        QDateTime(QDate(2025, 2, 1), QTime(10, 0), Qt::UTC).toSecsSinceEpoch());

    // A deleted row that comes whole is the server's on this copy too, content and all, and an
    // edit of it waiting here stands as a conflict.
    ledger.exec("INSERT INTO customers (id, user_id, business_id, name, needs_sync, updated_at) "
                "VALUES ('k3', 'U', 'B', 'Eski', 0, 100)");
    ledger.exec("UPDATE customers SET name = 'Yerel', needs_sync = 1, updated_at = 200 WHERE id "
                "= 'k3'");
    EXPECT_EQ(apply("customers", SyncEventType::update,
                  { { "id", "k3" }, { "user_id", "U" }, { "business_id", "B" },
                      { "name", "Silinirken" }, { "updated_at", "2025-02-01T10:00:00.000Z" },
                      { "deleted_at", "2025-02-01T10:00:00.000Z" } }),
        Outcome::deleted);
    EXPECT_EQ(value("SELECT name || '|' || needs_sync || '|' || (deleted_at IS NOT NULL) FROM "
                    "customers WHERE id = 'k3'")
                  .toString(),
        "Silinirken|0|1");
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM sync_conflicts WHERE record_id = 'k3' AND "
                           "local_data LIKE '%Yerel%'"),
        1);

    // A deletion made here and not yet uploaded is not undone by a later version from
    // elsewhere: the row stays deleted and waiting for upload.
    ledger.exec("INSERT INTO customers (id, user_id, business_id, name, needs_sync, updated_at, "
                "deleted_at) VALUES ('k2', 'U', 'B', 'Silinen', 1, 100, 100)");
    EXPECT_EQ(apply("customers", SyncEventType::update,
                  { { "id", "k2" }, { "user_id", "U" }, { "business_id", "B" }, { "name", "Uzak" },
                      { "updated_at", "2025-02-01T10:00:00.000Z" } }),
        Outcome::keptLocal);
    EXPECT_EQ(value("SELECT needs_sync FROM customers WHERE id = 'k2'").toInt(), 1);
    EXPECT_EQ(value("SELECT name FROM customers WHERE id = 'k2'").toString(), "Silinen");

    // A change without an id ends at once.
    EXPECT_EQ(apply("customers", SyncEventType::update, { { "name", "x" } }), Outcome::failed);
}

TEST_F(ApplierTest, ADownloadDoesNotUndoADeletionWaitingForUpload)
{
    // The same rule for the download's merge: a later server version of a row deleted here and
    // not yet uploaded leaves it deleted and waiting, while a synced row takes the version.
    ledger.exec("INSERT INTO customers (id, user_id, business_id, name, needs_sync, updated_at, "
                "deleted_at) VALUES ('k2', 'U', 'B', 'Silinen', 1, 100, 100)");
    ledger.exec("UPDATE customers SET updated_at = 100 WHERE id = 'k1'");
    const MergeContext context { QStringLiteral("B"), kNow };
    for (const char *id : { "k1", "k2" }) {
        const QJsonObject server { { "id", id }, { "user_id", "U" }, { "business_id", "B" },
            { "name", "Sunucu" }, { "updated_at", "2025-02-01T10:00:00.000Z" },
            { "deleted_at", QJsonValue::Null } };
        ledger.sync([&](db::SqliteConnection &c) {
            mergeDownloadedRow(c, QStringLiteral("customers"), server, context);
        });
    }
    EXPECT_EQ(value("SELECT name FROM customers WHERE id = 'k1'").toString(), "Sunucu");
    EXPECT_EQ(value("SELECT name FROM customers WHERE id = 'k2'").toString(), "Silinen");
    EXPECT_EQ(value("SELECT needs_sync FROM customers WHERE id = 'k2'").toInt(), 1);
    EXPECT_FALSE(value("SELECT deleted_at FROM customers WHERE id = 'k2'").isNull());
}

namespace {

QCoro::Task<void> applyInto(
    RealtimeChangeApplier &applier, RealtimeChangeEvent event, std::optional<Outcome> *outcome)
{
    auto applying = applier.apply(std::move(event), QStringLiteral("B"));
    *outcome = co_await applying;
}

} // namespace

TEST_F(ApplierTest, AChangeWaitingOnTheDatabaseStopsWhenItsApplierIsCancelledOrDestroyed)
{
    // The stamp read waits on a held database; meanwhile the applier is cancelled (sign-out)
    // or destroyed (its service went away). When the read comes back the change must neither
    // write nor touch the applier again.
    const QJsonObject newRow { { "id", "k2" }, { "user_id", "U" }, { "business_id", "B" },
        { "name", "Uzak" }, { "updated_at", "2025-02-01T10:00:00.000Z" } };
    const QJsonObject edit { { "id", "k1" }, { "user_id", "U" }, { "business_id", "B" },
        { "name", "Uzak" }, { "updated_at", "2030-02-01T10:00:00.000Z" } };
    struct Case
    {
        const char *name;
        QJsonObject record;
        bool destroy;
    };
    const Case cases[] = {
        { "new row, applier cancelled", newRow, false },
        { "new row, applier destroyed", newRow, true },
        { "edit, applier cancelled", edit, false },
        { "edit, applier destroyed", edit, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto doomed = std::make_unique<RealtimeChangeApplier>(ledger.handle(), engine, clock);
        std::optional<Outcome> outcome;
        ledger.hold();
        startInBackground(
            applyInto(*doomed, { QStringLiteral("customers"), SyncEventType::update, c.record },
                &outcome),
            QStringLiteral("apply: "));
        if (c.destroy) {
            doomed.reset();
            // Whatever now takes the freed memory must not be read as a live applier.
            auto reused = std::make_unique<RealtimeChangeApplier>(ledger.handle(), engine, clock);
            ledger.release();
            ledger.settle(10);
        } else {
            doomed->cancelAll();
            ledger.release();
            ledger.settle(10);
        }
        EXPECT_EQ(outcome, Outcome::failed);
        EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM customers WHERE name = 'Uzak'"), 0);
    }
}

namespace {

/// A server time of the given Unix seconds.
QString serverTime(qint64 seconds)
{
    return toServerTime(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
}

QJsonObject remoteCustomer(const QString &name, qint64 stamp)
{
    return { { "id", "k1" }, { "user_id", "U" }, { "business_id", "B" }, { "name", name },
        { "updated_at", serverTime(stamp) }, { "base_updated_at", serverTime(stamp - 100) } };
}

QCoro::Task<void> runOnLedger(
    db::DatabaseHandle database, std::function<void(db::SqliteConnection &)> work)
{
    auto running = database.job(std::move(work));
    co_await running;
}

} // namespace

TEST_F(ApplierTest, AChangeWeighedBeforeTheRowChangedHereNeverWritesOverTheNewerState)
{
    // The change reads the local row, then something else reaches the row before the change
    // writes (held database: the read and `meanwhile` are queued in this order, the write comes
    // after both). Whatever it was, the row must end as if the change had come after it.
    const QString edit = QStringLiteral(
        "UPDATE customers SET name = ?, needs_sync = 1, updated_at = ? WHERE id = 'k1'");
    struct Case
    {
        const char *name;
        std::function<void()> before;
        qint64 remoteStamp;
        std::function<void(db::SqliteConnection &)> meanwhile;
        Outcome outcome;
        const char *nameAfter;
        int needsSyncAfter;
        qint64 stampAfter;
        qint64 baseAfter; // the edit's base as the next upload sends it; -1: none
    };
    const Case cases[] = {
        { "the upload's answer marks the later local edit synced",
            [&] {
                ledger.exec(edit, { QStringLiteral("Yerel"), 2000 });
            },
            1500,
            [](db::SqliteConnection &c) {
                // What the upload's answer writes (markSyncedIfUnchanged).
                c.execute("UPDATE customers SET needs_sync = 0, last_synced_at = 2100 WHERE id = "
                          "'k1'");
            },
            Outcome::conflictKeptLocal, "Yerel", 0, 2000, 1000 },
        { "an edit here after a synced row was read", [] {}, 1500,
            [&](db::SqliteConnection &c) {
                c.execute(edit, { QStringLiteral("Yerel"), 2000 });
            },
            Outcome::conflictKeptLocal, "Yerel", 1, 2000, 1000 },
        { "a second edit here after a waiting row was read",
            [&] {
                ledger.exec(edit, { QStringLiteral("Yerel"), 1200 });
            },
            1500,
            [&](db::SqliteConnection &c) {
                c.execute(edit, { QStringLiteral("Yerel 2"), 2000 });
            },
            Outcome::conflictKeptLocal, "Yerel 2", 1, 2000, 1000 },
        { "a download takes a newer server version of the waiting row",
            [&] {
                ledger.exec(edit, { QStringLiteral("Yerel"), 2000 });
            },
            1500,
            [](db::SqliteConnection &c) {
                mergeDownloadedRow(c, QStringLiteral("customers"),
                    merged(remoteCustomer(QStringLiteral("Sunucu"), 3000),
                        { { "deleted_at", QJsonValue::Null } }),
                    MergeContext { QStringLiteral("B"), kNow });
            },
            Outcome::conflictKeptLocal, "Sunucu", 0, 3000, -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ledger.exec("UPDATE customers SET name = 'Ayşe', needs_sync = 0, updated_at = 1000 WHERE "
                    "id = 'k1'");
        ledger.exec("DELETE FROM sync_edit_versions");
        c.before();
        std::optional<Outcome> outcome;
        ledger.hold();
        startInBackground(applyInto(applier,
                              { QStringLiteral("customers"), SyncEventType::update,
                                  remoteCustomer(QStringLiteral("Uzak"), c.remoteStamp) },
                              &outcome),
            QStringLiteral("apply: "));
        startInBackground(runOnLedger(ledger.handle(), c.meanwhile), QStringLiteral("meanwhile: "));
        ledger.release();
        ASSERT_TRUE(ledger.settleUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(value("SELECT name FROM customers WHERE id = 'k1'").toString(), c.nameAfter);
        EXPECT_EQ(
            value("SELECT needs_sync FROM customers WHERE id = 'k1'").toInt(), c.needsSyncAfter);
        EXPECT_EQ(
            value("SELECT updated_at FROM customers WHERE id = 'k1'").toLongLong(), c.stampAfter);
        const std::optional<qint64> base = ledger.sync([](db::SqliteConnection &conn) {
            return editBaseSeconds(conn, QStringLiteral("customers"), QStringLiteral("k1"));
        });
        EXPECT_EQ(base.value_or(-1), c.baseAfter);
    }
}

TEST_F(ApplierTest, AnEditAfterTakingALaterRemoteVersionIsStampedAfterItWhateverTheClockSays)
{
    // An edit waits here; the other device's later version arrives and wins (its clock is far
    // ahead). The owner sees it and edits again by this computer's clock, which is behind.
    ledger.exec("UPDATE customers SET needs_sync = 0, updated_at = 1000 WHERE id = 'k1'");
    ledger.exec("UPDATE customers SET name = 'Yerel', needs_sync = 1, updated_at = 1200 WHERE id "
                "= 'k1'");
    ASSERT_EQ(apply("customers", SyncEventType::update, remoteCustomer("Uzak", 5000)),
        Outcome::conflictTookRemote);
    ledger.settle();
    // The replaced edit stands as a conflict; the upload queued for it must not follow.
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM sync_conflicts WHERE record_id = 'k1'"), 1);
    EXPECT_TRUE(ledger.sync([](db::SqliteConnection &c) {
        return isStaleUpsert(c, QStringLiteral("customers"),
            QJsonObject { { "id", "k1" }, { "updated_at", serverTime(1200) } });
    }));

    ledger.exec("UPDATE customers SET name = 'Yerel 2', needs_sync = 1, updated_at = 1300 WHERE "
                "id = 'k1'");
    // Stamped just after the version it was made from, and sent as an edit of that version.
    EXPECT_EQ(value("SELECT updated_at FROM customers WHERE id = 'k1'").toLongLong(), 5001);
    EXPECT_EQ(ledger.sync([](db::SqliteConnection &c) {
        return editBaseSeconds(c, QStringLiteral("customers"), QStringLiteral("k1"));
    }),
        std::optional<qint64>(5000));
}

TEST_F(ApplierTest, ACancelKeptOverALaterRemoteVersionIsAnEditOfThatVersion)
{
    // A cancel waits here; a later version from elsewhere that does not hold it arrives. The
    // cancel stays and goes up again as an edit of the version the row now holds.
    ledger.exec("INSERT INTO sales (id, user_id, business_id, customer_id, sale_number, "
                "sale_type, total_amount, status, needs_sync, updated_at) VALUES ('s1', 'U', 'B', "
                "'k1', 'S-1', 'credit', 30, 'completed', 0, 1000)");
    ledger.exec("UPDATE sales SET status = 'cancelled', needs_sync = 1, updated_at = 1200 WHERE "
                "id = 's1'");
    const QJsonObject remote { { "id", "s1" }, { "user_id", "U" }, { "business_id", "B" },
        { "customer_id", "k1" }, { "sale_type", "credit" }, { "total_amount", 30 },
        { "status", "completed" }, { "notes", "Kapıda" }, { "updated_at", serverTime(1500) },
        { "base_updated_at", serverTime(1000) } };
    ASSERT_EQ(apply("sales", SyncEventType::update, remote), Outcome::conflictTookRemote);
    ledger.settle();
    EXPECT_EQ(value("SELECT status || '|' || notes || '|' || needs_sync || '|' || updated_at "
                    "FROM sales WHERE id = 's1'")
                  .toString(),
        "cancelled|Kapıda|1|1500");
    EXPECT_EQ(ledger.sync([](db::SqliteConnection &c) {
        return editBaseSeconds(c, QStringLiteral("sales"), QStringLiteral("s1"));
    }),
        std::optional<qint64>(1500));
}
