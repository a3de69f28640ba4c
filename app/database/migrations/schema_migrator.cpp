#include "database/migrations/schema_migrator.h"

#include "database/migrations/customer_totals.h"
#include "database/migrations/edit_version_tracking.h"
#include "database/migrations/overdue_figures.h"
#include "database/migrations/stock_openings.h"

#include "core/log.h"
#include "database/customer_search_keys.h"
#include "database/derived_row_upkeep.h"

#include <algorithm>
#include <stdexcept>

namespace kp::db {

namespace {

// Tables of the releases before version 9, in the order the rebuild drops them (children
// before their parents). voice_drafts and profiles no longer exist in the schema.
const QStringList &tablesDroppedByRebuild()
{
    static const QStringList names = {
        QStringLiteral("route_visits"),
        QStringLiteral("sync_conflicts"),
        QStringLiteral("sync_deletions"),
        QStringLiteral("action_queue"),
        QStringLiteral("voice_drafts"),
        QStringLiteral("daily_incomes"),
        QStringLiteral("supplier_payments"),
        QStringLiteral("ocr_corrections"),
        QStringLiteral("notes"),
        QStringLiteral("payments"),
        QStringLiteral("credits"),
        QStringLiteral("stock_movements"),
        QStringLiteral("sale_items"),
        QStringLiteral("sales"),
        QStringLiteral("invoices"),
        QStringLiteral("products"),
        QStringLiteral("categories"),
        QStringLiteral("suppliers"),
        QStringLiteral("customers"),
        QStringLiteral("business_members"),
        QStringLiteral("businesses"),
        QStringLiteral("profiles"),
    };
    return names;
}

// The tables whose unsynced rows a rebuild reports, in report order.
const QStringList &tablesCountedBeforeWipe()
{
    static const QStringList names = {
        QStringLiteral("businesses"),
        QStringLiteral("categories"),
        QStringLiteral("products"),
        QStringLiteral("customers"),
        QStringLiteral("suppliers"),
        QStringLiteral("sales"),
        QStringLiteral("sale_items"),
        QStringLiteral("credits"),
        QStringLiteral("payments"),
        QStringLiteral("stock_movements"),
        QStringLiteral("invoices"),
        QStringLiteral("notes"),
    };
    return names;
}

int storedVersion(SqliteConnection &c)
{
    return c.scalar(QStringLiteral("PRAGMA user_version")).toInt();
}

bool entityExists(SqliteConnection &c, const QString &type, const QString &name)
{
    return c
        .scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = ? AND name = ?"),
            { type, name })
        .isValid();
}

// Runs one piece inside a savepoint of the open transaction: on failure only that piece is
// undone, and the error is handed to onFailure instead of failing the opening.
template <typename F, typename OnFailure>
void tryInSavepoint(SqliteConnection &c, F &&body, OnFailure &&onFailure)
{
    try {
        inTransaction(c, std::forward<F>(body));
    } catch (const DbError &e) {
        onFailure(e);
    }
}

} // namespace

SchemaMigrator::SchemaMigrator(SqliteConnection &connection, Clock &clock)
    : m_c(connection)
    , m_clock(clock)
{ }

MigrationReport SchemaMigrator::migrate()
{
    MigrationReport report;
    report.versionFound = storedVersion(m_c);
    m_pendingLogs.clear();
    m_path.clear();
    // Foreign keys stay off while tables are dropped and rebuilt (a DROP of a parent would
    // otherwise delete through its children first); the switch only works outside a
    // transaction, so it brackets it, and the ledger is always left with them on.
    m_c.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    try {
        AppDatabase::runMigrationPlan(m_c, plan());
    } catch (...) {
        m_pendingLogs.clear();
        m_c.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        throw;
    }
    m_c.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    report.versionNow = storedVersion(m_c);
    report.path = m_path.isEmpty() ? QStringLiteral("none") : m_path;
    const auto logs = std::exchange(m_pendingLogs, {});
    for (const auto &line : logs)
        line();
    return report;
}

MigrationPlan SchemaMigrator::plan()
{
    MigrationPlan plan;
    plan.createSchema = [this](SqliteConnection &) {
        m_path = QStringLiteral("create");
        createSchema();
    };
    plan.onUpgradeSchema = [this](SqliteConnection &, int from, int to) {
        m_path = from < oldestUpgradableVersion ? QStringLiteral("rebuild")
                                                : QStringLiteral("upgrade");
        upgradeSchema(from, to);
    };
    plan.beforeOpenSelfHeal = [this](SqliteConnection &, std::optional<int>, int) { selfHeal(); };
    return plan;
}

