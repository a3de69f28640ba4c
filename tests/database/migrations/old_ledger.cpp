/*
 * Makes test ledgers by working backwards: the current schema is created, then the tables, indexes
 * and columns that later versions brought are taken out step by step, and the version number is
 * stamped last. Two lists of steps say what each version added; a column goes by rebuilding its
 * table from edited SQL. Version 5 is instead written out by hand. Two readers, one for content
 * and one for raw bytes, let a test prove that a ledger did not change.
 */
#include "old_ledger.h"

#include "database/migrations/schema_migrator.h"
#include "database/table_info.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

using namespace kp::db;

namespace kp::test {

namespace {

// What each version step added, newest first: a file of version N lacks everything of the
// steps whose version is above N.
struct AddedColumns
{
    int version;
    const char *table;
    QStringList columns;
};

const QVector<AddedColumns> &columnsAddedByVersion()
{
    // For version 18 the steps 23, 22, 20 and 19 are undone, while the share_token columns of step
    // 18 stay. A new upgrade step that adds a column needs an entry here, or older ledgers would
    // already have it.
    static const QVector<AddedColumns> steps = {
        { 23, "supplier_payments", { QStringLiteral("entry_type") } },
        { 22, "business_members",
            { QStringLiteral("urun_yetkisi"), QStringLiteral("rapor_yetkisi") } },
        { 20, "customers", { QStringLiteral("assigned_user_id") } },
        { 19, "customers",
            { QStringLiteral("visit_days"), QStringLiteral("route_order"),
                QStringLiteral("latitude"), QStringLiteral("longitude") } },
        { 18, "customers",
            { QStringLiteral("share_token"), QStringLiteral("share_token_created_at") } },
        { 14, "businesses", { QStringLiteral("business_mode") } },
        { 11, "customers", { QStringLiteral("opening_balance") } },
    };
    return steps;
}

struct AddedTables
{
    int version;
    QStringList tables;
};

const QVector<AddedTables> &tablesAddedByVersion()
{
    // Whole tables are dropped with their indexes, so an upgrade from version 14 has to bring
    // orders back by itself.
    static const QVector<AddedTables> steps = {
        { 24, { QStringLiteral("expenses") } },
        { 19, { QStringLiteral("route_visits") } },
        { 17, { QStringLiteral("van_movements"), QStringLiteral("van_days") } },
        { 16, { QStringLiteral("reminders") } },
        { 15, { QStringLiteral("order_items"), QStringLiteral("orders") } },
    };
    return steps;
}

QStringList indexStatementsOf(SqliteConnection &c, const QString &table)
{
    QStringList statements;
    // Indexes that SQLite makes itself for UNIQUE and PRIMARY KEY have no SQL and are left out;
    // they return with CREATE TABLE.
    for (const Row &r :
        c.query(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' "
                               "AND tbl_name = ? AND sql IS NOT NULL ORDER BY rowid"),
            { table }))
        statements << r.at(0).toString();
    return statements;
}

} // namespace

void removeColumn(SqliteConnection &c, const QString &table, const QString &column)
{
    const ColumnDef *def = SchemaMigrator::schemaTable(table).column(column);
    // An ASSERT leaves only this function, not the calling test, which runs on after the recorded
    // failure.
    ASSERT_NE(def, nullptr) << column.toStdString();
    QString sql = c.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND "
                                          "name = ?"),
                       { table })
                      .toString();
    // The column is found by its text with the comma before it, so the definition must be spelled
    // as in the stored statement, and the first column of a table cannot be removed this way.
    const QString definition = QStringLiteral(", ") + columnDefinition(*def);
    ASSERT_TRUE(sql.contains(definition)) << sql.toStdString();
    sql.remove(definition);
    // Read before the drop, because dropping a table deletes its indexes, and its rows, too.
    const QStringList indexes = indexStatementsOf(c, table);
    c.exec(QStringLiteral("DROP TABLE ") + quoteIdentifier(table));
    c.exec(sql);
    for (const QString &index : indexes)
        c.exec(index);
}

