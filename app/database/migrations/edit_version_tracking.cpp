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

/// Columns whose change is no person's edit: the row's keys, bookkeeping and stamps, and the
/// figures every copy computes from other rows.
bool isEditedColumn(const ColumnDef &column)
{
    static const QStringList skipped { QStringLiteral("id"), QStringLiteral("user_id"),
        QStringLiteral("business_id"), QStringLiteral("version"),
        QStringLiteral("server_updated_at"), QStringLiteral("last_synced_at"),
        QStringLiteral("needs_sync"), QStringLiteral("created_at"), QStringLiteral("updated_at"),
        QStringLiteral("balance"), QStringLiteral("stock_quantity") };
    return !skipped.contains(QLatin1String(column.name));
}

/// "(CASE WHEN OLD.a IS NOT NEW.a THEN 'a,' ELSE '' END || …)": the edited columns one write
/// changed, as a list that ends in a comma ('' when none). Only catalogue names reach it.
QString changedColumnsSql(const TableInfo &table)
{
    QStringList parts;
    for (const ColumnDef &column : table.columns()) {
        if (!isEditedColumn(column))
            continue;
        const QString name = quoteIdentifier(QLatin1String(column.name));
        parts << QStringLiteral("CASE WHEN OLD.%1 IS NOT NEW.%1 THEN '%2,' ELSE '' END")
                     .arg(name, QLatin1String(column.name));
    }
    if (parts.isEmpty())
        return QStringLiteral("''");
    return QLatin1Char('(') + parts.join(QStringLiteral(" || ")) + QLatin1Char(')');
}

/// The trigger of one table. Only catalogue names reach the text; the table name is also the
/// text literal the side table is keyed by.
QString triggerSql(const TableInfo &table)
{
    const QString name = quoteIdentifier(table.name());
    const QString literal = QLatin1Char('\'') + table.name() + QLatin1Char('\'');
    const QString trigger
        = quoteIdentifier(QLatin1String(kEditVersionTriggerPrefix) + table.name());
    const QString changed = changedColumnsSql(table);
    const QString kept = QStringLiteral("(SELECT %2 FROM sync_edit_versions WHERE table_name = %1 "
                                        "AND record_id = NEW.id)")
                             .arg(literal);
    // A synced row (OLD.needs_sync 0) edited with a stamp before the version it was made from
    // (a clock behind): stamped one second after that version. A waiting row given an earlier
    // stamp: it keeps the stamp it had. A row only marked for upload again (its stamp and its
    // columns untouched) keeps its stamp. The bases of a waiting row stay those of its first
    // edit; its edited columns gather every edit's until it is synced.
    return QStringLiteral(
        "CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE ON %2 FOR EACH ROW "
        "WHEN NEW.needs_sync = 1 AND (OLD.needs_sync IS NOT 1 "
        "OR NEW.updated_at IS NOT OLD.updated_at OR %4 <> '') "
        "BEGIN "
        "UPDATE %2 SET updated_at = CASE WHEN OLD.needs_sync IS NOT 1 "
        "THEN OLD.updated_at + 1 ELSE OLD.updated_at END "
        "WHERE id = NEW.id AND OLD.updated_at IS NOT NULL AND (NEW.updated_at IS NULL "
        "OR NEW.updated_at < OLD.updated_at); "
        "INSERT OR REPLACE INTO sync_edit_versions (table_name, record_id, base_version, "
        "edited_version, base_server_version, edited_columns) SELECT %3, NEW.id, "
        "CASE WHEN OLD.needs_sync IS NOT 1 THEN OLD.updated_at ELSE %5 END, updated_at, "
        "CASE WHEN OLD.needs_sync IS NOT 1 THEN %8 ELSE %6 END, "
        // A new edit on this computer's own taken edit keeps that edit's columns: a version
        // that had not seen the taken edit loses both.
        "CASE WHEN OLD.needs_sync IS NOT 1 AND %9 IS NULL THEN '' ELSE COALESCE(%7, '') END "
        "|| %4 "
        "FROM %2 WHERE id = NEW.id; "
        "END")
        .arg(trigger, name, literal, changed, kept.arg(QStringLiteral("base_version")),
            kept.arg(QStringLiteral("base_server_version")),
            kept.arg(QStringLiteral("edited_columns")),
            table.column("server_updated_at") ? QStringLiteral("OLD.server_updated_at")
                                              : QStringLiteral("NULL"),
            kept.arg(QStringLiteral("edited_server_version")));
}

bool hasColumn(SqliteConnection &c, const QString &table, const QString &column)
{
    for (const Row &row :
        c.query(QStringLiteral("PRAGMA table_info(") + quoteIdentifier(table) + QLatin1Char(')')))
        if (row.value(QStringLiteral("name")).toString() == column)
            return true;
    return false;
}

} // namespace