const TableInfo &SchemaMigrator::schemaTable(const QString &name)
{
    for (const TableInfo *table : AppDatabase::allTables()) {
        if (table->name() == name)
            return *table;
    }
    throw std::invalid_argument("not a table of the schema: " + name.toStdString());
}

bool SchemaMigrator::tableExists(const QString &table) const
{
    return entityExists(m_c, QStringLiteral("table"), table);
}

bool SchemaMigrator::columnExists(const QString &table, const QString &column) const
{
    const auto rows
        = m_c.query(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(table)));
    return std::any_of(rows.cbegin(), rows.cend(),
        [&](const Row &r) { return r.value(QStringLiteral("name")).toString() == column; });
}

void SchemaMigrator::addColumn(const QString &table, const QString &column)
{
    const TableInfo &info = schemaTable(table);
    const ColumnDef *definition = info.column(column);
    if (!definition)
        throw std::invalid_argument(
            "not a column of " + table.toStdString() + ": " + column.toStdString());
    m_c.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2;")
                 .arg(quoteIdentifier(info.name()), columnDefinition(*definition)));
}

void SchemaMigrator::addColumnIfMissing(const QString &table, const QString &column)
{
    if (!columnExists(table, column))
        addColumn(table, column);
}

void SchemaMigrator::createTable(const QString &table)
{
    m_c.exec(schemaTable(table).createStatement());
}

void SchemaMigrator::createAllEntities()
{
    // An index that a damaged or half-rebuilt file already has is kept: its CREATE INDEX
    // statement has no IF NOT EXISTS and would fail the opening for good.
    for (const SchemaEntity &entity : AppDatabase::allSchemaEntities()) {
        if (entity.kind == SchemaEntity::Kind::Table)
            createTable(entity.name);
        else if (!entityExists(m_c, QStringLiteral("index"), entity.name))
            m_c.exec(entity.sql);
    }
}

void SchemaMigrator::createTableIndexes(const QString &table)
{
    // Same rule as createAllEntities: an index the file already has is kept.
    for (const SchemaEntity &entity : AppDatabase::allSchemaEntities()) {
        if (entity.kind == SchemaEntity::Kind::Index && entity.table->name() == table
            && !entityExists(m_c, QStringLiteral("index"), entity.name))
            m_c.exec(entity.sql);
    }
}

void SchemaMigrator::createActiveSaleNumberIndex()
{
    AppDatabase::createActiveSaleNumberIndex(m_c);
}

void SchemaMigrator::renameDuplicateSaleNumbers()
{
    // Among the live sales of one business, the oldest row (smallest rowid) keeps a number;
    // each later one gets the number with a hyphen and the start of its id, and is flagged for
    // upload. The time is bound as whole Unix seconds: a text time would make the row
    // unreadable.
    m_c.execute(
        QStringLiteral("UPDATE sales SET sale_number = sale_number || '-' || substr(id, 1, 8), "
                       "needs_sync = 1, updated_at = ? "
                       "WHERE deleted_at IS NULL AND EXISTS (SELECT 1 FROM sales AS older "
                       "WHERE older.deleted_at IS NULL AND older.business_id = sales.business_id "
                       "AND older.sale_number = sales.sale_number AND older.rowid < sales.rowid)"),
        { m_clock.nowSeconds() });
}

void SchemaMigrator::countUnsyncedBeforeWipe(int from, int to)
{
    QStringList parts;
    qint64 total = 0;
    for (const QString &table : tablesCountedBeforeWipe()) {
        try {
            const qint64 count
                = m_c.scalar(QStringLiteral("SELECT COUNT(*) AS cnt FROM %1 WHERE needs_sync = 1")
                                 .arg(quoteIdentifier(table)))
                      .toLongLong();
            if (count >= 1) {
                parts << QStringLiteral("%1: %2").arg(table).arg(count);
                total += count;
            }
        } catch (const DbError &) {
            // An old file may lack the table or its needs_sync column: nothing to lose there.
        }
    }
    if (total <= 0)
        return;
    const QString message
        = QStringLiteral("Yıkıcı göç %1 senkronlanmamış kaydı düşürdü (v%2 → v%3). "
                         "Tablo dağılımı: {%4}")
              .arg(total)
              .arg(from)
              .arg(to)
              .arg(parts.join(QStringLiteral(", ")));
    logAfterCommit([message] { logError(message); });
}

