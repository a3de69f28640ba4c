// The write nudger on a fake clock over a real test ledger: a burst of writes gives one upload
// 1.5 s after its last write; the engine's own tables schedule nothing; a push that meets a
// running step or a running push comes back after the delay instead of being dropped.

#include "sync/write_nudger.h"

#include "core/clock.h"
#include "support/qstring_printing.h"
#include "support/test_ledger.h"

#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>

using namespace kp;
using namespace kp::sync;

namespace {

// Each test writes to a ledger and steps a fake clock by hand, then looks at which uploads the
// nudger asked for and when. A write reaches the nudger through the ledger's change announcement,
// the clock ends the delay, and the nudger calls the two functions of its target, which the fake
// service answers from plain flags. Nothing waits in real time, so the ledger has to be settled
// after a write or a clock step before the result is read.
const QString kShop = QStringLiteral("b-shop");

/// Stands for the sync service: counts uploads, and can keep one running until released.
struct FakeUploads : QObject
{
    Q_OBJECT
public:
    QStringList uploaded;
    QList<qint64> uploadTimes;
    bool stepRunning = false;
    // Read once as an upload starts: clearing it lets later uploads through, but one already held
    // ends only on released().
    bool holdUploads = false;
    int finished = 0;

Q_SIGNALS:
    void released();

public:
    // Both functions keep pointers to this object and the upload also a reference to the clock, so
    // the two must outlive the nudger that holds the target.
    WriteNudger::Target target(const Clock &clock)
    {
        return { [this] { return stepRunning; },
            [this, &clock](QString businessId) -> QCoro::Task<Result<SyncReport>> {
                // Recorded before the possible wait, so a held upload already shows in uploaded
                // while finished still lacks it.
                uploaded.append(businessId);
                uploadTimes.append(clock.nowMs());
                if (holdUploads)
                    co_await qCoro(this, &FakeUploads::released);
                ++finished;
                co_return Success(SyncReport { QStringLiteral("Upload OK"), std::nullopt, 0, 0 });
            } };
    }
};

// Member order matters: the nudger is built from the clock and the uploads, so it comes after them
// and is destroyed before them and the ledger.
struct NudgerFixture
{
    test::TestLedger ledger;
    FakeClock clock;
    FakeUploads uploads;
    WriteNudger nudger { uploads.target(clock), clock };
    qint64 start = clock.nowMs();

    NudgerFixture()
    {
        ledger.exec(
            QStringLiteral("INSERT INTO businesses (id, user_id, name) VALUES (?, 'u', 'D')"),
            { kShop });
        // Delivers the announcement of this insert before the nudger listens, so setup itself arms
        // no push.
        ledger.settle();
        nudger.watch(kShop, &ledger.database());
    }
    /// A write of the given table, its change announcement delivered.
    void write(const QString &table)
    {
        // Only action_queue is told apart; any other name ends up as an update of the shop's
        // businesses row. The counter keeps queue ids unique and gives each update a new name.
        if (table == QStringLiteral("action_queue")) {
            ledger.exec(QStringLiteral("INSERT INTO action_queue (id, action_type, payload, "
                                       "priority, created_at, next_try_at, attempt_count) VALUES "
                                       "(?, 'sync-upsert', '{}', 1, 0, 0, 0)"),
                { QString::number(++m_rows) });
        } else {
            ledger.exec(QStringLiteral("UPDATE businesses SET name = ? WHERE id = ?"),
                { QStringLiteral("D") + QString::number(++m_rows), kShop });
        }
        ledger.settle();
    }
    void advance(qint64 ms)
    {
        clock.advance(ms);
        ledger.settle();
    }

private:
    int m_rows = 0;
};

} // namespace

