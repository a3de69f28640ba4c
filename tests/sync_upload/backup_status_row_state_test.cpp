// The state the backup status row binds to: empty until the first load, reloaded after a write
// and every 20 seconds, and never showing a load that ended after the business changed.

#include "sync/backup_status_row_state.h"
#include "sync/upload_progress.h"

#include "support/qstring_printing.h"
#include "upload_fixture.h"

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::sync;
using namespace kp::test;

namespace {

struct RowFixture : UploadFixture
{
    BackupStatusRowState row { &status, clock, &ledger.database() };
    /// The pending count of every status the row announced, in order.
    QList<std::optional<int>> shown;

    RowFixture()
    {
        QObject::connect(&row, &BackupStatusRowState::statusChanged, &row, [this] {
            shown << (row.status() ? row.status()->pendingCount : std::optional<int>(-1));
        });
    }
    bool loaded()
    {
        return ledger.settleUntil([&] { return row.loaded(); });
    }
};

} // namespace

TEST(BackupStatusRowState, EmptyUntilTheFirstLoadThenTheFace)
{
    RowFixture f;
    f.rows.customer(QStringLiteral("c1"), kShop, true);
    f.rows.customer(QStringLiteral("c2"), kShop, true);
    f.rows.customer(QStringLiteral("c3"), kShop, true);
    f.ledger.settle();
    EXPECT_FALSE(f.row.loaded());
    EXPECT_EQ(f.row.text(), QString());
    EXPECT_FALSE(f.row.showsRing());

    f.row.setBusinessId(kShop);
    ASSERT_TRUE(f.loaded());
    EXPECT_EQ(f.row.state(), BackupStatusRowState::State::offline);
    EXPECT_EQ(f.row.text(), QStringLiteral("İnternet yok · 3 kayıt bu bilgisayarda güvende"));
    EXPECT_EQ(f.row.iconName(), QStringLiteral("cloudOff"));
    EXPECT_EQ(f.row.toneColor(), QColor(0xF5, 0x9E, 0x0B));
    EXPECT_TRUE(f.row.showsRing());
}

TEST(BackupStatusRowState, AWriteAndTheTwentySecondTimerReload)
{
    RowFixture f;
    f.row.setBusinessId(kShop);
    ASSERT_TRUE(f.loaded());
    EXPECT_EQ(f.row.state(), BackupStatusRowState::State::localOnly);

    // A write of the ledger reloads at once.
    f.rows.customer(QStringLiteral("c1"), kShop, true);
    ASSERT_TRUE(f.ledger.settleUntil(
        [&] { return f.row.state() == BackupStatusRowState::State::offline; }));

    // A change the ledger does not announce (the connection) shows with the next 20 s tick.
    f.connectivity.setKinds({ QStringLiteral("wifi") });
    f.clock.advance(BackupStatusRowState::kRefreshIntervalMs - 1);
    f.ledger.settle();
    EXPECT_EQ(f.row.state(), BackupStatusRowState::State::offline);
    f.clock.advance(1);
    ASSERT_TRUE(f.ledger.settleUntil(
        [&] { return f.row.state() == BackupStatusRowState::State::sending; }));
    EXPECT_EQ(f.row.text(), QStringLiteral("1 kayıt buluta gönderiliyor"));
    EXPECT_EQ(f.row.iconName(), QStringLiteral("cloudUpload"));
    // The timer keeps ticking.
    f.connectivity.setKinds({ QStringLiteral("none") });
    f.clock.advance(BackupStatusRowState::kRefreshIntervalMs);
    EXPECT_TRUE(f.ledger.settleUntil(
        [&] { return f.row.state() == BackupStatusRowState::State::offline; }));
}

TEST(BackupStatusRowState, WhileALongUploadRunsWritesReloadAtMostEveryTwoSeconds)
{
    RowFixture f;
    f.row.setBusinessId(kShop);
    ASSERT_TRUE(f.loaded());
    UploadProgress &progress = UploadProgress::instance();
    progress.beginRun(UploadProgress::kLongRunRows * 2);
    ASSERT_TRUE(progress.isActive());

    // Writes during the run (batches marked synced) wait for the next two-second mark.
    f.rows.customer(QStringLiteral("c1"), kShop, true);
    f.rows.customer(QStringLiteral("c2"), kShop, true);
    f.ledger.settle();
    EXPECT_EQ(f.row.state(), BackupStatusRowState::State::localOnly);
    f.clock.advance(BackupStatusRowState::kBusyRefreshMs - 1);
    f.ledger.settle();
    EXPECT_EQ(f.row.state(), BackupStatusRowState::State::localOnly);
    f.clock.advance(1);
    ASSERT_TRUE(
        f.ledger.settleUntil([&] { return f.row.status() && f.row.status()->pendingCount == 2; }));

    // The run's end reloads at once.
    f.rows.customer(QStringLiteral("c3"), kShop, true);
    f.ledger.settle();
    EXPECT_EQ(f.row.status()->pendingCount, 2);
    progress.endRun();
    ASSERT_FALSE(progress.isActive());
    ASSERT_TRUE(
        f.ledger.settleUntil([&] { return f.row.status() && f.row.status()->pendingCount == 3; }));

    // Afterwards a write reloads at once again.
    f.rows.customer(QStringLiteral("c4"), kShop, true);
    ASSERT_TRUE(
        f.ledger.settleUntil([&] { return f.row.status() && f.row.status()->pendingCount == 4; }));
}

TEST(BackupStatusRowState, ALoadThatEndsAfterABusinessSwitchIsDropped)
{
    RowFixture f;
    f.rows.customer(QStringLiteral("c1"), kShop, true);
    f.rows.customer(QStringLiteral("c2"), kShop, true);
    f.rows.customer(QStringLiteral("o1"), kOther, true);
    f.ledger.settle();
    f.shown.clear();

    f.ledger.hold();
    f.row.setBusinessId(kShop);
    f.row.setBusinessId(kOther);
    f.ledger.release();
    ASSERT_TRUE(f.loaded());
    f.ledger.settle();
    EXPECT_EQ(f.row.status()->pendingCount, std::optional(1));
    EXPECT_FALSE(f.shown.contains(std::optional(2))) << "the first business's count was shown";
}

TEST(BackupStatusRowState, NoBusinessStaysEmpty)
{
    RowFixture f;
    f.rows.customer(QStringLiteral("c1"), kShop, true);
    f.clock.advance(BackupStatusRowState::kRefreshIntervalMs * 3);
    f.ledger.settle();
    EXPECT_FALSE(f.row.loaded());
    EXPECT_TRUE(f.shown.isEmpty());
}
