#include "database/helpers/table_watcher.h"

#include "support/log_capture.h"

#include <QThread>

#include <QCoreApplication>
#include <QObject>
#include <QSet>

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::db;

namespace {

// Stands in for the database: announces changed tables the way it does after each write.
class ChangeSource : public QObject
{
    Q_OBJECT
public:
    void write(const QString &table) { emit tablesChanged({ table }); }
Q_SIGNALS:
    void tablesChanged(const QSet<QString> &tables);
};

class TableWatcherTest : public ::testing::Test
{
protected:
    FakeClock clock;
    ChangeSource db;
    // Takes the clock, so it has to be declared after it; members are built in order and destroyed
    // in reverse.
    TableWatcher watcher { clock };
    int reloads = 0;

    void watch(const QStringList &tables)
    {
        watcher.watch(
            &db, [this] { ++reloads; }, tables);
    }
};

} // namespace

TEST_F(TableWatcherTest, DebouncesBurstsToOneReloadAfterTheLastWrite)
{
    struct Case
    {
        qint64 gapMs;
        int reloads;
    };
    // With a gap of 399 the second write falls before the first timer is due and moves it to 799:
    // one reload. With 400 the timer fires during the advance, before the second write, which then
    // earns its own reload at 800.
    for (const Case c : { Case { 300, 1 }, Case { 500, 2 }, Case { 399, 1 }, Case { 400, 2 } }) {
        SCOPED_TRACE(c.gapMs);
        reloads = 0;
        watch({ QStringLiteral("sales"), QStringLiteral("customers") });
        db.write(QStringLiteral("sales"));
        clock.advance(c.gapMs);
        db.write(QStringLiteral("customers"));
        clock.advance(399);
        EXPECT_EQ(reloads, c.reloads - 1) << "the last write must wait its full quiet time";
        clock.advance(1);
        EXPECT_EQ(reloads, c.reloads);
        clock.advance(10'000);
        EXPECT_EQ(reloads, c.reloads);
    }
}

TEST_F(TableWatcherTest, WritesThatGoOnStillReloadEverySecond)
{
    // An upload marking a thousand imported customers one by one never leaves 400 quiet ms;
    // the list must still follow the import's commit, not wait for the upload's end.
    watch({ QStringLiteral("customers") });
    // Writes fall at 0, 50 and so on to 4950 ms. The first reload comes at 1000 and the write at
    // that moment begins the next second, so reloads follow at 2000, 3000, 4000 and 5000.
    for (int i = 0; i < 100; ++i) {
        db.write(QStringLiteral("customers"));
        clock.advance(50);
    }
    EXPECT_EQ(reloads, 5) << "one reload per second of writes";
    clock.advance(TableWatcher::debounceMs);
    EXPECT_EQ(reloads, 5) << "the burst's last reload came with its last second";
    db.write(QStringLiteral("customers"));
    clock.advance(TableWatcher::debounceMs);
    EXPECT_EQ(reloads, 6) << "a lone write waits only the quiet time";
}

TEST_F(TableWatcherTest, IgnoresTablesItDoesNotWatch)
{
    watch({ QStringLiteral("products") });
    db.write(QStringLiteral("sales"));
    clock.advance(1000);
    EXPECT_EQ(reloads, 0);
    EXPECT_FALSE(watcher.hasPendingReload());
}

TEST_F(TableWatcherTest, DisposedWatcherNeverFires)
{
    watch({ QStringLiteral("sales") });
    db.write(QStringLiteral("sales"));
    ASSERT_TRUE(watcher.hasPendingReload());
    watcher.dispose();
    watcher.dispose();
    db.write(QStringLiteral("sales"));
    clock.advance(5000);
    EXPECT_EQ(reloads, 0);
    EXPECT_FALSE(watcher.isWatching());
    // The timer itself is cancelled, not merely ignored when due.
    EXPECT_EQ(clock.pending(), 0);
}

TEST_F(TableWatcherTest, DisposeOnANewWatcherDoesNothing)
{
    TableWatcher fresh(clock);
    fresh.dispose();
    EXPECT_FALSE(fresh.isWatching());
    EXPECT_FALSE(fresh.hasPendingReload());
}

TEST_F(TableWatcherTest, RewatchDropsTheOldTablesAndTheirPendingTimer)
{
    watch({ QStringLiteral("sales") });
    db.write(QStringLiteral("sales"));
    clock.advance(200);
    // The sales write at 0 was due at 400; watching anew at 200 has to cancel it, not just change
    // the table filter.
    watch({ QStringLiteral("orders") });
    clock.advance(1000);
    EXPECT_EQ(reloads, 0) << "the timer pending from the old subscription fired";
    db.write(QStringLiteral("sales"));
    clock.advance(1000);
    EXPECT_EQ(reloads, 0);
    db.write(QStringLiteral("orders"));
    clock.advance(400);
    EXPECT_EQ(reloads, 1);
}

TEST_F(TableWatcherTest, CallbackMayDisposeItsOwnWatcher)
{
    // The callback runs while the watcher is still handling its timer, so dispose must work from
    // there; the second write finds no subscription.
    watcher.watch(&db,
        [this] {
            ++reloads;
            watcher.dispose();
        },
        { QStringLiteral("sales") });
    db.write(QStringLiteral("sales"));
    clock.advance(400);
    db.write(QStringLiteral("sales"));
    clock.advance(400);
    EXPECT_EQ(reloads, 1);
}

TEST_F(TableWatcherTest, SourceWithoutChangeSignalLeavesTheWatcherIdle)
{
    test::LogCapture log;
    QObject notADatabase;
    watcher.watch(&notADatabase, [this] { ++reloads; }, { QStringLiteral("sales") });
    EXPECT_FALSE(watcher.isWatching());
    watcher.watch(nullptr, [this] { ++reloads; }, { QStringLiteral("sales") });
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_EQ(log.lines().filter(QStringLiteral("⚠️ TableWatcher kurulamadı: ")).size(), 2);
}

TEST_F(TableWatcherTest, ChangesAnnouncedFromTheDatabaseThreadArriveQueued)
{
    watch({ QStringLiteral("sales") });
    QThread thread;
    thread.start();
    QObject sender;
    sender.moveToThread(&thread);
    // The signal is emitted on the worker thread, and the blocking call returns only after that.
    // sender has to live on the other thread, as a blocking call to one's own thread would
    // deadlock.
    QMetaObject::invokeMethod(
        &sender, [this] { db.write(QStringLiteral("sales")); }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    EXPECT_FALSE(watcher.hasPendingReload()) << "delivered on the watcher's thread only";
    QCoreApplication::processEvents();
    EXPECT_TRUE(watcher.hasPendingReload());
    clock.advance(400);
    EXPECT_EQ(reloads, 1);
}

#include "table_watcher_test.moc"