void SchemaMigrator::createSchema()
{
    createAllEntities();
    createActiveSaleNumberIndex();
    installEditVersionTracking(m_c);
}

void SchemaMigrator::upgradeSchema(int from, int to)
{
    if (from < oldestUpgradableVersion) {
        rebuild(from, to);
        return;
    }
    const auto customers = QStringLiteral("customers");
    if (from < 11) {
        addColumn(customers, QStringLiteral("opening_balance"));
        recomputeOpeningBalances();
    }
    // Below 12 nothing runs: stock quantities became real numbers; stored values stay.
    if (from < 13)
        dropTablesIgnoringFailures(
            { QStringLiteral("voice_drafts"), QStringLiteral("profiles") }, false);
    if (from < 14)
        addColumn(QStringLiteral("businesses"), QStringLiteral("business_mode"));
    if (from < 15) {
        createTable(QStringLiteral("orders"));
        createTable(QStringLiteral("order_items"));
    }
    if (from < 16)
        createTable(QStringLiteral("reminders"));
    if (from < 17) {
        createTable(QStringLiteral("van_days"));
        createTable(QStringLiteral("van_movements"));
    }
    if (from < 18) {
        addColumn(customers, QStringLiteral("share_token"));
        addColumn(customers, QStringLiteral("share_token_created_at"));
    }
    if (from < 19) {
        for (const char *column : { "visit_days", "route_order", "latitude", "longitude" })
            addColumn(customers, QString::fromLatin1(column));
        createTable(QStringLiteral("route_visits"));
    }
    if (from < 20)
        addColumn(customers, QStringLiteral("assigned_user_id"));
    if (from < 21 && tableExists(QStringLiteral("sales"))) {
        // Without the index the ledger still works; a failure here must not keep it shut.
        tryInSavepoint(
            m_c,
            [&] {
                renameDuplicateSaleNumbers();
                createActiveSaleNumberIndex();
            },
            [&](const DbError &e) {
                const QString message
                    = QStringLiteral("Migrasyon v%1 → 21: satış numarası indeksi KURULAMADI "
                                     "(açılış sürdürülüyor): %2")
                          .arg(from)
                          .arg(e.message());
                logAfterCommit([message, error = e.message()] { logError(message, error); });
            });
    }
    if (from < 22 && tableExists(QStringLiteral("business_members"))) {
        addColumnIfMissing(QStringLiteral("business_members"), QStringLiteral("urun_yetkisi"));
        addColumnIfMissing(QStringLiteral("business_members"), QStringLiteral("rapor_yetkisi"));
    }
    if (from < 23 && tableExists(QStringLiteral("supplier_payments")))
        addColumnIfMissing(QStringLiteral("supplier_payments"), QStringLiteral("entry_type"));
    if (from < 24 && !tableExists(QStringLiteral("expenses")))
        createTable(QStringLiteral("expenses"));
    if (from < 25 && tableExists(QStringLiteral("action_queue")))
        createTableIndexes(QStringLiteral("action_queue"));
}

