/*
 * Checks the guard that decides, once a row has been uploaded, whether it may stop waiting for
 * sync. A test takes the server form of a stored row as the payload, changes the row or the
 * payload, and hands the payload back to be compared with what the ledger holds by then. The
 * outcome is checked together with needs_sync, since a row marked by mistake would leave its edit
 * unsent. The later tests cover the opposite question, whether a queued payload is older than what
 * the server has since written, and hold the batch forms to the answers of the single-row ones.
 */
#include "sync/mark_synced.h"

#include "sample_rows.h"
#include "support/log_capture.h"
#include "support/qstring_printing.h"
#include "support/test_ledger.h"
#include "sync/waiting_rows.h"

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::sync;
using kp::test::sampleRecord;

namespace {

// Every test starts from one waiting product, p1, that has never been synced. The helpers each run
// their work through ledger.sync and hand back the result, so a test body reads as a plain
// sequence of steps.
class MarkSyncedTest : public ::testing::Test
{
protected:
    // last_synced_at starts empty so that a value found later can only come from marking. The
    // stale upsert test also calls this by hand to put p1 back between its cases.
    void SetUp() override
    {
        db::Product product = sampleRecord<db::Product>();
        product.id = QStringLiteral("p1");
        product.name = QStringLiteral("Çay");
        product.purchasePrice = 30.0;
        product.salePrice = 42.5;
        product.needsSync = true;
        product.lastSyncedAt.reset();
        product.updatedAt = stamp;
        insert(product);
    }

    // Table and columns both come from the record type, so the same helper stores products,
    // customers and sale items.
    template <typename R> void insert(const R &row)
    {
        ledger.sync([&](db::SqliteConnection &c) {
            db::insertColumns(c, R::table(), db::rowColumns(row, false));
        });
    }
    /// The server form of the stored row, as the upload run would queue it now.
    QJsonObject uploaded(const QString &table, const QString &id, const PushOptions &options = {})
    {
        // The row has to exist, because the result is dereferenced as it is. The options shape the
        // payload: a business id to send in place of the stored one, and whether purchase_price
        // goes along.
        return *ledger.sync(
            [&](db::SqliteConnection &c) { return currentServerRow(c, table, id, options); });
    }
    MarkOutcome mark(const QString &table, const QJsonObject &data)
    {
        // Passes the fixed time now, 30 seconds after the row's stamp, so last_synced_at can be
        // checked to the second and cannot be confused with updated_at.
        return ledger.sync(
            [&](db::SqliteConnection &c) { return markSyncedIfUnchanged(c, table, data, now); });
    }
    bool stale(const QString &table, const QJsonObject &data)
    {
        return ledger.sync([&](db::SqliteConnection &c) { return isStaleUpsert(c, table, data); });
    }
    // Gives 1 while p1 waits and 0 once it is marked, but also 0 if p1 is not stored at all.
    int waitingProducts()
    {
        return ledger.count(
            QStringLiteral("SELECT COUNT(*) FROM products WHERE id = 'p1' AND needs_sync = 1"));
    }

    // Foreign keys are off because the tests insert customers, sale items and members without the
    // rows they point to.
    kp::test::TestLedger ledger { { .foreignKeys = false } };
    // A local time, while some payloads below spell the same moment with an offset. 10:00 equals
    // their 10:00+03:00, or 07:00Z, where the local zone is three hours ahead of UTC.
    const QDateTime stamp = QDateTime(QDate(2025, 3, 1), QTime(10, 0, 0), Qt::LocalTime);
    const QDateTime now = stamp.addSecs(30);
};

} // namespace

TEST_F(MarkSyncedTest, AnUnchangedRowIsMarkedAndNothingElseIsWritten)
{
    const QJsonObject sent = uploaded(QStringLiteral("products"), QStringLiteral("p1"));
    // Joined into one text so that a single comparison covers all four columns. needs_sync and
    // last_synced_at are left out because marking is meant to write them.
    const QVariant before = ledger.scalar(QStringLiteral(
        "SELECT name || '|' || sale_price || '|' || updated_at || '|' || version FROM products"));

    EXPECT_EQ(mark(QStringLiteral("products"), sent), MarkOutcome::marked);
    EXPECT_EQ(waitingProducts(), 0);
    EXPECT_EQ(ledger.scalar(QStringLiteral("SELECT last_synced_at FROM products")).toLongLong(),
        now.toSecsSinceEpoch());
    EXPECT_EQ(ledger.scalar(QStringLiteral(
                  "SELECT name || '|' || sale_price || '|' || updated_at || '|' || version FROM "
                  "products")),
        before);
}

