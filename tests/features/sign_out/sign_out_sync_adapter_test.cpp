// The sync engine as the sign-out reaches it: the counts come from the ledger (dead actions
// are queued but not live), an engine that is not running uploads nothing and drains nothing,
// and the stop before the wipe ends live sync and forgets the cursor.

#include "sync/action_queue.h"
#include "sync/sign_out_sync_adapter.h"

#include "support/await_task.h"
#include "support/test_ledger.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::awaitTask;

TEST(SignOutSyncAdapter, CountsComeFromTheLedgerAndAnIdleEngineSendsNothing)
{
    kp::test::TestLedger ledger;
    ledger.exec(QStringLiteral("INSERT INTO businesses (id, user_id, name, needs_sync) VALUES "
                               "('b1', 'u1', 'Dükkan', 1)"));
    ledger.exec(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, "
                               "needs_sync) VALUES ('c1', 'u1', 'b1', 'Ayşe', 1), "
                               "('c2', 'u1', 'b1', 'Ali', 0)"));
    ledger.sync([](db::SqliteConnection &c) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const char *id : { "a1", "a2", "a3" })
            sync::enqueueUpsertRow(c, QStringLiteral("customers"),
                QJsonObject { { "id", QString::fromLatin1(id) } }, QString::fromLatin1(id), now);
        // One of them failed for good.
        c.execute(QStringLiteral("UPDATE action_queue SET next_try_at = ? WHERE id = 'a3'"),
            { sync::deadLetterDate().toSecsSinceEpoch() });
    });

    QStringList stops;
    sync::SignOutSyncAdapter::Engine engine;
    engine.database = ledger.handle();
    engine.service = [] { return nullptr; };
    engine.queue = [] { return nullptr; };
    engine.stopRealtime = [&] { stops << QStringLiteral("realtime"); };
    engine.resetCursor = [&] { stops << QStringLiteral("cursor"); };
    sync::SignOutSyncAdapter adapter(engine);

    EXPECT_EQ(awaitTask(adapter.unsyncedRowCount()).value(), 2);
    EXPECT_EQ(awaitTask(adapter.queuedActionCount()).value(), 3);
    EXPECT_EQ(awaitTask(adapter.liveActionCount()).value(), 2);
    EXPECT_TRUE(awaitTask(adapter.uploadBusiness(QStringLiteral("b1"))).isSuccess());
    // Without a running processor nothing is sent: what is live is what is left.
    EXPECT_EQ(awaitTask(adapter.drainQueue()).value(), 2);
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM action_queue")), 3);

    awaitTask(adapter.stopForWipe());
    EXPECT_EQ(stops, QStringList({ QStringLiteral("realtime"), QStringLiteral("cursor") }));
}

TEST(SignOutSyncAdapter, ALedgerThatIsNotOpenFailsTheCounts)
{
    sync::SignOutSyncAdapter::Engine engine;
    engine.database = kp::test::closedLedger();
    sync::SignOutSyncAdapter adapter(engine);
    EXPECT_TRUE(awaitTask(adapter.unsyncedRowCount()).isFailure());
    EXPECT_TRUE(awaitTask(adapter.queuedActionCount()).isFailure());
    EXPECT_TRUE(awaitTask(adapter.liveActionCount()).isFailure());
}
