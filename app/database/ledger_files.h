#pragma once

// File steps shared by the ledger's moves and its opening: a rename that replaces its target in
// one step, a delete that tolerates a missing file, and the owner-only folder and files a shop's
// ledger lives in (it names customers and their debts; other accounts on the machine have no
// business reading it). Failures throw std::runtime_error naming the path and the cause.

#include <QString>

namespace kp::db {

class LedgerFiles
{
public:
    /// Renames from over to, replacing an existing target atomically.
    static void rename(const QString &from, const QString &to);
    /// Copies from over to, replacing an existing target.
    static void copy(const QString &from, const QString &to);
    /// Deletes the file when it exists; a missing file is skipped without touching the folder,
    /// so a read-only folder never reports a file that is not there.
    static void removeIfExists(const QString &path);
    /// Creates the folder (with missing parents) readable by the user only, and tightens an
    /// existing one to the user only when the file system allows it. Throws when the folder
    /// is missing and cannot be made.
    static void makePrivateFolder(const QString &path);
    /// Creates an empty file readable by the user only when none exists; throws when it cannot.
    static void createPrivateFile(const QString &path);
    /// Makes an existing file readable by the user only; a missing file, or a file system that
    /// refuses, is left as it is.
    static void restrictToOwner(const QString &path);
    /// True when the file exists and holds at least one byte.
    static bool hasData(const QString &path);
    /// A name beside the ledger for its files kept as found: "<file>.<what>-<date>-<time>",
    /// with a number added when that name (or its log) is taken.
    static QString keptName(const QString &file, const QString &what);
    /// Removes what only a reader of the ledger made: an empty log it created and the log's
    /// index, when they were not there before it (`hadWal`, `hadShm`).
    static void removeSideFilesOfReader(const QString &file, bool hadWal, bool hadShm);
};

} // namespace kp::db
