// The log's checkpoints while a catch-up commits job after job: its commits leave the log as
// it is, a checkpoint between the jobs takes it once it has grown to SQLite's bound, the last
// of overlapping deferrals gives SQLite's policy back, and every commit made meanwhile is in a
// copy of the files as a kill leaves them.

#include "database/sqlite_connection.h"
#include "database/wal_checkpoints.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace kp::test {
namespace {

using db::SqliteConnection;

constexpr qint64 kPageSize = 4096;

/// A ledger-like file in WAL mode with a table of rows of about a page each.
struct LogFile
{
    TempDir dir;
    QString path = dir.file(QStringLiteral("defter.db"));
    SqliteConnection c { path };
    int rows = 0;

    LogFile()
    {
        c.exec(QStringLiteral("PRAGMA page_size = 4096; PRAGMA journal_mode = WAL; PRAGMA "
                              "synchronous = NORMAL; CREATE TABLE t (id INTEGER PRIMARY KEY, b "
                              "BLOB)"));
    }
    /// One job's commit of `pages` rows of nearly a page each.
    void commitPages(int pages)
    {
        db::inTransaction(c, [&] {
            for (int i = 0; i < pages; ++i)
                c.execute(QStringLiteral("INSERT INTO t (id, b) VALUES (?, randomblob(3900))"),
                    { ++rows });
        });
    }
    qint64 logPages() const { return QFileInfo(path + QStringLiteral("-wal")).size() / kPageSize; }
};

TEST(WalCheckpoints, DeferredCommitsLeaveTheLogToTheCheckpointBetweenJobs)
{
    for (const bool deferred : { false, true }) {
        SCOPED_TRACE(deferred ? "deferred" : "SQLite's own policy");
        LogFile f;
        if (deferred)
            db::deferWalCheckpoints(f.c);
        for (int job = 0; job < 15; ++job)
            f.commitPages(100);
        if (!deferred) {
            // SQLite checkpoints inside the commits and starts the log over: it stays near its
            // bound.
            EXPECT_LT(f.logPages(), 1300);
            EXPECT_FALSE(db::checkpointWalBetweenJobs(f.c)) << "nothing deferred";
            continue;
        }
        EXPECT_GE(f.logPages(), 1500) << "a commit checkpointed";
        EXPECT_FALSE(db::inTransaction(f.c, [&] { return db::checkpointWalBetweenJobs(f.c); }))
            << "never inside a transaction";
        EXPECT_TRUE(db::checkpointWalBetweenJobs(f.c));
        // The log starts over after the checkpoint: the next job's commit leaves a short one.
        f.commitPages(10);
        EXPECT_FALSE(db::checkpointWalBetweenJobs(f.c));
        EXPECT_TRUE(db::checkpointWalBetweenJobs(f.c, 5));
        db::resumeWalCheckpoints(f.c);
    }
}

TEST(WalCheckpoints, TheLastOfOverlappingDeferralsGivesThePolicyBack)
{
    struct Case
    {
        const char *what;
        int policy;
    };
    const Case cases[] = {
        { "SQLite's default", 1000 },
        { "a bound of the connection's own", 250 },
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        LogFile f;
        f.c.exec(QStringLiteral("PRAGMA wal_autocheckpoint = %1").arg(k.policy));
        db::deferWalCheckpoints(f.c);
        db::deferWalCheckpoints(f.c);
        EXPECT_EQ(f.c.scalar(QStringLiteral("PRAGMA wal_autocheckpoint")).toInt(), 0);
        db::resumeWalCheckpoints(f.c);
        EXPECT_TRUE(db::walCheckpointsDeferred(f.c)) << "one deferral still open";
        f.commitPages(k.policy + 50);
        EXPECT_GE(f.logPages(), k.policy + 50);
        db::resumeWalCheckpoints(f.c);
        EXPECT_FALSE(db::walCheckpointsDeferred(f.c));
        EXPECT_EQ(f.c.scalar(QStringLiteral("PRAGMA wal_autocheckpoint")).toInt(), k.policy);
        // The resume took the log over the bound into the file: the next commit starts it over
        // instead of paying the catch-up's checkpoint.
        const qint64 before = f.logPages();
        f.commitPages(5);
        EXPECT_EQ(f.logPages(), before) << "the log grew past what the catch-up left";
        db::resumeWalCheckpoints(f.c); // one too many: nothing happens
        EXPECT_EQ(f.c.scalar(QStringLiteral("PRAGMA wal_autocheckpoint")).toInt(), k.policy);
    }
}

TEST(WalCheckpoints, EveryCommitMadeWhileDeferredIsInTheFilesAKillLeaves)
{
    LogFile f;
    db::deferWalCheckpoints(f.c);
    for (int job = 0; job < 12; ++job)
        f.commitPages(100);
    ASSERT_TRUE(db::checkpointWalBetweenJobs(f.c));
    for (int job = 0; job < 3; ++job)
        f.commitPages(100);
    // The files as they stand while the connection is still open: what a kill leaves.
    TempDir copy;
    const QString killed = copy.file(QStringLiteral("defter.db"));
    ASSERT_TRUE(QFile::copy(f.path, killed));
    ASSERT_TRUE(QFile::copy(f.path + QStringLiteral("-wal"), killed + QStringLiteral("-wal")));
    SqliteConnection reopened(killed);
    EXPECT_EQ(reopened.scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 1500);
    EXPECT_EQ(
        reopened.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    db::resumeWalCheckpoints(f.c);
}

} // namespace
} // namespace kp::test
