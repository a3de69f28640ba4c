#include "database/app_database.h"

#include "database/commit_gate.h"
#include "database/customer_search_keys.h"
#include "database/migrations/customer_totals.h"
#include "database/migrations/edit_version_tracking.h"
#include "database/migrations/overdue_change_log.h"
#include "database/migrations/stock_openings.h"

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>

#include <sqlite3.h>

#include <cstring>
#include <utility>

namespace kp::db {

// ---- change announcements ----

/// Collects the tables written on the database thread and hands them to the database object
/// after the commit; a rollback drops them. Outlives the object until the hooks are removed.
struct AppDatabase::ChangeHooks
{
    QMutex mutex;
    AppDatabase *target = nullptr; // guarded by mutex; null once the object is gone
    QSet<QString> pending; // database thread only
    sqlite3 *db = nullptr; // the connection they are installed on; database thread only
    /// The connection's commit gate, which these hooks stand in for; none lets every commit
    /// through. The connection owns it (these hooks may outlive it). Database thread only.
    std::weak_ptr<CommitGate> gate;
    /// The connection's row-change count when its last transaction ended (commit or
    /// rollback). Database thread only.
    int changesAtLastEnd = 0;
    /// Whether a row changed since the last transaction ended. Database thread only.
    bool rowsTouched = false;

    static void onUpdate(void *self, int, const char *, const char *table, sqlite3_int64)
    {
        static_cast<ChangeHooks *>(self)->rowsTouched = true;
        // The search keys and the kept totals change only with their customers, the overdue
        // change log only with credits, sales and customers, all of which are announced.
        if (isCustomerSearchTable(table) || std::strcmp(table, kCustomerTotalsTable) == 0
            || isOverdueChangeLogTable(table))
            return;
        static_cast<ChangeHooks *>(self)->pending.insert(QString::fromUtf8(table));
    }

    static int onCommit(void *self)
    {
        auto *hooks = static_cast<ChangeHooks *>(self);
        // Every commit asks the gate but one: the COMMIT of a transaction that changed no row,
        // which writes no page (the program changes the schema only in the opening's schema
        // step, whose commits all pass the gate), so a read in a write transaction never waits
        // for the opening's check. A single statement's own commit always asks: its changes
        // are counted only after it. A commit the gate refuses becomes a rollback.
        const int changes = sqlite3_total_changes(hooks->db);
        const bool changedNothing = !hooks->rowsTouched && changes == hooks->changesAtLastEnd
            && committingExplicitly(hooks->db);
        hooks->rowsTouched = false;
        const std::shared_ptr<CommitGate> gate = hooks->gate.lock();
        if (gate && !changedNothing && !gate->admit())
            return 1; // the rollback hook drops the pending tables
        hooks->changesAtLastEnd = changes;
        if (hooks->pending.isEmpty())
            return 0;
        QSet<QString> tables = std::exchange(hooks->pending, {});
        QMutexLocker lock(&hooks->mutex);
        if (AppDatabase *db = hooks->target) {
            // Queued: it runs on the object's thread after this commit has finished.
            QMetaObject::invokeMethod(
                db, [db, tables] { emit db->tablesChanged(tables); }, Qt::QueuedConnection);
        }
        return 0; // these hooks never veto a commit of their own
    }

    /// Whether the statement that commits is a COMMIT (END, or the RELEASE of the outermost
    /// savepoint) rather than a statement committing itself.
    static bool committingExplicitly(sqlite3 *db)
    {
        for (sqlite3_stmt *s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s)) {
            if (!sqlite3_stmt_busy(s))
                continue;
            const QByteArray sql = QByteArray(sqlite3_sql(s)).trimmed().toUpper();
            if (sql.startsWith("COMMIT") || sql.startsWith("END") || sql.startsWith("RELEASE"))
                return true;
        }
        return false;
    }

    static void onRollback(void *self)
    {
        auto *hooks = static_cast<ChangeHooks *>(self);
        hooks->pending.clear();
        hooks->rowsTouched = false;
        hooks->changesAtLastEnd = sqlite3_total_changes(hooks->db);
    }

    void install(SqliteConnection &c)
    {
        gate = commitGateOf(c);
        install(c.handle());
    }

    void install(sqlite3 *connection)
    {
        db = connection;
        changesAtLastEnd = sqlite3_total_changes(db);
        sqlite3_update_hook(db, &onUpdate, this);
        sqlite3_commit_hook(db, &onCommit, this);
        sqlite3_rollback_hook(db, &onRollback, this);
    }

