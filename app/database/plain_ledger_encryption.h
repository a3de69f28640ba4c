#pragma once

// The one-time move of a plain SQLite ledger into an SQLCipher one under the stored key, in
// place, without ever leaving the user without a readable ledger: the encrypted copy is built
// beside the plain file (P + ".sifreli.tmp"), checked table by table, and only then swapped in;
// the plain file waits as P + ".duz.yedek" until the swap is done. The plain data is thus
// always in P or in the plain backup, and the backup is deleted only once P holds an
// encrypted ledger. Runs synchronously on short-lived connections of its own, before the
// ledger is opened (on the database thread).

#include <QList>
#include <QString>

#include <utility>

namespace kp::db {

class SqliteConnection;

class PlainLedgerEncryption
{
public:
    using RowCounts = QList<std::pair<QString, qint64>>;

    static QString encryptedTempPath(const QString &ledger); // P + ".sifreli.tmp"
    static QString plainBackupPath(const QString &ledger); // P + ".duz.yedek"

    /// Finishes or undoes an interrupted earlier move, then moves a plain ledger into an
    /// encrypted one under the key (64 hex digits). A failed move is logged and leaves the
    /// plain ledger as it was; only a failure of the clean-up after a failure is thrown.
    /// Afterwards the ledger is encrypted under this key, still plain, or absent.
    static void encryptPlainDatabase(const QString &ledger, const QString &key);

    /// The file exists, is not empty and starts with the 16-byte header "SQLite format 3\0".
    static bool isPlainDatabase(const QString &path);

    /// Exports the plain ledger into the encrypted copy (keeping its user_version); returns
    /// the plain row counts. Throws DbError or std::runtime_error.
    static RowCounts exportToEncryptedCopy(const QString &ledger, const QString &key);
    /// Whether the copy opens under the key, passes the integrity check and has the same
    /// tables with the same row counts. Logs why it says no; never throws.
    static bool verifyEncryptedCopy(
        const QString &ledger, const QString &key, const RowCounts &plainCounts);
    /// Row counts of every table not named "sqlite_…", in name order.
    static RowCounts countRowsPerTable(SqliteConnection &connection);
    /// Puts the plain backup back in P's place when P is missing or empty (0 bytes counts as
    /// missing: it holds no ledger, and the backup may be the only copy of the data).
    static void restorePlainBackupIfMissing(const QString &ledger);
};

} // namespace kp::db
