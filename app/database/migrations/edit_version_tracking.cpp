#include "database/migrations/edit_version_tracking.h"

#include "database/app_database.h"
#include "database/table_info.h"

namespace kp::db {

namespace {

bool tracksEdits(const TableInfo &table)
{
    return table.column("id") && table.column("updated_at") && table.column("needs_sync");
}

bool tableExists(SqliteConnection &c, const QString &table)
{
    return c
        .scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"),
            { table })
        .isValid();
}

/// The trigger of one table. Only catalogue names reach the text; the table name is also the
/// text literal the side table is keyed by.
QString triggerSql(const QString &table)
{
    const QString name = quoteIdentifier(table);
    const QString literal = QLatin1Char('\'') + table + QLatin1Char('\'');
    const QString trigger = quoteIdentifier(QStringLiteral("kp_edit_version_") + table);
    // A synced row (OLD.needs_sync 0) edited with a stamp before the version it was made from
    // (a clock behind): stamped one second after that version. A waiting row given an earlier
    // stamp: it keeps the stamp it had. A row only marked for upload again (its stamp
    // untouched) keeps its stamp. The base of a waiting row stays the base of its first edit.
    return QStringLiteral(
        "CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE ON %2 FOR EACH ROW "
        "WHEN NEW.needs_sync = 1 AND (OLD.needs_sync IS NOT 1 "
        "OR NEW.updated_at IS NOT OLD.updated_at) "
        "BEGIN "
        "UPDATE %2 SET updated_at = CASE WHEN OLD.needs_sync IS NOT 1 "
        "THEN OLD.updated_at + 1 ELSE OLD.updated_at END "
        "WHERE id = NEW.id AND OLD.updated_at IS NOT NULL AND (NEW.updated_at IS NULL "
        "OR NEW.updated_at < OLD.updated_at); "
        "INSERT OR REPLACE INTO sync_edit_versions (table_name, record_id, base_version, "
        "edited_version) SELECT %3, NEW.id, CASE WHEN OLD.needs_sync IS NOT 1 "
        "THEN OLD.updated_at ELSE (SELECT base_version FROM sync_edit_versions "
        "WHERE table_name = %3 AND record_id = NEW.id) END, updated_at FROM %2 "
        "WHERE id = NEW.id; "
        "END")
        .arg(trigger, name, literal);
}

} // namespace

void installEditVersionTracking(SqliteConnection &c)
{
    c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS sync_edit_versions ("
                          "table_name TEXT NOT NULL, record_id TEXT NOT NULL, "
                          "base_version INTEGER, edited_version INTEGER, "
                          "PRIMARY KEY (table_name, record_id))"));
    for (const TableInfo *table : AppDatabase::allTables()) {
        if (tracksEdits(*table) && tableExists(c, table->name()))
            c.exec(triggerSql(table->name()));
    }
}

} // namespace kp::db
