#pragma once

// Damage a ledger can outlive. SQLCipher checks every page it reads, so a damaged page is
// never read as other data: it fails the read. Damage inside an index (or on a free page)
// loses nothing, because every row is still in its table: such a ledger is rebuilt from the
// rows of its tables into a new file, and the damaged files are kept aside as they were found.
// Damage inside a table cannot be mended here; the rebuild refuses it and touches nothing.

#include "database/sqlite_connection.h"

#include <QString>

#include <atomic>

namespace kp::db {

class LedgerRepair
{
public:
    /// Reads every page of every table and index of the ledger, one tree at a time: the rows
    /// of each table with every column (overflow pages included), and each index whole.
    /// Throws the first read error as a DbError of SQLITE_CORRUPT naming the damaged tree;
    /// a statement interrupted (sqlite3_interrupt) throws SQLITE_INTERRUPT.
    static void walkEveryTree(SqliteConnection &reader);

    struct Outcome
    {
        bool rebuilt = false;
        /// The damaged ledger as found, kept beside the new one (its log beside it with
        /// "-wal" added); empty unless rebuilt.
        QString keptAs;
        /// Why it could not be rebuilt; empty when rebuilt.
        QString error;
    };

    /// Rebuilds the ledger (closed: no connection of the program may hold it) from the rows
    /// of its tables under the same key: the tables, their rows and row ids, then the
    /// indexes, triggers and views as the schema names them, the schema version and the
    /// statistics. The new file must pass SQLite's whole integrity check before it takes the
    /// ledger's place; the damaged ledger and its log are then kept as found under
    /// LedgerFiles::keptName(file, "hasarli"). A table that cannot be read whole, a full disk
    /// or a stop request leave the ledger's files as they were and answer why.
    static Outcome rebuildFromTables(
        const QString &file, const QString &key, const std::atomic<bool> *stop = nullptr);

    /// The notice of a rebuilt ledger, "{0}" the path of the files kept as found.
    static const QString rebuiltNotice;
};

} // namespace kp::db