void SchemaMigrator::selfHeal()
{
    // Every opening makes sure the edit versions are kept (nothing is made twice): a ledger
    // from before them uploads its older edits as before, without a known base, and only
    // edits from here on are weighed for concurrency.
    installEditVersionTracking(m_c);
    if (!tableExists(QStringLiteral("expenses")))
        createTable(QStringLiteral("expenses"));
    const auto members = QStringLiteral("business_members");
    if (tableExists(members)) {
        addColumnIfMissing(members, QStringLiteral("urun_yetkisi"));
        addColumnIfMissing(members, QStringLiteral("rapor_yetkisi"));
    }
    const auto supplierPayments = QStringLiteral("supplier_payments");
    if (tableExists(supplierPayments))
        addColumnIfMissing(supplierPayments, QStringLiteral("entry_type"));
    if (tableExists(QStringLiteral("credits")) && tableExists(QStringLiteral("sales"))
        && tableExists(QStringLiteral("customers"))) {
        // A ledger left with its upkeep paused (a first download stopped mid-way) gets back
        // the indexes the pause dropped; the keys and totals follow below.
        restorePausedIndexes(m_c);
        createQueryIndexes();
    }
    if (tableExists(QStringLiteral("customers"))) {
        // Without them a search finds nothing (they carry each customer's active flag, type and
        // balance beside its folded texts), but the ledger itself still opens: a failure is
        // logged.
        tryInSavepoint(
            m_c, [&] { ensureCustomerSearchKeys(m_c); },
            [&](const DbError &e) {
                const QString message = QStringLiteral(
                    "Müşteri arama anahtarları KURULAMADI (açılış sürdürülüyor): %1")
                                            .arg(e.message());
                logAfterCommit([message, error = e.message()] { logError(message, error); });
            });
        // Without them the home and the customer list cannot read their figures, but the
        // ledger itself still opens (a damaged customers table, say): a failure is logged.
        tryInSavepoint(
            m_c, [&] { ensureCustomerTotals(m_c); },
            [&](const DbError &e) {
                const QString message
                    = QStringLiteral("Müşteri toplamları KURULAMADI (açılış sürdürülüyor): %1")
                          .arg(e.message());
                logAfterCommit([message, error = e.message()] { logError(message, error); });
            });
    }
    // Stock from before the stock rule gets its balancing movement once; a failure is logged
    // and the ledger still opens (the next opening tries again).
    if (tableExists(QStringLiteral("products")) && tableExists(QStringLiteral("stock_movements")))
        tryInSavepoint(
            m_c, [&] { ensureStockOpenings(m_c); },
            [&](const DbError &e) {
                const QString message
                    = QStringLiteral("Stok açılış hareketleri YAZILAMADI (açılış sürdürülüyor): %1")
                          .arg(e.message());
                logAfterCommit([message, error = e.message()] { logError(message, error); });
            });
    // Without them the collection screen and the home cannot show the overdue figures; the
    // ledger still opens.
    if (tableExists(QStringLiteral("credits")) && tableExists(QStringLiteral("sales"))
        && tableExists(QStringLiteral("customers")))
        tryInSavepoint(
            m_c, [&] { ensureOverdueFigures(m_c); },
            [&](const DbError &e) {
                const QString message
                    = QStringLiteral("Vade özetleri KURULAMADI (açılış sürdürülüyor): %1")
                          .arg(e.message());
                logAfterCommit([message, error = e.message()] { logError(message, error); });
            });
}

