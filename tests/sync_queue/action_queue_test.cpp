// The queue of row uploads: one live upload per table and row, the payload's exact text, the
// columns of a fresh action and the counts the sign-out guard and the settings screen read.

#include "queue_fixture.h"

#include "support/qstring_printing.h"

#include "database/rows/field_values.h"

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::test;

namespace {

class ActionQueueTest : public ::testing::Test, public QueueFixture
{
protected:
    // Queued actions stay put: no drain sends them while the computer is offline.
    void SetUp() override { connectivity.setKinds({ QStringLiteral("none") }); }

    void enqueue(const QString &table, const QJsonObject &row)
    {
        const Result<> r = awaitTask(processor.enqueueIfAbsent(row, table));
        ASSERT_TRUE(r.isSuccess()) << r.toString().toStdString();
    }
    void makeAllDead()
    {
        ledger.exec(QStringLiteral("UPDATE action_queue SET next_try_at = ?"),
            { db::unixSeconds(sync::deadLetterDate()) });
    }
};

struct DedupeCase
{
    const char *name;
    QString firstTable;
    QJsonObject first;
    QString secondTable;
    QJsonObject second;
    bool firstIsDead;
    int expectedActions;
};

TEST_F(ActionQueueTest, QueuesOneLiveUploadPerTableAndRow)
{
    const QString id = QStringLiteral("6f1c2d9e-0000-4000-8000-00000000abcd");
    const QString customers = QStringLiteral("customers");
    const QString sales = QStringLiteral("sales");
    const QList<DedupeCase> cases {
        { "same row twice", customers, customerRow(id), customers, customerRow(id), false, 1 },
        { "a newer version of a waiting row", customers, customerRow(id, "2025-01-01T09:00:00Z"),
            customers, customerRow(id, "2025-01-01T09:05:00Z"), false, 1 },
        { "same id in two tables", customers, customerRow(id), sales, customerRow(id), false, 2 },
        { "earlier upload is dead", customers, customerRow(id), customers, customerRow(id), true,
            2 },
        { "row without id", customers, QJsonObject { { "name", "A" } }, customers,
            QJsonObject { { "name", "A" } }, false, 2 },
        { "empty id", customers, customerRow(QString()), customers, customerRow(QString()), false,
            2 },
        { "id that is not text", customers, QJsonObject { { "id", 7 } }, customers,
            QJsonObject { { "id", 7 } }, false, 2 },
        // The patterns are bound LIKE values with \ % _ escaped: wildcards in an id match only
        // themselves.
        { "percent in an id is no wildcard", customers, customerRow("a-long-id"), customers,
            customerRow("a%id"), false, 2 },
        { "underscore in an id is no wildcard", customers, customerRow("ab"), customers,
            customerRow("a_"), false, 2 },
        { "backslash and quote ids", customers, customerRow("a\\\"b"), customers,
            customerRow("a\\\"b"), false, 1 },
        { "ids differing in case", customers, customerRow("abc"), customers, customerRow("ABC"),
            false, 2 },
        { "a table whose name another contains", sales, customerRow(id), "sale_items",
            customerRow(id), false, 2 },
        // The row id of a nested value or the action's own id is not the row's id.
        { "id only in a nested value", customers,
            QJsonObject { { "id", "r1" }, { "note", QJsonObject { { "id", "r2" } } } }, customers,
            customerRow("r2"), false, 2 },
    };
    for (const DedupeCase &c : cases) {
        SCOPED_TRACE(c.name);
        ledger.exec(QStringLiteral("DELETE FROM action_queue"));
        enqueue(c.firstTable, c.first);
        if (c.firstIsDead)
            makeAllDead();
        enqueue(c.secondTable, c.second);
        EXPECT_EQ(actions(), c.expectedActions);
    }
}

TEST_F(ActionQueueTest, ActionIdOfAnotherUploadIsNotARowId)
{
    enqueue(QStringLiteral("customers"), customerRow(QStringLiteral("r1")));
    const QString actionId
        = ledger.scalar(QStringLiteral("SELECT id FROM action_queue")).toString();
    enqueue(QStringLiteral("customers"), customerRow(actionId));
    EXPECT_EQ(actions(), 2);
}

TEST_F(ActionQueueTest, FreshActionIsLiveDueAndCarriesTheCompactPayload)
{
    clock.set(QDateTime(QDate(2025, 3, 4), QTime(10, 20, 30, 700), Qt::UTC));
    const QJsonObject row
        = customerRow(QStringLiteral("c-1"), QStringLiteral("2025-03-04T10:20:30Z"));
    const Result<QString> id = awaitTask(processor.enqueueUpsert(QStringLiteral("customers"), row));
    ASSERT_TRUE(id.isSuccess());
    const std::optional<sync::QueuedAction> a = action(id.value());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->actionType, QStringLiteral("sync-upsert"));
    EXPECT_EQ(a->priority, 0);
    EXPECT_EQ(a->attemptCount, 0);
    EXPECT_EQ(a->maxRetries, 10);
    EXPECT_EQ(a->createdAt.toSecsSinceEpoch(), clock.nowSeconds());
    EXPECT_EQ(a->nextTryAt.toSecsSinceEpoch(), clock.nowSeconds());
    EXPECT_FALSE(a->lastError);
    EXPECT_EQ(a->payload,
        QStringLiteral("{\"table\":\"customers\",\"data\":{\"id\":\"c-1\",\"name\":\"Ayşe\","
                       "\"updated_at\":\"2025-03-04T10:20:30Z\"},\"action_id\":\"")
            + id.value() + QStringLiteral("\"}"));
}

