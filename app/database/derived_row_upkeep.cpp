#include "database/derived_row_upkeep.h"

#include "database/app_database.h"
#include "database/customer_search_keys.h"
#include "database/migrations/customer_totals.h"
#include "database/migrations/overdue_figures.h"
#include "database/migrations/schema_migrator.h"

namespace kp::db {

namespace {

/// The triggers of the customers' derived rows, each rebuilt from the rows when missing.
constexpr const char *kUpkeepTriggers[]
    = { "customer_search_keys_insert", "customer_search_keys_update", "customer_search_keys_delete",
          "customer_totals_insert", "customer_totals_update", "customer_totals_delete" };

/// The tables a first download fills by the hundred thousand rows.
constexpr const char *kHistoryTables[] = { "customers", "sales", "sale_items", "credits",
    "payments", "stock_movements", "orders", "order_items" };

bool isHistoryTable(const QString &table)
{
    for (const char *name : kHistoryTables)
        if (table == QLatin1String(name))
            return true;
    return false;
}

/// The indexes a pause dropped, each with its statement; the table stands only while paused.
constexpr const char *kPausedIndexesTable = "paused_indexes";

bool pausedIndexesKept(SqliteConnection &c)
{
    return c
        .scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"),
            { QString::fromLatin1(kPausedIndexesTable) })
        .isValid();
}

bool indexExists(SqliteConnection &c, const QString &name)
{
    return c
        .scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?"),
            { name })
        .isValid();
}

} // namespace

const QList<std::pair<QString, QString>> &pausedIndexes()
{
    // A unique index stays: it is a rule the rows must keep while they come, not a help to
    // reads. The tables' own keys are no index of this list.
    static const QList<std::pair<QString, QString>> indexes = [] {
        QList<std::pair<QString, QString>> out;
        const auto unique = [](const QString &sql) {
            return sql.contains(QLatin1String("UNIQUE"), Qt::CaseInsensitive);
        };
        for (const SchemaEntity &entity : AppDatabase::allSchemaEntities())
            if (entity.kind == SchemaEntity::Kind::Index && isHistoryTable(entity.table->name())
                && !unique(entity.sql))
                out.append({ entity.name, entity.sql });
        for (const auto &[name, sql] : SchemaMigrator::queryIndexes()) {
            if (unique(sql))
                continue;
            for (const char *table : kHistoryTables)
                if (sql.contains(QStringLiteral(" ON %1 ").arg(QLatin1String(table)))
                    || sql.contains(QStringLiteral(" ON \"%1\" ").arg(QLatin1String(table)))) {
                    out.append({ name, sql });
                    break;
                }
        }
        return out;
    }();
    return indexes;
}

void pauseCustomerKeyUpkeep(SqliteConnection &c)
{
    for (const char *trigger : kUpkeepTriggers)
        c.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1String(trigger)));
}

void pauseDerivedRowUpkeep(SqliteConnection &c)
{
    pauseCustomerKeyUpkeep(c);
    // Every row written into an index in the rows' order costs a page of each index, most of
    // them out of the page cache once the tables are large; an index made after, in one
    // sorted pass, costs a fraction of that. Each index dropped is kept by its own statement
    // as the file holds it, so the rebuild makes exactly what was there.
    c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (name TEXT PRIMARY KEY, sql TEXT NOT "
                          "NULL)")
               .arg(QLatin1String(kPausedIndexesTable)));
    for (const auto &[name, sql] : pausedIndexes()) {
        const QVariant stored = c.scalar(
            QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?"),
            { name });
        if (!stored.isValid())
            continue;
        c.execute(QStringLiteral("INSERT OR REPLACE INTO %1 (name, sql) VALUES (?, ?)")
                      .arg(QLatin1String(kPausedIndexesTable)),
            { name, stored });
        c.exec(QStringLiteral("DROP INDEX ") + quoteIdentifier(name));
    }
    // The overdue figures are built again afterwards, once each customer, in the background
    // (the first reading that finds them unbuilt starts it), rather than kept row by row; their
    // triggers go too, so no insert of a history table fires one.
    pauseOverdueFigures(c);
}

bool derivedRowUpkeepPaused(SqliteConnection &c)
{
    for (const char *trigger : kUpkeepTriggers)
        if (!c.scalar(
                  QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = ?"),
                  { QString::fromLatin1(trigger) })
                 .isValid())
            return true;
    return pausedIndexesKept(c);
}

void restorePausedIndexes(SqliteConnection &c)
{
    if (!pausedIndexesKept(c))
        return;
    for (const Row &row :
        c.query(QStringLiteral("SELECT name, sql FROM %1").arg(QLatin1String(kPausedIndexesTable))))
        if (!indexExists(c, row.at(0).toString()))
            c.exec(row.at(1).toString());
    c.exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(kPausedIndexesTable)));
}

void rebuildDerivedRows(SqliteConnection &c)
{
    if (!derivedRowUpkeepPaused(c))
        return;
    // The indexes first: the keys' and totals' builds read the customers through them.
    restorePausedIndexes(c);
    ensureCustomerSearchKeys(c);
    ensureCustomerTotals(c);
    ensureOverdueFigures(c);
}

} // namespace kp::db