const QList<std::pair<QString, QString>> &SchemaMigrator::queryIndexes()
{
    // Each one is named after what it serves. The credit and payment indexes are partial and
    // carry every column the receivables read or test (SQLite 3.15 does not take a column's
    // value from the index's own condition), so those reads never touch the table rows; the
    // customer ones put the business's active customers in the list's order (the name one in
    // the list's own Turkish order), so a page is read straight off the index.
    static const QList<std::pair<QString, QString>> indexes = [] {
        QList<std::pair<QString, QString>> all = {
            { QStringLiteral("idx_credits_open_by_customer"),
                QStringLiteral("CREATE INDEX IF NOT EXISTS idx_credits_open_by_customer ON credits "
                               "(business_id, customer_id, due_date, status, total_amount, "
                               "paid_amount, created_at, deleted_at) "
                               "WHERE deleted_at IS NULL AND status <> 'cancelled'") },
            { QStringLiteral("idx_sales_payments_by_customer"),
                QStringLiteral("CREATE INDEX IF NOT EXISTS idx_sales_payments_by_customer ON sales "
                               "(business_id, customer_id, total_amount, sale_type, status, "
                               "deleted_at) "
                               "WHERE sale_type = 'payment' AND deleted_at IS NULL AND "
                               "status <> 'cancelled'") },
            { QStringLiteral("idx_customers_list_name"),
                QStringLiteral("CREATE INDEX IF NOT EXISTS idx_customers_list_name ON customers "
                               "(business_id, is_active, name COLLATE TURKCE)") },
            { QStringLiteral("idx_customers_list_balance"),
                QStringLiteral("CREATE INDEX IF NOT EXISTS idx_customers_list_balance ON customers "
                               "(business_id, is_active, balance)") },
            { QStringLiteral("idx_customers_list_created"),
                QStringLiteral("CREATE INDEX IF NOT EXISTS idx_customers_list_created ON customers "
                               "(business_id, is_active, created_at)") },
            { QStringLiteral("idx_customers_recent"),
                QStringLiteral("CREATE INDEX IF NOT EXISTS idx_customers_recent ON customers "
                               "(business_id, is_active, is_favorite, updated_at)") },
            // The debtors: the home's count, sum and sheet pages read this index alone (its
            // condition is the reads' own, term for term).
            { QStringLiteral("idx_customers_debtors"),
                QStringLiteral("CREATE INDEX IF NOT EXISTS idx_customers_debtors ON customers "
                               "(business_id, is_active, balance, id, name, phone, deleted_at) "
                               "WHERE is_active = 1 AND deleted_at IS NULL AND balance > 0") },
            // The live customers by id: the overdue readings tell a live debtor from a deleted
            // one off this index alone, a range of ids at a time, never off the rows (the
            // column it tests is carried, as SQLite 3.15 needs for a covering read).
            { QStringLiteral("idx_customers_live"),
                QStringLiteral("CREATE INDEX IF NOT EXISTS idx_customers_live ON customers "
                               "(id, deleted_at) WHERE deleted_at IS NULL") },
            // The active customers and products of a business: the home counts them off these.
            { QStringLiteral("idx_customers_active"),
                QStringLiteral("CREATE INDEX IF NOT EXISTS idx_customers_active ON customers "
                               "(business_id, is_active, deleted_at)") },
            { QStringLiteral("idx_products_active"),
                QStringLiteral("CREATE INDEX IF NOT EXISTS idx_products_active ON products "
                               "(business_id, is_active, deleted_at)") },
            // The global search's product read: the business's active products in name order,
            // with every column it tests, so a keystroke scans the index, never the rows.
            { QStringLiteral("idx_products_search"),
                QStringLiteral("CREATE INDEX IF NOT EXISTS idx_products_search ON products "
                               "(business_id, is_active, name, barcode, sku, deleted_at)") },
            // The product list in each of its orders (stock ties by name, as the home's
            // low-stock list reads them), the business's live products only: a page reads its
            // own rows and never sorts the business's products first.
            { QStringLiteral("idx_products_list_name"),
                QStringLiteral("CREATE INDEX IF NOT EXISTS idx_products_list_name ON products "
                               "(business_id, name COLLATE TURKCE) WHERE is_active = 1 AND "
                               "deleted_at IS NULL") },
            { QStringLiteral("idx_products_list_price"),
                QStringLiteral("CREATE INDEX IF NOT EXISTS idx_products_list_price ON products "
                               "(business_id, sale_price) WHERE is_active = 1 AND deleted_at IS "
                               "NULL") },
            { QStringLiteral("idx_products_list_stock"),
                QStringLiteral("CREATE INDEX IF NOT EXISTS idx_products_list_stock ON products "
                               "(business_id, stock_quantity, name) WHERE is_active = 1 AND "
                               "deleted_at IS NULL") },
            { QStringLiteral("idx_products_list_created"),
                QStringLiteral("CREATE INDEX IF NOT EXISTS idx_products_list_created ON products "
                               "(business_id, created_at) WHERE is_active = 1 AND deleted_at IS "
                               "NULL") },
            // The ledger in date order, newest first: the transaction list's pages, the home's
            // recent rows and today's totals, for the whole business, one customer or one kind.
            { QStringLiteral("idx_sales_business_date"),
                QStringLiteral("CREATE INDEX IF NOT EXISTS idx_sales_business_date ON sales "
                               "(business_id, sale_date)") },
            { QStringLiteral("idx_sales_customer_date"),
                QStringLiteral("CREATE INDEX IF NOT EXISTS idx_sales_customer_date ON sales "
                               "(business_id, customer_id, sale_date)") },
            // One customer's history of one kind (its credit sales, its payments), newest
            // first: the history's pages, whatever else the business holds.
            { QStringLiteral("idx_sales_customer_type_date"),
                QStringLiteral("CREATE INDEX IF NOT EXISTS idx_sales_customer_type_date ON sales "
                               "(business_id, customer_id, sale_type, sale_date)") },
            // One customer's orders, newest first (the wholesale history's pages).
            { QStringLiteral("idx_orders_customer_created"),
                QStringLiteral("CREATE INDEX IF NOT EXISTS idx_orders_customer_created ON orders "
                               "(business_id, customer_id, created_at)") },
            { QStringLiteral("idx_sales_type_date"),
                QStringLiteral("CREATE INDEX IF NOT EXISTS idx_sales_type_date ON sales "
                               "(business_id, sale_type, sale_date)") },
            // The reports' period figures and trend: one range per kind of row, with every
            // column they sum or test, so a year of a busy shop is summed off the index alone
            // and already grouped by kind.
            { QStringLiteral("idx_sales_report"),
                QStringLiteral("CREATE INDEX IF NOT EXISTS idx_sales_report ON sales "
                               "(business_id, sale_type, sale_date, status, total_amount, "
                               "deleted_at)") },
            // The expenses of a range, newest first: the reports' and the finance screen's sums
            // and lists.
            { QStringLiteral("idx_expenses_business_date"),
                QStringLiteral("CREATE INDEX IF NOT EXISTS idx_expenses_business_date ON expenses "
                               "(business_id, expense_date, amount, deleted_at)") },
            // A sale's items by its id (the best sellers of a report read thousands of sales'
            // items; a sale's detail reads its own), with what the best sellers sum.
            { QStringLiteral("idx_sale_items_sale"),
                QStringLiteral("CREATE INDEX IF NOT EXISTS idx_sale_items_sale ON sale_items "
                               "(sale_id, deleted_at, product_name, quantity, total_amount)") },
            // A record's conflicts: a downloaded row of a table whose rows name a deleted
            // parent, and each row uploaded from a known version, look up the record's cards
            // (the open ones, or the newest one settled by keeping this computer's version).
            { QStringLiteral("idx_sync_conflicts_record"),
                QStringLiteral("CREATE INDEX IF NOT EXISTS idx_sync_conflicts_record ON "
                               "sync_conflicts (table_name, record_id, resolution, resolved_at)") },
        };
        // The rows waiting for upload, per table: the partial index holds only them, so counting
        // a business's pending rows costs what is pending, never the table.
        for (const TableInfo *table : AppDatabase::allTables()) {
            if (!table->column(QStringLiteral("needs_sync"))
                || !table->column(QStringLiteral("business_id")))
                continue;
            const QString name = QStringLiteral("idx_%1_pending").arg(table->name());
            all.append({ name,
                QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (business_id, needs_sync) "
                               "WHERE needs_sync = 1")
                    .arg(name, quoteIdentifier(table->name())) });
        }
        return all;
    }();
    return indexes;
}