// Local times are whole seconds: an edit in the same second keeps updated_at as it was, and a
// guard on updated_at alone would mark the edit synced without it ever being sent.
TEST_F(MarkSyncedTest, AnEditAfterTheUploadKeepsTheRowWaitingEvenInTheSameSecond)
{
    struct Case
    {
        const char *what;
        const char *edit;
    };
    // The edits pile up on the same row. After the first case the name is already 'Çay 1 kg', so
    // in the second only updated_at moves, from 10:00:00 to 10:00:01. The last case flips
    // is_favorite rather than setting it, so the row changes whatever value it had.
    const Case cases[] = {
        { "same second", "UPDATE products SET name = 'Çay 1 kg' WHERE id = 'p1'" },
        { "later second",
            "UPDATE products SET name = 'Çay 1 kg', updated_at = updated_at + 1 WHERE id = 'p1'" },
        { "price in the same second", "UPDATE products SET sale_price = 43 WHERE id = 'p1'" },
        { "soft delete in the same second",
            "UPDATE products SET deleted_at = updated_at WHERE id = 'p1'" },
        { "flag only", "UPDATE products SET is_favorite = 1 - is_favorite WHERE id = 'p1'" },
    };
    for (const Case &c : cases) {
        // Taken anew in each round, just before the edit. A payload from before the loop would
        // differ by the earlier edits too, and a case could pass without its own edit being
        // noticed.
        const QJsonObject sent = uploaded(QStringLiteral("products"), QStringLiteral("p1"));
        ledger.exec(QLatin1String(c.edit));
        EXPECT_EQ(mark(QStringLiteral("products"), sent), MarkOutcome::changedSinceUpload)
            << c.what;
        EXPECT_EQ(waitingProducts(), 1) << c.what;
        // A refused mark must leave no trace: a sync time on a row that still waits would claim an
        // upload of a version never sent.
        EXPECT_TRUE(ledger.scalar(QStringLiteral("SELECT last_synced_at FROM products")).isNull())
            << c.what;
    }
    // The next run queues the edited version, and that one is marked.
    EXPECT_EQ(mark(QStringLiteral("products"),
                  uploaded(QStringLiteral("products"), QStringLiteral("p1"))),
        MarkOutcome::marked);
    EXPECT_EQ(waitingProducts(), 0);
}

// The comparison runs over the payload as it was sent. Leaving out purchase_price or a readable
// updated_at does not block the mark, while a differing value, or a key the row does not produce,
// does.
TEST_F(MarkSyncedTest, WhatTheUploadCarriedDecides)
{
    const QJsonObject full = uploaded(QStringLiteral("products"), QStringLiteral("p1"));
    // Works on a copy, so the cases stay independent. insert replaces the value of a key that
    // exists and adds one that does not, which is how "colour" gets in.
    auto with = [&](const char *key, const QJsonValue &value) {
        QJsonObject data = full;
        data.insert(QLatin1String(key), value);
        return data;
    };
    auto without = [&](const char *key) {
        QJsonObject data = full;
        data.remove(QLatin1String(key));
        return data;
    };
    struct Case
    {
        const char *what;
        QJsonObject data;
        MarkOutcome expected;
    };
    // Stamps are compared as moments and not as text: 10:00:00+03:00 is the stored 07:00:00Z
    // written differently and matches, while 06:59:59Z is one second before it and does not.
    const Case cases[] = {
        { "staff form without purchase_price",
            uploaded(QStringLiteral("products"), QStringLiteral("p1"), { {}, false }),
            MarkOutcome::marked },
        { "no updated_at: the other keys decide", without("updated_at"), MarkOutcome::marked },
        { "updated_at not a time: the other keys decide", with("updated_at", "dün"),
            MarkOutcome::marked },
        { "another name", with("name", "Kahve"), MarkOutcome::changedSinceUpload },
        { "the same stamp in another zone", with("updated_at", "2025-03-01T10:00:00+03:00"),
            MarkOutcome::marked },
        { "an earlier stamp", with("updated_at", "2025-03-01T06:59:59.000Z"),
            MarkOutcome::changedSinceUpload },
        { "a key the row no longer has", with("colour", "kırmızı"),
            MarkOutcome::changedSinceUpload },
        { "another purchase price", with("purchase_price", 31.0), MarkOutcome::changedSinceUpload },
        { "no id", without("id"), MarkOutcome::missing },
        { "an id that is gone", with("id", "p9"), MarkOutcome::missing },
    };
    for (const Case &c : cases) {
        // A case that marks the row clears its flag, so the flag is raised again for each one.
        // Otherwise "another name", which follows marked cases, would find the row not waiting
        // although its own mark was refused.
        ledger.exec(QStringLiteral("UPDATE products SET needs_sync = 1, last_synced_at = NULL"));
        EXPECT_EQ(mark(QStringLiteral("products"), c.data), c.expected) << c.what;
        // Both refusals, changed and missing, leave p1 waiting.
        EXPECT_EQ(waitingProducts(), c.expected == MarkOutcome::marked ? 0 : 1) << c.what;
    }
}

