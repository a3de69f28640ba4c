#pragma once

// The database object: the ledger the app reads and writes. It names the schema (26 tables,
// 47 indexes, version 24), owns the change announcements of its connection (which tables a
// committed write changed) and offers the typed writes that the rest of the app uses. Work
// reaches it through a DatabaseHandle (database_handle.h); the writes take the connection, so
// several of them share one transaction:
//
//   co_await handle.transaction([customer, sale](SqliteConnection &c) {
//       AppDatabase::insertCustomer(c, customer);
//       return AppDatabase::insertSale(c, sale);
//   });

#include "database/database_executor.h"
#include "database/record_statements.h"
#include "database/rows/records.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

namespace kp::db {

/// One entity of the schema: a table (rendered from its descriptor) or an index.
struct SchemaEntity
{
    enum class Kind { Table, Index };
    Kind kind;
    /// The table itself, or the table the index belongs to.
    const TableInfo *table;
    /// The table or index name.
    QString name;
    /// The statement that creates it.
    QString sql;
};

/// The three callbacks that bring a file to the current schema.
struct MigrationPlan
{
    /// A new file (user_version 0): create everything.
    std::function<void(SqliteConnection &)> createSchema;
    /// An older (or newer) file: from the version found to the current one.
    std::function<void(SqliteConnection &, int from, int to)> onUpgradeSchema;
    /// Every opening, after any create or upgrade; `from` is none for a new file.
    std::function<void(SqliteConnection &, std::optional<int> from, int now)> beforeOpenSelfHeal;
};

class AppDatabase : public QObject
{
    Q_OBJECT
public:
    /// The schema version stored in user_version.
    static constexpr int schemaVersion = 25;

    /// Works over an executor whose connection is open; the executor must outlive this object.
    /// Installs the change announcements on that connection (as the first job after this).
    explicit AppDatabase(DatabaseExecutor &executor, QObject *parent = nullptr);
    ~AppDatabase() override;

    DatabaseExecutor &executor() const { return m_executor; }

    /// Runs fn(connection) on the database thread and waits: tools and tests only, never on the
    /// app's UI thread (the app calls through a DatabaseHandle).
    template <typename F> auto runSync(F &&fn) { return m_executor.runSync(std::forward<F>(fn)); }

    // ---- schema ----

    /// The 26 table descriptors in schema order.
    static const QVector<const TableInfo *> &allTables();
    /// The 73 schema entities: the 26 tables, then the 47 indexes, in creation order.
    static const QVector<SchemaEntity> &allSchemaEntities();
    /// Creates every schema entity in order (tables IF NOT EXISTS; indexes as stated).
    static void createAll(SqliteConnection &c);
    /// The partial unique index that keeps the numbers of live sales unique per business; it is
    /// not in the entity list and is made by a statement of its own.
    static QString activeSaleNumberIndexSql();
    static void createActiveSaleNumberIndex(SqliteConnection &c);
    /// createSchema = createAll + the active sale number index; no upgrade steps; no repairs.
    static MigrationPlan defaultMigrationPlan();
    /// Reads user_version and runs the plan: createSchema for 0, onUpgradeSchema for any other
    /// version than the current one, then beforeOpenSelfHeal; then stores the current version.
    /// All of it is one transaction, so a failing step leaves the file as it was and the next
    /// opening runs the same path. (PRAGMA foreign_keys is a no-op inside a transaction: the
    /// opener turns it on before.)
    static void runMigrationPlan(SqliteConnection &c, const MigrationPlan &plan);

    // ---- typed writes: each runs the write check first (InvalidDataError, nothing written) ----

    /// Inserts the present fields; absent columns take their defaults; an existing id fails.
    /// Returns the new row's rowid.
    static qint64 insertBusiness(SqliteConnection &c, const BusinessesCompanion &r);
    static qint64 insertCategory(SqliteConnection &c, const CategoriesCompanion &r);
    static qint64 insertProduct(SqliteConnection &c, const ProductsCompanion &r);
    static qint64 insertCustomer(SqliteConnection &c, const CustomersCompanion &r);
    static qint64 insertSale(SqliteConnection &c, const SalesCompanion &r);
    static qint64 insertSaleItem(SqliteConnection &c, const SaleItemsCompanion &r);
    static qint64 insertCredit(SqliteConnection &c, const CreditsCompanion &r);
    static qint64 insertPayment(SqliteConnection &c, const PaymentsCompanion &r);
    static qint64 insertStockMovement(SqliteConnection &c, const StockMovementsCompanion &r);
    static qint64 insertNote(SqliteConnection &c, const NotesCompanion &r);
    static qint64 insertSupplier(SqliteConnection &c, const SuppliersCompanion &r);
    static qint64 insertInvoice(SqliteConnection &c, const InvoicesCompanion &r);
    static qint64 insertSupplierPayment(SqliteConnection &c, const SupplierPaymentsCompanion &r);
    static qint64 insertDailyIncome(SqliteConnection &c, const DailyIncomesCompanion &r);
    static qint64 insertExpense(SqliteConnection &c, const ExpensesCompanion &r);

    /// Rewrites every column but id of the row with the record's id (nulls written as NULL).
    /// True when a row was rewritten; never inserts.
    static bool replaceBusiness(SqliteConnection &c, const Business &r);
    static bool replaceCategory(SqliteConnection &c, const Category &r);
    static bool replaceProduct(SqliteConnection &c, const Product &r);
    static bool replaceCustomer(SqliteConnection &c, const Customer &r);
    static bool replaceSale(SqliteConnection &c, const Sale &r);
    static bool replaceSaleItem(SqliteConnection &c, const SaleItem &r);
    static bool replaceCredit(SqliteConnection &c, const Credit &r);
    static bool replaceDailyIncome(SqliteConnection &c, const DailyIncome &r);
    /// Rewrites the supplier with the record's id: present fields as given, absent columns with
    /// a default take it, other absent columns keep their stored values.
    static bool replaceSupplier(SqliteConnection &c, const SuppliersCompanion &r);

    /// Soft-deletes a product: inactive, deleted and changed at `now`, waiting for upload.
    /// Returns the number of rows changed (0 or 1).
    static int softDeleteProduct(SqliteConnection &c, const QString &id, const QDateTime &now);

signals:
    /// The tables that a committed write changed, delivered on this object's thread after the
    /// commit. A DELETE without WHERE goes unannounced (SQLite's truncate shortcut skips the
    /// hook): clear a table with "DELETE FROM t WHERE 1".
    void tablesChanged(const QSet<QString> &tables);

private:
    struct ChangeHooks;
    DatabaseExecutor &m_executor;
    std::shared_ptr<ChangeHooks> m_hooks;
};

} // namespace kp::db