TEST_F(ActionQueueTest, DeadLetterDateSplitsLiveFromDeadActions)
{
    EXPECT_EQ(sync::deadLetterDate(), QDateTime(QDate(9000, 1, 1), QTime(0, 0), Qt::LocalTime));
    const QString a = queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("a")));
    const QString b = queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("b")));
    queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("c")));
    const qint64 dead = db::unixSeconds(sync::deadLetterDate());
    ledger.exec(
        QStringLiteral("UPDATE action_queue SET next_try_at = ? WHERE id = ?"), { dead, a });
    ledger.exec(
        QStringLiteral("UPDATE action_queue SET next_try_at = ? WHERE id = ?"), { dead - 1, b });
    EXPECT_EQ(ledger.sync([](db::SqliteConnection &c) { return sync::countLiveActions(c); }), 2);
    EXPECT_EQ(ledger.sync([](db::SqliteConnection &c) { return sync::countDeadActions(c); }), 1);
    EXPECT_EQ(awaitTask(processor.countLive()).value(), 2);
}

TEST_F(ActionQueueTest, DeletingLiveUploadsOfARowKeepsOthersAndTheDead)
{
    const QString dead = queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("r")));
    ledger.exec(QStringLiteral("UPDATE action_queue SET next_try_at = ?"),
        { db::unixSeconds(sync::deadLetterDate()) });
    queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("r")));
    const QString otherTable = queueRow(QStringLiteral("sales"), customerRow(QStringLiteral("r")));
    const QString otherRow
        = queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("s")));
    ledger.sync([](db::SqliteConnection &c) {
        sync::deleteLiveUpserts(c, QStringLiteral("customers"), QStringLiteral("r"));
    });
    const QStringList left = [&] {
        QStringList ids;
        for (const QString &id : { dead, otherTable, otherRow })
            if (action(id))
                ids << id;
        return ids;
    }();
    EXPECT_EQ(left, QStringList({ dead, otherTable, otherRow }));
    EXPECT_EQ(actions(), 3);
}

TEST_F(ActionQueueTest, CountsWaitingRowsOfEverySyncedTable)
{
    EXPECT_EQ(ledger.sync([](db::SqliteConnection &c) { return sync::countUnsyncedRows(c); }), 0);
    const auto customer = [&](const QString &id, int needsSync, bool deleted) {
        ledger.exec(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name,"
                                   " needs_sync, deleted_at) VALUES (?, 'u', 'b', 'Ali', ?, ?)"),
            { id, needsSync, deleted ? QVariant(clock.nowSeconds()) : QVariant() });
    };
    customer(QStringLiteral("c1"), 1, false);
    customer(QStringLiteral("c2"), 1, true); // a soft-deleted row still has to reach the backend
    customer(QStringLiteral("c3"), 0, false);
    ledger.exec(QStringLiteral("INSERT INTO businesses (id, user_id, name, needs_sync)"
                               " VALUES ('b2', 'u', 'Dükkan', 1)"));
    ledger.exec(QStringLiteral("INSERT INTO van_movements (id, user_id, business_id, van_day_id,"
                               " product_name, quantity, type, needs_sync)"
                               " VALUES ('m1', 'u', 'b', 'd', 'Çay', 1, 'load', 1)"));
    EXPECT_EQ(ledger.sync([](db::SqliteConnection &c) { return sync::countUnsyncedRows(c); }), 4);
}

} // namespace