// An empty assignee is not sent at all, so setting one later adds a key the payload lacks. That
// has to count as a change, unlike a missing purchase_price, which the staff form leaves out on
// purpose.
TEST_F(MarkSyncedTest, AnAssigneeSetSinceTheUploadKeepsTheCustomerWaiting)
{
    db::Customer customer = sampleRecord<db::Customer>();
    customer.id = QStringLiteral("c1");
    customer.assignedUserId.reset();
    customer.needsSync = true;
    insert(customer);
    const QJsonObject sent = uploaded(QStringLiteral("customers"), QStringLiteral("c1"));
    ASSERT_FALSE(sent.contains(QStringLiteral("assigned_user_id")));

    ledger.exec(QStringLiteral("UPDATE customers SET assigned_user_id = 'staff-2'"));
    EXPECT_EQ(mark(QStringLiteral("customers"), sent), MarkOutcome::changedSinceUpload);
    // Back at the sent content the row is marked again: what counts is whether row and payload
    // agree now, not whether an edit happened in between.
    ledger.exec(QStringLiteral("UPDATE customers SET assigned_user_id = NULL"));
    EXPECT_EQ(mark(QStringLiteral("customers"), sent), MarkOutcome::marked);
}

// Sale items go up with the run's business, which need not be the one stored in the row.
TEST_F(MarkSyncedTest, ARowSentWithTheRunsBusinessStillMatches)
{
    db::SaleItem item = sampleRecord<db::SaleItem>();
    item.id = QStringLiteral("si1");
    item.businessId = QStringLiteral("b-stored");
    item.needsSync = true;
    insert(item);
    // The row stores b-stored and the payload says b1. Comparing against the stored business would
    // find a change each time, and such an item would never stop waiting.
    const QJsonObject sent
        = uploaded(QStringLiteral("sale_items"), QStringLiteral("si1"), { QStringLiteral("b1") });
    ASSERT_EQ(sent.value(QStringLiteral("business_id")), QJsonValue(QStringLiteral("b1")));
    EXPECT_EQ(mark(QStringLiteral("sale_items"), sent), MarkOutcome::marked);
    EXPECT_EQ(
        ledger.count(QStringLiteral("SELECT COUNT(*) FROM sale_items WHERE needs_sync = 0")), 1);
}

