#pragma once

// Brings an opened ledger to the current schema version. Every opening runs it once, right
// after the connection is keyed and configured and before any other statement: a new file is
// created, an older one upgraded step by step (or, below version 9, rebuilt after counting
// what the rebuild drops), and gaps that earlier releases could leave are repaired.
//
// All schema changes of one opening and the final user_version write form ONE transaction.
// A step that fails rolls the whole opening back, so the file stays exactly as it was and the
// next opening runs the same path again instead of finding a half-upgraded ledger stamped
// with an old version (which could never be upgraded again: its columns would already exist).

#include "core/clock.h"
#include "database/app_database.h"
#include "database/sqlite_connection.h"
#include "database/table_info.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kp::db {

/// What one run of the migrator found and did.
struct MigrationReport
{
    /// user_version before the run (0 for a new file).
    int versionFound = 0;
    /// user_version after the run (always the current schema version).
    int versionNow = 0;
    /// Which path ran: "create", "upgrade", "rebuild" or "none" (already current).
    QString path;
};

class SchemaMigrator
{
public:
    /// The version every opened ledger ends at.
    static constexpr int currentVersion = 25;
    /// Files below this version are rebuilt instead of upgraded.
    static constexpr int oldestUpgradableVersion = 9;

    explicit SchemaMigrator(SqliteConnection &connection, Clock &clock = Clock::system());

    /// Runs create, upgrade or rebuild as the stored version asks, then the self-heal, and
    /// stores the current version, all in one transaction (the database object's migration
    /// frame); foreign keys are switched off around it and on again afterwards (SQLite ignores
    /// that switch inside a transaction). Throws DbError when a step fails; the file is then
    /// unchanged. Log lines of the run are written only once it has committed.
    MigrationReport migrate();

    /// The catalogue's descriptor of a table of the schema; throws std::invalid_argument for
    /// any other name, so no statement is ever built around a name that is not the schema's.
    static const TableInfo &schemaTable(const QString &name);

    // The operations the paths are made of; public for the tools and tests that build old
    // ledgers. Each runs on the connection given at construction.

    /// Whether the file has a table of that name.
    bool tableExists(const QString &table) const;
    /// Whether the table has a column of exactly that name (case-sensitive).
    bool columnExists(const QString &table, const QString &column) const;
    /// ALTER TABLE … ADD COLUMN with the catalogue's definition; fails when the column exists.
    void addColumn(const QString &table, const QString &column);
    /// addColumn only when the column is absent.
    void addColumnIfMissing(const QString &table, const QString &column);
    /// The catalogue's CREATE TABLE IF NOT EXISTS statement, without the table's indexes.
    void createTable(const QString &table);
    /// Every table and index of the schema in list order (an existing index is kept).
    void createAllEntities();
    /// The catalogue's indexes of one table that the file lacks.
    void createTableIndexes(const QString &table);
    /// The partial unique index that keeps live sale numbers unique per business.
    void createActiveSaleNumberIndex();
    /// Renames every live duplicate sale number but the oldest one of its business.
    void renameDuplicateSaleNumbers();
    /// Counts and logs the rows waiting for upload that a rebuild from `from` will drop.
    void countUnsyncedBeforeWipe(int from, int to);

    /// A new file: every entity, then the active sale number index.
    void createSchema();
    /// The steps whose bound is above `from`, or the rebuild when `from` is below 9.
    void upgradeSchema(int from, int to);
    /// The repairs of every opening (foreign keys are switched on after the transaction).
    void selfHeal();
    /// The indexes that keep the busy lists (open credits by customer, payments by customer,
    /// the customer list's first page in each order, the debtors, the ledger by date) and the
    /// pending-upload counts from reading whole tables. They change
    /// no row and no version: a file that lacks them (new, upgraded or written by an earlier
    /// release) gets them at its next opening, and an earlier release reads the file as before.
    void createQueryIndexes();
    /// The names and CREATE statements of those indexes.
    static const QList<std::pair<QString, QString>> &queryIndexes();

    /// The create, upgrade and self-heal callbacks over this migrator, for the migration frame.
    MigrationPlan plan();

private:
    void rebuild(int from, int to);
    void recomputeOpeningBalances();
    void dropTablesIgnoringFailures(const QStringList &tables, bool logFailures);
    /// A log line to write once the transaction has committed; a rolled-back opening
    /// reports nothing it did not do.
    void logAfterCommit(std::function<void()> line);

    SqliteConnection &m_c;
    Clock &m_clock;
    QString m_path;
    QList<std::function<void()>> m_pendingLogs;
};

/// Brings the opened connection's schema to the current version (see SchemaMigrator). The
/// open gate calls this once per opening, before the probe query.
MigrationReport migrateToCurrent(SqliteConnection &connection, Clock &clock = Clock::system());

} // namespace kp::db