void SchemaMigrator::createQueryIndexes()
{
    // An index that exists is not built again. Without one the ledger still works, only
    // slower: a failure is logged and must not keep the ledger shut.
    for (const auto &[name, sql] : queryIndexes()) {
        tryInSavepoint(
            m_c, [&] { m_c.exec(sql); },
            [&](const DbError &e) {
                const QString message
                    = QStringLiteral("Sorgu indeksi %1 KURULAMADI (açılış sürdürülüyor): %2")
                          .arg(name, e.message());
                logAfterCommit([message, error = e.message()] { logError(message, error); });
            });
    }
}

void SchemaMigrator::rebuild(int from, int to)
{
    countUnsyncedBeforeWipe(from, to);
    dropTablesIgnoringFailures(tablesDroppedByRebuild(), true);
    createAllEntities();
    createActiveSaleNumberIndex();
    installEditVersionTracking(m_c);
}

void SchemaMigrator::recomputeOpeningBalances()
{
    // The balance stays as it is; the opening balance takes the part of it that the live,
    // not cancelled credit sales and payments do not explain.
    m_c.exec(QStringLiteral(
        "UPDATE customers SET opening_balance = balance - COALESCE(("
        "SELECT COALESCE(SUM(CASE WHEN s.sale_type = 'credit' THEN s.total_amount END), 0)"
        " - COALESCE(SUM(CASE WHEN s.sale_type = 'payment' THEN s.total_amount END), 0)"
        " FROM sales AS s WHERE s.customer_id = customers.id AND s.deleted_at IS NULL"
        " AND s.status != 'cancelled'), 0)"));
}

void SchemaMigrator::dropTablesIgnoringFailures(const QStringList &tables, bool logFailures)
{
    for (const QString &table : tables) {
        tryInSavepoint(
            m_c,
            [&] {
                m_c.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoteIdentifier(table)));
            },
            [&](const DbError &e) {
                if (!logFailures)
                    return;
                const QString message = QStringLiteral("Yıkıcı migrasyon: %1 tablosu "
                                                       "düşürülemedi: %2")
                                            .arg(table, e.message());
                logAfterCommit([message] { logLine(message); });
            });
    }
}

void SchemaMigrator::logAfterCommit(std::function<void()> line)
{
    m_pendingLogs.append(std::move(line));
}

MigrationReport migrateToCurrent(SqliteConnection &connection, Clock &clock)
{
    return SchemaMigrator(connection, clock).migrate();
}

} // namespace kp::db