TEST_F(MarkSyncedTest, TablesWithoutABranchWriteNothingAndOnlyUnknownOnesAreReported)
{
    ledger.exec(QStringLiteral(
        "INSERT INTO business_members (id, business_id, user_id) VALUES ('m1', 'b1', 'u1')"));
    // The payload names p1, a row that really waits, so the check at the end of each round would
    // show a mark that reached products by way of another table name.
    const QJsonObject data = uploaded(QStringLiteral("products"), QStringLiteral("p1"));
    struct Case
    {
        const char *table;
        MarkOutcome expected;
        QStringList reported;
    };
    // Names are matched by exact case, so "Products" is as unknown as a table without a branch.
    // business_members is known as one that is not marked and stays out of the log.
    const Case cases[] = {
        { "business_members", MarkOutcome::notMarked, {} },
        { "Products", MarkOutcome::unknownTable,
            { QStringLiteral("❌ markSyncedById: işaretleme dalı yok → Products") } },
        { "product_costs", MarkOutcome::unknownTable,
            { QStringLiteral("❌ markSyncedById: işaretleme dalı yok → product_costs") } },
    };
    for (const Case &c : cases) {
        // Created inside the loop so that errors() holds the messages of this case alone.
        kp::test::LogCapture log;
        EXPECT_EQ(mark(QLatin1String(c.table), data), c.expected) << c.table;
        EXPECT_EQ(log.errors(), c.reported) << c.table;
        EXPECT_EQ(waitingProducts(), 1) << c.table;
    }
}

// An upsert is stale when the stored row no longer waits and its updated_at is strictly later than
// the payload's. With a payload of 10:00:00, a synced row at 10:00:01 makes it stale and one at
// 10:00:00 does not. A waiting row never does, since its later stamp is a local edit. Without a
// readable stamp or an id the answer is no.
TEST_F(MarkSyncedTest, AStaleUpsertIsOneWhoseRowTheServerReplacedWithALaterVersion)
{
    const QJsonObject sent = uploaded(QStringLiteral("products"), QStringLiteral("p1"));
    QJsonObject unreadable = sent;
    unreadable.insert(QStringLiteral("updated_at"), QStringLiteral("dün"));
    QJsonObject noId = sent;
    noId.remove(QStringLiteral("id"));
    struct Case
    {
        const char *what;
        // Goes straight after SET. SQL reads the old values for every assignment, so in the
        // deletion case deleted_at and updated_at both become the old stamp plus 5.
        const char *state; // the stored row, as a download or a local edit left it
        QJsonObject data;
        const char *table;
        bool expected;
    };
    const Case cases[] = {
        { "server wrote a later version", "needs_sync = 0, updated_at = updated_at + 60", sent,
            "products", true },
        { "server deleted it later",
            "needs_sync = 0, deleted_at = updated_at + 5, updated_at = updated_at + 5", sent,
            "products", true },
        { "one second later is later", "needs_sync = 0, updated_at = updated_at + 1", sent,
            "products", true },
        { "local edit still waiting", "needs_sync = 1, updated_at = updated_at + 60", sent,
            "products", false },
        { "synced at the same stamp", "needs_sync = 0", sent, "products", false },
        { "stored stamp earlier", "needs_sync = 0, updated_at = updated_at - 60", sent, "products",
            false },
        { "payload stamp unreadable", "needs_sync = 0, updated_at = updated_at + 60", unreadable,
            "products", false },
        { "payload without id", "needs_sync = 0, updated_at = updated_at + 60", noId, "products",
            false },
        { "table not uploaded", "needs_sync = 0, updated_at = updated_at + 60", sent,
            "business_members", false },
        { "row gone", "id = 'p-other', needs_sync = 0, updated_at = updated_at + 60", sent,
            "products", false },
    };
    for (const Case &c : cases) {
        // The states would otherwise add up, and the last one even renames p1. The table is
        // emptied first because SetUp inserts p1 again.
        ledger.exec(QStringLiteral("DELETE FROM products WHERE 1"));
        SetUp();
        ledger.exec(QStringLiteral("UPDATE products SET ") + QLatin1String(c.state));
        EXPECT_EQ(stale(QLatin1String(c.table), c.data), c.expected) << c.what;
    }
}

