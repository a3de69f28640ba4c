#pragma once

// A value that tells whether any row of a ledger changed between two readings, so a result
// derived from many rows can be kept and given again while the ledger stays as it was.
//
//   const db::ChangeStamp now = db::changeStamp(c);
//   if (cached && cached->stamp == now) return cached->value;

#include "database/sqlite_connection.h"

#include <functional>

namespace kp::db {

/// The stamp differs after a row of the database changed: a row written through this
/// connection (triggers included, even one rolled back later) or a commit of another connection
/// to the file. Two connections never share a stamp, even one opened where another was closed.
struct ChangeStamp
{
    quint64 connection = 0;
    qint64 written = 0;
    qint64 otherCommits = 0;
    friend bool operator==(const ChangeStamp &, const ChangeStamp &) = default;
};

ChangeStamp changeStamp(SqliteConnection &c);

/// Runs fn, a write through the connection of rows derived on this device that no stamped
/// result reads (the overdue reading kept on disk): the rows it changes leave the connection's
/// stamp as it was. Other connections still see a commit.
void writeUnstamped(SqliteConnection &c, const std::function<void()> &fn);

} // namespace kp::db