void installEditVersionTracking(SqliteConnection &c)
{
    c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS sync_edit_versions ("
                          "table_name TEXT NOT NULL, record_id TEXT NOT NULL, "
                          "base_version INTEGER, edited_version INTEGER, "
                          "base_server_version INTEGER, edited_server_version INTEGER, "
                          "edited_columns TEXT, PRIMARY KEY (table_name, record_id))"));
    // Ledgers from before the server named versions: the columns join, and the first trigger
    // (which kept no server version) makes way for the one below.
    for (const char *column :
        { "base_server_version", "edited_server_version", "edited_columns" }) {
        if (!hasColumn(c, QStringLiteral("sync_edit_versions"), QLatin1String(column)))
            c.exec(QStringLiteral("ALTER TABLE sync_edit_versions ADD COLUMN ")
                + QLatin1String(column)
                + (qstrcmp(column, "edited_columns") == 0 ? QStringLiteral(" TEXT")
                                                          : QStringLiteral(" INTEGER")));
    }
    c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS sync_device (id TEXT NOT NULL)"));
    // Read first: an opening that finds everything in place must write nothing (an insert that
    // adds no row still makes the opening's transaction a write, which waits for the check
    // beside the opening).
    if (!c.scalar(QStringLiteral("SELECT 1 FROM sync_device LIMIT 1")).isValid())
        c.exec(QStringLiteral("INSERT INTO sync_device (id) VALUES (lower(hex(randomblob(16))))"));
    c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS sync_download_progress ("
                          "business_id TEXT NOT NULL, table_name TEXT NOT NULL, "
                          "stamp INTEGER, last_id TEXT, PRIMARY KEY (business_id, table_name))"));
    for (const TableInfo *table : AppDatabase::allTables()) {
        if (!tracksEdits(*table) || !tableExists(c, table->name()))
            continue;
        // The triggers of earlier releases, by their names.
        for (const char *earlier : { "kp_edit_version_", "kp_edit_versions_" }) {
            const QString old = QLatin1String(earlier) + table->name();
            if (c.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND "
                                        "name = ?"),
                     { old })
                    .isValid())
                c.exec(QStringLiteral("DROP TRIGGER ") + quoteIdentifier(old));
        }
        c.exec(triggerSql(*table));
    }
    // The sales a customer's deletion made here was made knowing of, taken when it is made: a
    // sale that arrives while the deletion still waits for upload was not seen by the person
    // who deleted. A row with sale_id '' marks that the list was taken (it may hold no sale).
    // A deletion that comes from the server (not waiting) takes nothing; a customer live again
    // has none.
    c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS sync_deletion_seen_sales ("
                          "customer_id TEXT NOT NULL, sale_id TEXT NOT NULL, "
                          "PRIMARY KEY (customer_id, sale_id))"));
    // The same for a product's deletion: the sale lines, order lines and own stock movements
    // (a sale's movements follow its line and are never asked about) this computer held.
    c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS sync_deletion_seen_records ("
                          "product_id TEXT NOT NULL, record_id TEXT NOT NULL, "
                          "PRIMARY KEY (product_id, record_id))"));
    if (tableExists(c, QStringLiteral("products")) && tableExists(c, QStringLiteral("sale_items"))
        && tableExists(c, QStringLiteral("order_items"))
        && tableExists(c, QStringLiteral("stock_movements"))) {
        c.exec(QStringLiteral(
            "CREATE TRIGGER IF NOT EXISTS kp_deletion_seen_records_1 AFTER UPDATE OF deleted_at "
            "ON products FOR EACH ROW WHEN OLD.deleted_at IS NULL AND NEW.deleted_at IS NOT "
            "NULL AND NEW.needs_sync = 1 "
            "BEGIN "
            "DELETE FROM sync_deletion_seen_records WHERE product_id = NEW.id; "
            "INSERT INTO sync_deletion_seen_records (product_id, record_id) VALUES (NEW.id, ''); "
            "INSERT OR IGNORE INTO sync_deletion_seen_records (product_id, record_id) "
            "SELECT NEW.id, id FROM sale_items WHERE product_id = NEW.id UNION ALL "
            "SELECT NEW.id, id FROM order_items WHERE product_id = NEW.id UNION ALL "
            "SELECT NEW.id, id FROM stock_movements WHERE product_id = NEW.id AND "
            "COALESCE(reference_type, '') NOT IN ('sale', 'sale_cancel'); "
            "END"));
        c.exec(QStringLiteral(
            "CREATE TRIGGER IF NOT EXISTS kp_deletion_seen_records_live_1 AFTER UPDATE OF "
            "deleted_at ON products FOR EACH ROW WHEN NEW.deleted_at IS NULL AND OLD.deleted_at "
            "IS NOT NULL "
            "BEGIN DELETE FROM sync_deletion_seen_records WHERE product_id = NEW.id; END"));
    }
    if (!tableExists(c, QStringLiteral("customers")) || !tableExists(c, QStringLiteral("sales")))
        return;
    c.exec(QStringLiteral(
        "CREATE TRIGGER IF NOT EXISTS kp_deletion_seen_sales_1 AFTER UPDATE OF deleted_at ON "
        "customers FOR EACH ROW WHEN OLD.deleted_at IS NULL AND NEW.deleted_at IS NOT NULL "
        "AND NEW.needs_sync = 1 "
        "BEGIN "
        "DELETE FROM sync_deletion_seen_sales WHERE customer_id = NEW.id; "
        "INSERT INTO sync_deletion_seen_sales (customer_id, sale_id) VALUES (NEW.id, ''); "
        "INSERT OR IGNORE INTO sync_deletion_seen_sales (customer_id, sale_id) "
        "SELECT NEW.id, id FROM sales WHERE customer_id = NEW.id; "
        "END"));
    c.exec(QStringLiteral(
        "CREATE TRIGGER IF NOT EXISTS kp_deletion_seen_sales_live_1 AFTER UPDATE OF deleted_at "
        "ON customers FOR EACH ROW WHEN NEW.deleted_at IS NULL AND OLD.deleted_at IS NOT NULL "
        "BEGIN DELETE FROM sync_deletion_seen_sales WHERE customer_id = NEW.id; END"));
}

} // namespace kp::db