TEST_F(MarkSyncedTest, ABatchIsJudgedRowByRowAcrossItsReads)
{
    // 620 products (more than one read of 500 ids), each queued as it is now; then every 7th
    // is edited in the same second, every 11th deleted from the ledger, and one payload loses
    // its id. Each row is judged as markSyncedIfUnchanged judges it alone.
    constexpr int kRows = 620;
    // Removes the fixture's p1, whose id is also among the generated p0 to p619.
    ledger.exec(QStringLiteral("DELETE FROM products WHERE 1"));
    ledger.sync([&](db::SqliteConnection &c) {
        for (int i = 0; i < kRows; ++i) {
            db::Product product = sampleRecord<db::Product>();
            product.id = QStringLiteral("p%1").arg(i);
            product.name = QStringLiteral("Ürün %1").arg(i);
            product.needsSync = true;
            product.lastSyncedAt.reset();
            product.updatedAt = stamp;
            db::insertColumns(c, db::Product::table(), db::rowColumns(product, false));
        }
    });
    // Payload i belongs to product p followed by i, and the checks below rely on that position.
    QVector<QJsonObject> sent;
    for (int i = 0; i < kRows; ++i)
        sent << uploaded(QStringLiteral("products"), QStringLiteral("p%1").arg(i));
    // 3 is divisible by neither 7 nor 11, so its row stays stored and unedited, and only the lost
    // id can make it missing.
    sent[3].remove(QStringLiteral("id"));
    ledger.exec(QStringLiteral("UPDATE products SET name = name || ' (yeni)' WHERE "
                               "CAST(substr(id, 2) AS INTEGER) % 7 = 0"));
    ledger.exec(
        QStringLiteral("DELETE FROM products WHERE CAST(substr(id, 2) AS INTEGER) % 11 = 0"));
    // The same row twice in one batch: judged twice, marked once.
    sent << sent[1];

    // One outcome per payload in the order sent, 621 with the repeated one.
    const QVector<MarkOutcome> outcomes = ledger.sync([&](db::SqliteConnection &c) {
        return markAllSyncedIfUnchanged(c, QStringLiteral("products"), sent, now);
    });
    ASSERT_EQ(outcomes.size(), sent.size());
    // Of 620 rows, 57 are deleted, 80 are edited and still there, and one lost its id, which
    // leaves 482 to be marked and 81 waiting.
    int expectedMarked = 0;
    for (int i = 0; i < kRows; ++i) {
        SCOPED_TRACE(i);
        MarkOutcome expected = MarkOutcome::marked;
        // Deletion is tested first because it ran after the edit: rows such as 0 and 77 are
        // divisible by both, were edited and then removed, and so are missing, not changed.
        if (i == 3 || i % 11 == 0)
            expected = MarkOutcome::missing;
        else if (i % 7 == 0)
            expected = MarkOutcome::changedSinceUpload;
        EXPECT_EQ(outcomes[i], expected);
        expectedMarked += expected == MarkOutcome::marked ? 1 : 0;
    }
    // The repeat of row 1 gets its own outcome but stays out of expectedMarked, which is compared
    // with a count of stored rows.
    EXPECT_EQ(outcomes.last(), MarkOutcome::marked);
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM products WHERE needs_sync = 0 "
                                          "AND last_synced_at = %1")
                               .arg(now.toSecsSinceEpoch())),
        expectedMarked);
    // Rows 3 (sent without its id) and the edited ones still wait.
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM products WHERE needs_sync = 1")),
        ledger.count(QStringLiteral("SELECT COUNT(*) FROM products")) - expectedMarked);

    // The batch test of stale uploads answers what the row-by-row test answers.
    ledger.exec(QStringLiteral("UPDATE products SET updated_at = updated_at + 60 WHERE "
                               "CAST(substr(id, 2) AS INTEGER) % 5 = 0 AND needs_sync = 0"));
    const QVector<bool> stale = ledger.sync(
        [&](db::SqliteConnection &c) { return staleUpserts(c, QStringLiteral("products"), sent); });
    ASSERT_EQ(stale.size(), sent.size());
    int staleCount = 0;
    for (qsizetype i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        // this-> is needed because the local vector hides the fixture's method of the same name.
        EXPECT_EQ(stale[i], this->stale(QStringLiteral("products"), sent[i]));
        staleCount += stale[i] ? 1 : 0;
    }
    // Guards against an empty agreement in which both forms answer false for everything. The
    // update above moves 96 marked rows a minute ahead of their payloads, well over the bound.
    EXPECT_GT(staleCount, 50);
}
