#pragma once

// Checkpoints of the ledger's write-ahead log while a long catch-up commits job after job (the
// search index caught up, the overdue figures built). SQLite's own policy checkpoints inside
// the commit that leaves the log over a thousand pages: the log is copied into the file and the
// file synced there, so every few jobs one takes most of its time in its commit (hundreds of
// milliseconds when the disk is busy), and a screen's reading queued behind it waits that long.
// While a catch-up runs, its commits leave the log as it is; the catch-up checkpoints in a job of
// its own between its jobs, once the log has grown as far as SQLite would have let it, so what
// was queued behind a job runs before the checkpoint. Nothing committed is at risk meanwhile: a
// commit is in the log, and an opening after a kill reads the log as it finds it.
//
//   co_await database.job([](SqliteConnection &c) { deferWalCheckpoints(c); });
//   … each job, then: co_await database.job([](SqliteConnection &c) {
//         checkpointWalBetweenJobs(c); });
//   co_await database.job([](SqliteConnection &c) { resumeWalCheckpoints(c); }); // every path

#include "database/sqlite_connection.h"

namespace kp::db {

/// SQLite's own bound of the log, in pages, before a checkpoint.
inline constexpr int kWalCheckpointPages = 1000;

/// The connection's commits stop checkpointing, until as many resumeWalCheckpoints as there
/// were calls (two catch-ups may overlap). Outside a transaction.
void deferWalCheckpoints(SqliteConnection &c);

/// While checkpoints are deferred: a passive checkpoint (it waits for no reader or writer) when
/// the log has `pages` or more since the last one; answers whether it took one. Outside a
/// transaction, in a job of its own.
bool checkpointWalBetweenJobs(SqliteConnection &c, int pages = kWalCheckpointPages);

/// Ends one deferral; the last gives the connection back SQLite's policy as it was, after a
/// passive checkpoint when the log has grown past its bound (so the next commit, whoever makes
/// it, does not pay for the catch-up's log).
void resumeWalCheckpoints(SqliteConnection &c);

/// Whether the connection's commits leave their checkpoints to checkpointWalBetweenJobs.
bool walCheckpointsDeferred(SqliteConnection &c);

} // namespace kp::db