TEST(WriteNudger, ABurstOfWritesGivesOneUploadAfterItsLastWrite)
{
    NudgerFixture f;
    // Steps of 500 ms stay below the 1,500 ms delay, so each write restarts it: the tenth write
    // falls at 4,500 ms and the one upload at 6,000 ms.
    for (int i = 0; i < 10; ++i) {
        if (i > 0)
            f.advance(500);
        f.write(QStringLiteral("businesses"));
    }
    const qint64 tenth = f.clock.nowMs();
    f.advance(1'499);
    EXPECT_TRUE(f.uploads.uploaded.isEmpty());
    f.advance(1);
    EXPECT_EQ(f.uploads.uploaded, QStringList { kShop });
    ASSERT_EQ(f.uploads.uploadTimes.size(), 1);
    EXPECT_EQ(f.uploads.uploadTimes.first() - tenth, WriteNudger::kPushDelayMs);
    f.advance(10'000);
    EXPECT_EQ(f.uploads.uploaded.size(), 1);
}

TEST(WriteNudger, TheEnginesOwnTablesScheduleNothing)
{
    for (const QString &table : { QStringLiteral("action_queue"), QStringLiteral("sync_conflicts"),
             QStringLiteral("sync_deletions") })
        EXPECT_TRUE(WriteNudger::isIgnoredTable(table)) << table.toStdString();
    for (const QString &table : { QStringLiteral("customers"), QStringLiteral("businesses"),
             QStringLiteral("sale_items"), QStringLiteral("business_members") })
        EXPECT_FALSE(WriteNudger::isIgnoredTable(table)) << table.toStdString();

    NudgerFixture f;
    f.write(QStringLiteral("action_queue"));
    f.write(QStringLiteral("action_queue"));
    EXPECT_FALSE(f.nudger.hasPendingPush());
    f.advance(5'000);
    EXPECT_TRUE(f.uploads.uploaded.isEmpty());
}

TEST(WriteNudger, APushDuringARunningStepComesBackAfterTheDelay)
{
    NudgerFixture f;
    // The delays end at 1,500, 3,000 and 4,500 ms while the step runs, and each arms the next; the
    // fourth, at 6,000 ms, uploads, hence four delays from the start.
    f.uploads.stepRunning = true;
    f.write(QStringLiteral("businesses"));
    f.advance(1'500);
    f.advance(1'500);
    f.advance(1'500);
    EXPECT_TRUE(f.uploads.uploaded.isEmpty());
    EXPECT_TRUE(f.nudger.hasPendingPush());
    f.uploads.stepRunning = false;
    f.advance(1'500);
    EXPECT_EQ(f.uploads.uploaded, QStringList { kShop });
    EXPECT_EQ(f.uploads.uploadTimes.first() - f.start, 4 * WriteNudger::kPushDelayMs);
}

TEST(WriteNudger, ATriggerDuringAPushIsNotDropped)
{
    NudgerFixture f;
    f.uploads.holdUploads = true;
    f.write(QStringLiteral("businesses"));
    f.advance(1'500);
    ASSERT_EQ(f.uploads.uploaded.size(), 1);
    ASSERT_TRUE(f.nudger.isPushing());

    // A write while the first push still runs: its push falls on the running one and is armed
    // again rather than lost.
    f.write(QStringLiteral("businesses"));
    f.advance(1'500);
    EXPECT_EQ(f.uploads.uploaded.size(), 1);
    EXPECT_TRUE(f.nudger.hasPendingPush());

    // Cleared before the signal so that the second upload, due at 4,500 ms, runs straight through
    // instead of waiting for another release.
    f.uploads.holdUploads = false;
    emit f.uploads.released();
    f.ledger.settle();
    EXPECT_FALSE(f.nudger.isPushing());
    f.advance(1'500);
    EXPECT_EQ(f.uploads.uploaded.size(), 2);
    EXPECT_EQ(f.uploads.finished, 2);
}

TEST(WriteNudger, WatchingAgainKeepsOneSubscriptionAndAnotherBusinessSwitches)
{
    NudgerFixture f;
    f.nudger.watch(kShop, &f.ledger.database());
    f.write(QStringLiteral("businesses"));
    f.advance(1'500);
    EXPECT_EQ(f.uploads.uploaded, QStringList { kShop });

    f.nudger.watch(QStringLiteral("b-other"), &f.ledger.database());
    // The write still touches the b-shop row, yet the upload names b-other: the watched business
    // decides what is pushed, not the row that changed.
    f.write(QStringLiteral("businesses"));
    f.advance(1'500);
    EXPECT_EQ(f.uploads.uploaded, (QStringList { kShop, QStringLiteral("b-other") }));
}

TEST(WriteNudger, NothingIsPushedBeforeABusinessIsWatched)
{
    // Built without the fixture, whose constructor already watches a business.
    test::TestLedger ledger;
    FakeClock clock;
    FakeUploads uploads;
    WriteNudger nudger { uploads.target(clock), clock };
    nudger.schedulePush();
    EXPECT_FALSE(nudger.hasPendingPush());
    clock.advance(5'000);
    EXPECT_TRUE(uploads.uploaded.isEmpty());
}

#include "write_nudger_test.moc"
