#include "database/wal_checkpoints.h"

#include <sqlite3.h>

#include <mutex>
#include <unordered_map>

namespace kp::db {

namespace {

/// A connection's deferral: how many are open, the policy to give back, the log's size after
/// its last commit.
struct Deferral
{
    int count = 0;
    int restorePages = kWalCheckpointPages;
    int logPages = 0;
};

std::mutex g_mutex;
/// By connection handle. A handle closed while deferred may come back as another connection's;
/// that one has SQLite's policy again, which deferralOf notices.
std::unordered_map<sqlite3 *, Deferral> g_deferrals;

/// Runs after every commit instead of SQLite's checkpoint: it only notes the log's size.
int noteLogSize(void *arg, sqlite3 *, const char *, int pages)
{
    std::lock_guard lock(g_mutex);
    static_cast<Deferral *>(arg)->logPages = pages;
    return SQLITE_OK;
}

int autoCheckpointPages(SqliteConnection &c)
{
    return c.scalar(QStringLiteral("PRAGMA wal_autocheckpoint")).toInt();
}

} // namespace

void deferWalCheckpoints(SqliteConnection &c)
{
    const int pages = autoCheckpointPages(c);
    std::lock_guard lock(g_mutex);
    const auto [at, made] = g_deferrals.try_emplace(c.handle());
    Deferral &d = at->second;
    // SQLite's policy in place means no deferral stands, whatever was noted of this handle.
    if (pages > 0 || made)
        d = Deferral { 0, pages, 0 };
    if (d.count++ == 0)
        sqlite3_wal_hook(c.handle(), noteLogSize, &d);
}

bool checkpointWalBetweenJobs(SqliteConnection &c, int pages)
{
    if (c.inTransaction())
        return false;
    {
        std::lock_guard lock(g_mutex);
        const auto d = g_deferrals.find(c.handle());
        if (d == g_deferrals.end() || d->second.count == 0 || d->second.logPages < pages)
            return false;
        d->second.logPages = 0;
    }
    int log = 0;
    int done = 0;
    sqlite3_wal_checkpoint_v2(c.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &done);
    return true;
}

void resumeWalCheckpoints(SqliteConnection &c)
{
    int restore = 0;
    bool checkpoint = false;
    {
        std::lock_guard lock(g_mutex);
        const auto d = g_deferrals.find(c.handle());
        if (d == g_deferrals.end() || d->second.count == 0 || --d->second.count > 0)
            return;
        restore = d->second.restorePages;
        checkpoint = restore > 0 && d->second.logPages >= restore;
        g_deferrals.erase(d);
    }
    // Also takes the hook away (SQLite's checkpoint is a hook of its own).
    sqlite3_wal_autocheckpoint(c.handle(), restore);
    if (checkpoint && !c.inTransaction()) {
        int log = 0;
        int done = 0;
        sqlite3_wal_checkpoint_v2(c.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &done);
    }
}

bool walCheckpointsDeferred(SqliteConnection &c)
{
    if (autoCheckpointPages(c) > 0)
        return false;
    std::lock_guard lock(g_mutex);
    const auto d = g_deferrals.find(c.handle());
    return d != g_deferrals.end() && d->second.count > 0;
}

} // namespace kp::db