void makeLedgerAtVersion(SqliteConnection &c, int version)
{
    SchemaMigrator(c).createSchema();
    for (const AddedTables &step : tablesAddedByVersion()) {
        if (version < step.version) {
            for (const QString &t : step.tables)
                c.exec(QStringLiteral("DROP TABLE ") + quoteIdentifier(t));
        }
    }
    // No IF EXISTS here: SQLite reports an error if the current schema no longer has this index.
    if (version < 21)
        c.exec(QStringLiteral("DROP INDEX ux_sales_business_number_aktif"));
    if (version < 25) {
        c.exec(QStringLiteral("DROP INDEX idx_action_queue_due"));
        c.exec(QStringLiteral("DROP INDEX idx_action_queue_next_try"));
    }
    for (const AddedColumns &step : columnsAddedByVersion()) {
        if (version < step.version) {
            for (const QString &column : step.columns)
                removeColumn(c, QString::fromLatin1(step.table), column);
        }
    }
    // Leftovers that an upgrade from below 13 has to remove.
    if (version < 13) {
        c.exec(QStringLiteral("CREATE TABLE voice_drafts (id TEXT PRIMARY KEY, transcript TEXT)"));
        c.exec(QStringLiteral("CREATE TABLE profiles (id TEXT PRIMARY KEY, full_name TEXT)"));
    }
    c.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

void makeVersion5Ledger(SqliteConnection &c)
{
    // The tests insert into some of these tables by position, so the column order counts.
    c.exec(QStringLiteral(R"(
        CREATE TABLE businesses (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, name TEXT NOT NULL,
            needs_sync INTEGER NOT NULL DEFAULT 0);
        CREATE TABLE customers (id TEXT PRIMARY KEY, business_id TEXT NOT NULL, name TEXT NOT NULL,
            balance REAL NOT NULL DEFAULT 0, needs_sync INTEGER NOT NULL DEFAULT 0);
        CREATE TABLE products (id TEXT PRIMARY KEY, business_id TEXT NOT NULL, name TEXT NOT NULL,
            stock_quantity INTEGER NOT NULL DEFAULT 0, needs_sync INTEGER NOT NULL DEFAULT 0);
        CREATE TABLE sales (id TEXT PRIMARY KEY, business_id TEXT NOT NULL, customer_id TEXT,
            sale_number TEXT NOT NULL, total_amount REAL NOT NULL,
            needs_sync INTEGER NOT NULL DEFAULT 0);
        CREATE TABLE voice_drafts (id TEXT PRIMARY KEY, transcript TEXT);
        CREATE TABLE profiles (id TEXT PRIMARY KEY, full_name TEXT);
        PRAGMA user_version = 5;
    )"));
}

QString contentDump(SqliteConnection &c)
{
    QStringList out;
    out << QStringLiteral("user_version=")
            + c.scalar(QStringLiteral("PRAGMA user_version")).toString();
    QStringList tables;
    for (const Row &r : c.query(QStringLiteral("SELECT type, name, sql FROM sqlite_master "
                                               "ORDER BY type, name"))) {
        out << r.at(0).toString() + QLatin1Char(' ') + r.at(1).toString() + QStringLiteral(": ")
                + r.at(2).toString();
        if (r.at(0).toString() == QLatin1String("table"))
            tables << r.at(1).toString();
    }
    for (const QString &t : tables) {
        // The fixed order by type, name and rowid gives equal ledgers equal text. Each table needs
        // a rowid for this.
        for (const Row &r :
            c.query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(quoteIdentifier(t)))) {
            QStringList values;
            // NULL is spelled out, so it differs from an empty string.
            for (const QVariant &v : r.values())
                values << (v.isNull() ? QStringLiteral("NULL") : v.toString());
            out << t + QStringLiteral(" | ") + values.join(QStringLiteral(" | "));
        }
    }
    return out.join(QLatin1Char('\n'));
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // EXPECT records a failed open and goes on, so the caller then gets an empty array.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

} // namespace kp::test