    /// Removes these hooks, and only these: a connection opened since may carry another
    /// database object's hooks, which are put back; without them the connection's commit gate
    /// is its commit hook again.
    void remove(SqliteConnection &c)
    {
        sqlite3 *db = c.handle();
        void *previous = sqlite3_update_hook(db, nullptr, nullptr);
        sqlite3_commit_hook(db, nullptr, nullptr);
        sqlite3_rollback_hook(db, nullptr, nullptr);
        if (previous && previous != this)
            static_cast<ChangeHooks *>(previous)->install(db);
        else if (std::shared_ptr<CommitGate> own = commitGateOf(c))
            setCommitGate(c, std::move(own));
    }
};

AppDatabase::AppDatabase(DatabaseExecutor &executor, QObject *parent)
    : QObject(parent)
    , m_executor(executor)
    , m_hooks(std::make_shared<ChangeHooks>())
{
    m_hooks->target = this;
    m_executor.run([hooks = m_hooks](SqliteConnection &c) { hooks->install(c); });
}

AppDatabase::~AppDatabase()
{
    {
        QMutexLocker lock(&m_hooks->mutex);
        m_hooks->target = nullptr;
    }
    // The job keeps the hooks alive until they are off the connection. Without a connection
    // it fails quietly: the hooks went with the connection.
    m_executor.run([hooks = m_hooks](SqliteConnection &c) { hooks->remove(c); });
}

// ---- schema ----

const QVector<const TableInfo *> &AppDatabase::allTables()
{
    static const QVector<const TableInfo *> tables = {
        &Business::table(),
        &BusinessMember::table(),
        &Category::table(),
        &Product::table(),
        &Customer::table(),
        &Sale::table(),
        &SaleItem::table(),
        &Order::table(),
        &OrderItem::table(),
        &Reminder::table(),
        &VanDay::table(),
        &VanMovement::table(),
        &Credit::table(),
        &Payment::table(),
        &Supplier::table(),
        &Invoice::table(),
        &StockMovement::table(),
        &Note::table(),
        &OcrCorrection::table(),
        &SyncConflictRecord::table(),
        &SyncDeletion::table(),
        &RouteVisit::table(),
        &SupplierPayment::table(),
        &DailyIncome::table(),
        &Expense::table(),
        &ActionQueueItem::table(),
    };
    return tables;
}

namespace {
/// "CREATE INDEX idx_x ON …" → "idx_x".
QString indexName(const QString &sql)
{
    return sql.section(QLatin1Char(' '), 2, 2);
}

QVector<SchemaEntity> buildEntities()
{
    QVector<SchemaEntity> entities;
    for (const TableInfo *t : AppDatabase::allTables())
        entities.append({ SchemaEntity::Kind::Table, t, t->name(), t->createStatement() });
    for (const TableInfo *t : AppDatabase::allTables()) {
        for (const QString &sql : t->indexStatements())
            entities.append({ SchemaEntity::Kind::Index, t, indexName(sql), sql });
    }
    return entities;
}
} // namespace

const QVector<SchemaEntity> &AppDatabase::allSchemaEntities()
{
    static const QVector<SchemaEntity> entities = buildEntities();
    return entities;
}

void AppDatabase::createAll(SqliteConnection &c)
{
    for (const SchemaEntity &e : allSchemaEntities())
        c.exec(e.sql);
}

QString AppDatabase::activeSaleNumberIndexSql()
{
    return QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS ux_sales_business_number_aktif ON "
                          "sales(business_id, sale_number) WHERE deleted_at IS NULL");
}

void AppDatabase::createActiveSaleNumberIndex(SqliteConnection &c)
{
    c.exec(activeSaleNumberIndexSql());
}

MigrationPlan AppDatabase::defaultMigrationPlan()
{
    MigrationPlan plan;
    plan.createSchema = [](SqliteConnection &c) {
        createAll(c);
        createActiveSaleNumberIndex(c);
        ensureCustomerSearchKeys(c);
        ensureCustomerTotals(c);
        ensureOverdueChangeLog(c);
        ensureStockOpenings(c);
        installEditVersionTracking(c);
    };
    return plan;
}

