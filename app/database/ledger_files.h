#pragma once

// File steps shared by the ledger's moves: a rename that replaces its target in one step and a
// delete that tolerates a missing file. Both throw std::runtime_error naming the path.

#include <QString>

namespace kp::db {

class LedgerFiles
{
public:
    /// Renames from over to, replacing an existing target atomically.
    static void rename(const QString &from, const QString &to);
    /// Copies from over to, replacing an existing target.
    static void copy(const QString &from, const QString &to);
    /// Deletes the file when it exists.
    static void removeIfExists(const QString &path);
    /// True when the file exists and holds at least one byte.
    static bool hasData(const QString &path);
};

} // namespace kp::db