void AppDatabase::runMigrationPlan(SqliteConnection &c, const MigrationPlan &plan)
{
    const int found = c.scalar(QStringLiteral("PRAGMA user_version")).toInt();
    if (found == schemaVersion && !c.inTransaction()) {
        // A ledger at the program's version usually has nothing to mend: the self-heal takes
        // the write lock only once it writes, so an opening that finds everything in place
        // commits no write (and never waits for the opening's integrity check).
        c.exec(QStringLiteral("BEGIN DEFERRED"));
        try {
            if (plan.beforeOpenSelfHeal)
                plan.beforeOpenSelfHeal(c, found, schemaVersion);
            c.exec(QStringLiteral("COMMIT"));
        } catch (...) {
            try {
                c.exec(QStringLiteral("ROLLBACK"));
            } catch (...) { }
            throw;
        }
        return;
    }
    inTransaction(c, [&] {
        if (found == 0) {
            if (plan.createSchema)
                plan.createSchema(c);
        } else if (found != schemaVersion && plan.onUpgradeSchema) {
            plan.onUpgradeSchema(c, found, schemaVersion);
        }
        if (plan.beforeOpenSelfHeal)
            plan.beforeOpenSelfHeal(
                c, found == 0 ? std::nullopt : std::optional<int>(found), schemaVersion);
        if (found != schemaVersion)
            c.exec(QStringLiteral("PRAGMA user_version = %1;").arg(schemaVersion));
    });
}

// ---- typed writes ----

qint64 AppDatabase::insertBusiness(SqliteConnection &c, const BusinessesCompanion &r)
{
    return insertRecord(c, r);
}
qint64 AppDatabase::insertCategory(SqliteConnection &c, const CategoriesCompanion &r)
{
    return insertRecord(c, r);
}
qint64 AppDatabase::insertProduct(SqliteConnection &c, const ProductsCompanion &r)
{
    return insertRecord(c, r);
}
qint64 AppDatabase::insertCustomer(SqliteConnection &c, const CustomersCompanion &r)
{
    return insertRecord(c, r);
}
qint64 AppDatabase::insertSale(SqliteConnection &c, const SalesCompanion &r)
{
    return insertRecord(c, r);
}
qint64 AppDatabase::insertSaleItem(SqliteConnection &c, const SaleItemsCompanion &r)
{
    return insertRecord(c, r);
}
qint64 AppDatabase::insertCredit(SqliteConnection &c, const CreditsCompanion &r)
{
    return insertRecord(c, r);
}
qint64 AppDatabase::insertPayment(SqliteConnection &c, const PaymentsCompanion &r)
{
    return insertRecord(c, r);
}
qint64 AppDatabase::insertStockMovement(SqliteConnection &c, const StockMovementsCompanion &r)
{
    return insertRecord(c, r);
}
qint64 AppDatabase::insertNote(SqliteConnection &c, const NotesCompanion &r)
{
    return insertRecord(c, r);
}
qint64 AppDatabase::insertSupplier(SqliteConnection &c, const SuppliersCompanion &r)
{
    return insertRecord(c, r);
}
qint64 AppDatabase::insertInvoice(SqliteConnection &c, const InvoicesCompanion &r)
{
    return insertRecord(c, r);
}
qint64 AppDatabase::insertSupplierPayment(SqliteConnection &c, const SupplierPaymentsCompanion &r)
{
    return insertRecord(c, r);
}
qint64 AppDatabase::insertDailyIncome(SqliteConnection &c, const DailyIncomesCompanion &r)
{
    return insertRecord(c, r);
}
qint64 AppDatabase::insertExpense(SqliteConnection &c, const ExpensesCompanion &r)
{
    return insertRecord(c, r);
}

bool AppDatabase::replaceBusiness(SqliteConnection &c, const Business &r)
{
    return replaceRecord(c, r);
}
bool AppDatabase::replaceCategory(SqliteConnection &c, const Category &r)
{
    return replaceRecord(c, r);
}
bool AppDatabase::replaceProduct(SqliteConnection &c, const Product &r)
{
    return replaceRecord(c, r);
}
bool AppDatabase::replaceCustomer(SqliteConnection &c, const Customer &r)
{
    return replaceRecord(c, r);
}
bool AppDatabase::replaceSale(SqliteConnection &c, const Sale &r)
{
    return replaceRecord(c, r);
}
bool AppDatabase::replaceSaleItem(SqliteConnection &c, const SaleItem &r)
{
    return replaceRecord(c, r);
}
bool AppDatabase::replaceCredit(SqliteConnection &c, const Credit &r)
{
    return replaceRecord(c, r);
}
bool AppDatabase::replaceDailyIncome(SqliteConnection &c, const DailyIncome &r)
{
    return replaceRecord(c, r);
}
bool AppDatabase::replaceSupplier(SqliteConnection &c, const SuppliersCompanion &r)
{
    return replaceRecord(c, r);
}

int AppDatabase::softDeleteProduct(SqliteConnection &c, const QString &id, const QDateTime &now)
{
    return updateRecordById(c, id,
        ProductsCompanion {
            .isActive = false, .needsSync = true, .updatedAt = now, .deletedAt = now });
}

} // namespace kp::db
