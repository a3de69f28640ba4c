// The schema as a file format: the tables and indexes a new ledger gets, the SQL text of each
// table, the columns SQLite reports back, and the migration frame.

#include "database/app_database.h"
#include "database/migrations/schema_migrator.h"

#include <gtest/gtest.h>

using namespace kp::db;

namespace {

// Takes the first column of each row in the order the query gives. The callers compare whole
// lists, so their queries need an ORDER BY.
QStringList names(SqliteConnection &c, const QString &sql)
{
    QStringList out;
    for (const Row &r : c.query(sql))
        out << r.at(0).toString();
    return out;
}

// The order counts, since the lists are compared position by position: this is the order in which
// a new ledger creates its tables. A new table belongs at its place in that order, not simply at
// the end.
const QStringList kTables = { "businesses", "business_members", "categories", "products",
    "customers", "sales", "sale_items", "orders", "order_items", "reminders", "van_days",
    "van_movements", "credits", "payments", "suppliers", "invoices", "stock_movements", "notes",
    "ocr_corrections", "sync_conflicts", "sync_deletions", "route_visits", "supplier_payments",
    "daily_incomes", "expenses", "action_queue" };

// These are the catalogue's own indexes, in creation order. The unique index of live sale numbers
// and those of the device's own tables are not among them; the first test adds them.
const QStringList kIndexes = { "idx_categories_business", "idx_products_business",
    "idx_products_barcode", "idx_products_category", "idx_products_name", "idx_customers_business",
    "idx_customers_name", "idx_customers_phone", "idx_sales_business", "idx_sales_customer",
    "idx_sales_date", "idx_sales_status", "idx_orders_business", "idx_orders_customer",
    "idx_orders_status", "idx_orders_delivery", "idx_order_items_order", "idx_reminders_business",
    "idx_reminders_time", "idx_van_days_business", "idx_van_movements_day",
    "idx_van_movements_business", "idx_credits_business", "idx_credits_customer",
    "idx_credits_sale", "idx_credits_status", "idx_payments_credit", "idx_payments_date",
    "idx_stock_business", "idx_stock_product", "idx_stock_type", "idx_stock_date",
    "idx_notes_business", "idx_notes_pinned", "idx_ocr_business", "idx_ocr_text",
    "idx_route_visits_business_date", "idx_route_visits_customer", "idx_supplier_payments_business",
    "idx_supplier_payments_supplier", "idx_supplier_payments_date", "idx_daily_income_business",
    "idx_daily_income_date", "idx_daily_income_type", "idx_expenses_business", "idx_expenses_date",
    "idx_expenses_category", "idx_action_queue_due", "idx_action_queue_next_try" };

// Each test gets a ledger of its own in memory, built by the default migration plan and gone when
// the test ends.
class NewLedger : public ::testing::Test
{
protected:
    // The connection is empty at this point and carries no version yet, so the plan takes the path
    // that creates the schema.
    void SetUp() override { AppDatabase::runMigrationPlan(c, AppDatabase::defaultMigrationPlan()); }
    SqliteConnection c { QStringLiteral(":memory:") };
};

} // namespace

// Entries of sqlite_master get rising row ids as they are created, so ordering by rowid reads back
// the order of creation.
TEST_F(NewLedger, HasTheTablesAndIndexesInCreationOrderAndVersion25)
{
    // After the catalogue's tables, those of this device alone: the customers' search keys (with
    // SQLite's table of their key numbers, their full-text gram index and its own tables, the
    // index's mark, the sort keys' mark, the state of a placing anew and the mark of their
    // customers' figures), the customers' kept
    // totals, the overdue figures with the state of their build, the mark of the stock's
    // balancing movements, the versions the sync keeps of each edit, the computer's id the sync
    // names its edits by, where an unfinished first download stands, the sales each customer's
    // deletion here was made knowing of and the records each product's deletion here was made
    // knowing of.
    EXPECT_EQ(names(c, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
        kTables
            + (QStringList { "customer_search_keys", "sqlite_sequence", "customer_search_grams",
                "customer_search_grams_segments", "customer_search_grams_segdir",
                "customer_search_grams_stat", "customer_search_grams_upto",
                "customer_search_sorted_upto", "customer_search_placing",
                "customer_search_figures_upto", "customer_totals", "overdue_credit_figures",
                "overdue_customer_figures", "overdue_day_figures", "overdue_span_totals",
                "overdue_span_fill", "overdue_payment_figures", "overdue_figures_state",
                "stock_openings_mark", "sync_edit_versions", "sync_device",
                "sync_download_progress", "sync_deletion_seen_sales",
                "sync_deletion_seen_records" }));
    // The further indexes follow in the order they are created: first the one for live sale
    // numbers, then those of the device's own tables, and last the migrator's query indexes.
    QStringList indexes = kIndexes;
    indexes << "ux_sales_business_number_aktif"
            << "idx_customer_search_text"
            << "idx_customer_search_name"
            << "idx_customer_search_phone"
            << "idx_customer_search_place"
            << "idx_customer_search_places"
            << "overdue_credit_figures_customer"
            << "overdue_credit_figures_due"
            << "overdue_customer_figures_order"
            << "overdue_payment_figures_customer"
            << "overdue_payment_figures_paid";
    // These names come from the migrator itself, so an index added there needs no change here. The
    // test still demands that they exist and were created last, in the same order.
    for (const auto &[name, sql] : SchemaMigrator::queryIndexes())
        indexes << name;
    // Automatic indexes of primary and unique keys have no SQL text; they are not entities.
    EXPECT_EQ(names(c,
                  "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                  "ORDER BY rowid"),
        indexes);
    // A new file has to carry the current version at once, or the next opening would treat it as
    // an old one and upgrade it.
    EXPECT_EQ(c.scalar("PRAGMA user_version").toInt(), AppDatabase::schemaVersion);

    // The catalogue has 26 tables and 49 indexes, 75 entities together. The device's own tables
    // and the query indexes are in the file but not in this list.
    const auto &entities = AppDatabase::allSchemaEntities();
    // ASSERT ends the test here on a wrong count, so the access to entry 62 below cannot run past
    // a shorter list.
    ASSERT_EQ(entities.size(), 75);
    QStringList entityNames;
    for (const SchemaEntity &e : entities)
        entityNames << e.name;
    EXPECT_EQ(entityNames, kTables + kIndexes);
    // Tables fill positions 0 to 25, so position 62 is the index at place 36 of kIndexes. Its text
    // has no quoted names, no IF NOT EXISTS and no closing semicolon, unlike the statement of a
    // table.
    EXPECT_EQ(entities[62].sql,
        "CREATE INDEX idx_route_visits_business_date ON route_visits (business_id, "
        "visit_date)");
}

TEST_F(NewLedger, BusinessMembersIsCreatedByTheExactStatement)
{
    // The part both statements share. Booleans are integers held to 0 and 1 by a CHECK, and the
    // creation time defaults to whole Unix seconds worked out by SQLite. Spaces, quotes and column
    // order count as well, since the comparison is of plain text.
    const QString columns
        = "(\"id\" TEXT NOT NULL, "
          "\"business_id\" TEXT NOT NULL REFERENCES businesses (id), "
          "\"user_id\" TEXT NOT NULL, "
          "\"role\" TEXT NOT NULL DEFAULT 'owner', "
          "\"urun_yetkisi\" INTEGER NOT NULL DEFAULT 0 CHECK (\"urun_yetkisi\" IN (0, 1)), "
          "\"rapor_yetkisi\" INTEGER NOT NULL DEFAULT 0 CHECK (\"rapor_yetkisi\" IN (0, 1)), "
          "\"created_at\" INTEGER NOT NULL DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS "
          "INTEGER)), "
          "PRIMARY KEY (\"id\"), UNIQUE (\"business_id\", \"user_id\"))";
    EXPECT_EQ(BusinessMember::table().createStatement(),
        "CREATE TABLE IF NOT EXISTS \"business_members\" " + columns + ";");
    // SQLite keeps the statement it ran, without IF NOT EXISTS and the semicolon.
    EXPECT_EQ(c.scalar("SELECT sql FROM sqlite_master WHERE name = 'business_members'").toString(),
        "CREATE TABLE \"business_members\" " + columns);
}

// The definitions are rendered from the catalogue and compared as text, so the form of a default
// matters too: 18.0 and not 18 for a real, quotes around a string, 1 for a true boolean.
TEST_F(NewLedger, DefaultsAndKeysRenderAsTheFileFormatStates)
{
    struct Case
    {
        const TableInfo &table;
        const char *column;
        const char *definition;
    };
    // The conflict table's business_id has no REFERENCES clause, unlike that of business_members,
    // so a conflict may name a business the file does not hold. Because length bounds are not
    // rendered, SQLite does not enforce them; the write check does.
    const Case cases[] = {
        { Product::table(), "tax_rate", "\"tax_rate\" REAL NOT NULL DEFAULT 18.0" },
        { Product::table(), "category_id", "\"category_id\" TEXT NULL REFERENCES categories (id)" },
        { Product::table(), "name", "\"name\" TEXT NOT NULL" }, // the length bound stays out
        { Customer::table(), "balance", "\"balance\" REAL NOT NULL DEFAULT 0.0" },
        { Note::table(), "needs_sync",
            "\"needs_sync\" INTEGER NOT NULL DEFAULT 1 CHECK (\"needs_sync\" IN (0, 1))" },
        { Note::table(), "color", "\"color\" TEXT NOT NULL DEFAULT '#FFFFFF'" },
        { ActionQueueItem::table(), "max_retries", "\"max_retries\" INTEGER NOT NULL DEFAULT 10" },
        { Customer::table(), "share_token_created_at", "\"share_token_created_at\" INTEGER NULL" },
        { SyncConflictRecord::table(), "business_id", "\"business_id\" TEXT NOT NULL" },
        { SyncDeletion::table(), "deleted_at",
            "\"deleted_at\" INTEGER NOT NULL DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS "
            "INTEGER))" },
    };
    for (const Case &k : cases)
        EXPECT_EQ(columnDefinition(*k.table.column(QLatin1String(k.column))), k.definition)
            << k.table.name().toStdString() << "." << k.column;

    // Table keys come after the last column, the primary key first. Both unique keys end in
    // deleted_at, so a deleted product does not hold its barcode or sku against a new one.
    EXPECT_TRUE(Product::table().createStatement().endsWith(
        "PRIMARY KEY (\"id\"), UNIQUE (\"business_id\", \"barcode\", \"deleted_at\"), "
        "UNIQUE (\"business_id\", \"sku\", \"deleted_at\"));"));
    // For live rows deleted_at is NULL, so this key does not stop two incomes of one kind on one
    // day.
    EXPECT_TRUE(DailyIncome::table().createStatement().contains(
        "UNIQUE (\"business_id\", \"income_type\", \"income_date\", \"deleted_at\")"));
}

TEST_F(NewLedger, StoredColumnsMatchTheCatalogueOfEveryTable)
{
    // The numbers are written out so that a column added to the catalogue, and with it to the
    // file, still fails here until its count is changed on purpose. A table missing from the map
    // gives 0 and fails too.
    const QMap<QString, int> counts = { { "businesses", 20 }, { "business_members", 7 },
        { "categories", 15 }, { "products", 28 }, { "customers", 30 }, { "sales", 24 },
        { "sale_items", 23 }, { "orders", 19 }, { "order_items", 18 }, { "reminders", 18 },
        { "van_days", 14 }, { "van_movements", 18 }, { "credits", 18 }, { "payments", 15 },
        { "suppliers", 16 }, { "invoices", 19 }, { "stock_movements", 21 }, { "notes", 15 },
        { "ocr_corrections", 15 }, { "sync_conflicts", 11 }, { "sync_deletions", 5 },
        { "route_visits", 16 }, { "supplier_payments", 17 }, { "daily_incomes", 15 },
        { "expenses", 14 }, { "action_queue", 9 } };
    for (const TableInfo *t : AppDatabase::allTables()) {
        const auto info = c.query("PRAGMA table_info(" + quoteIdentifier(t->name()) + ")");
        // The ASSERT stops the test before the loop compares columns by position, where one extra
        // column would shift the rest and report a string of misleading mismatches.
        ASSERT_EQ(int(info.size()), counts.value(t->name())) << t->name().toStdString();
        for (int i = 0; i < info.size(); ++i) {
            const ColumnDef &col = t->columns()[i];
            EXPECT_EQ(info[i].value("name").toString(), QLatin1String(col.name));
            // SQLite reports notnull as 1 for a column that refuses nulls, the reverse of the
            // catalogue's nullable flag.
            EXPECT_EQ(info[i].value("notnull").toInt() == 1, !col.nullable) << col.name;
            EXPECT_EQ(info[i].value("type").toString(), sqlType(col.kind)) << col.name;
            // pk is the column's place in the primary key, counted from 1, and 0 for a column
            // outside it. So id has to be the first key column in each of these tables.
            EXPECT_EQ(info[i].value("pk").toInt() == 1, QLatin1String(col.name) == "id");
        }
    }
}

// This test needs no connection, it reads the definitions alone. A required column is one an
// insert has to give: a product's tax rate is not listed because it has a default, nor its
// category because it may be null.
TEST(Catalogue, RequiredColumnsAreExactlyTheOnesEachTableNames)
{
    // The lists use field names in column order, the same names and order in which the write check
    // reports missing values.
    const QMap<QString, QStringList> required = { { "businesses", { "id", "userId", "name" } },
        { "business_members", { "id", "businessId", "userId" } },
        { "categories", { "id", "userId", "businessId", "name" } },
        { "products", { "id", "userId", "businessId", "name", "salePrice" } },
        { "customers", { "id", "userId", "businessId", "name" } },
        { "sales", { "id", "userId", "businessId", "saleNumber", "saleType", "totalAmount" } },
        { "sale_items",
            { "id", "userId", "businessId", "saleId", "productName", "quantity", "unitPrice",
                "totalAmount" } },
        { "orders", { "id", "userId", "businessId", "customerId", "orderNumber" } },
        { "order_items",
            { "id", "userId", "businessId", "orderId", "productName", "quantity", "unitPrice",
                "totalAmount" } },
        { "reminders", { "id", "userId", "businessId", "title", "remindAt", "notificationId" } },
        { "van_days", { "id", "userId", "businessId", "openedAt" } },
        { "van_movements",
            { "id", "userId", "businessId", "vanDayId", "productName", "quantity", "type" } },
        { "credits", { "id", "userId", "businessId", "customerId", "totalAmount" } },
        { "payments", { "id", "userId", "businessId", "creditId", "amount" } },
        { "suppliers", { "id", "userId", "businessId", "name" } },
        { "invoices", { "id", "userId", "businessId", "invoiceType" } },
        { "stock_movements",
            { "id", "userId", "businessId", "productId", "movementType", "quantity",
                "convertedQuantity" } },
        { "notes", { "id", "userId", "businessId", "title" } },
        { "ocr_corrections", { "id", "userId", "businessId", "ocrText", "userCorrected" } },
        { "sync_conflicts",
            { "id", "businessId", "conflictTableName", "recordId", "localData", "serverData",
                "localVersion", "serverVersion" } },
        { "sync_deletions", { "id", "userId", "tableNameValue", "recordId" } },
        { "route_visits", { "id", "userId", "businessId", "customerId", "visitDate", "outcome" } },
        { "supplier_payments", { "id", "userId", "businessId", "supplierId", "amount" } },
        { "daily_incomes", { "id", "userId", "businessId", "amount", "incomeDate" } },
        { "expenses", { "id", "userId", "businessId", "amount", "category", "expenseDate" } },
        { "action_queue", { "id", "actionType", "payload" } } };
    for (const TableInfo *t : AppDatabase::allTables()) {
        QStringList fields;
        for (const ColumnDef &col : t->columns()) {
            if (col.required())
                fields << QLatin1String(col.field);
        }
        // A table missing from the map gives an empty list and fails, since id is required in each
        // table of the catalogue.
        EXPECT_EQ(fields, required.value(t->name())) << t->name().toStdString();
    }
}

// The pair needs_sync and last_synced_at does not sit at one fixed place: its position, and even
// which of the two comes first, differs between tables. Code that reads or writes by position must
// go by the catalogue.
TEST(Catalogue, ColumnOrderDepartsFromTheUsualWhereTheFileFormatDoes)
{
    auto position = [](const TableInfo &t, const char *column) {
        // columnIndex counts from 0; the expectations below count from 1, so the first column is
        // 1.
        return t.columnIndex(QLatin1String(column)) + 1;
    };
    // With 19 columns in the table, these two close it.
    EXPECT_EQ(position(Invoice::table(), "needs_sync"), 18);
    EXPECT_EQ(position(Invoice::table(), "last_synced_at"), 19);
    // Here the order is the reverse of the invoices': the sync time comes before the flag.
    EXPECT_EQ(position(StockMovement::table(), "last_synced_at"), 17);
    EXPECT_EQ(position(StockMovement::table(), "needs_sync"), 18);
    EXPECT_EQ(position(Note::table(), "needs_sync"), 11);
    EXPECT_EQ(position(Note::table(), "last_synced_at"), 12);
    EXPECT_EQ(position(Supplier::table(), "created_at"), 10);
    // Position 16 of 16: the flag is the last column of the suppliers.
    EXPECT_EQ(position(Supplier::table(), "needs_sync"), 16);
    EXPECT_EQ(position(Business::table(), "last_synced_at"), 14);
    EXPECT_EQ(position(Business::table(), "version"), 15);
}

TEST(TableInfo, AnAliasedTableIsAnotherTable)
{
    // A copy, so the comparisons below show that equality and hash rest on the content and not on
    // the address of one shared object.
    const TableInfo plain = Sale::table();
    // In an SQLite upsert, excluded is the name of the row that could not be inserted, so a
    // statement can address the same columns once in the table and once in that row.
    const TableInfo excluded = plain.withAlias("excluded");
    EXPECT_EQ(excluded.aliasedName(), "excluded");
    // The alias changes how the table is addressed, while name() still gives the real table.
    EXPECT_EQ(excluded.name(), "sales");
    EXPECT_FALSE(plain == excluded);
    EXPECT_TRUE(plain == Sale::table());
    // Equal tables must have equal hashes, or a lookup in a QHash or QSet would miss them.
    EXPECT_EQ(qHash(plain), qHash(Sale::table()));
    // The statement takes the alias as the table's name, so running it from an aliased TableInfo
    // would create a table called excluded and not sales.
    EXPECT_TRUE(excluded.createStatement().startsWith("CREATE TABLE IF NOT EXISTS \"excluded\" ("));
}

TEST(MigrationFrame, AFileAtTheCurrentVersionRunsOnlyTheRepairs)
{
    SqliteConnection c(":memory:");
    // The first run brings the empty file to the current version. The second, with the recording
    // plan, is the one being tested.
    AppDatabase::runMigrationPlan(c, AppDatabase::defaultMigrationPlan());
    QStringList calls;
    // The hooks of this plan merely note that they were called, so the list shows which of them
    // ran and in what order.
    MigrationPlan plan;
    plan.createSchema = [&](SqliteConnection &) { calls << "create"; };
    plan.onUpgradeSchema = [&](SqliteConnection &, int, int) { calls << "upgrade"; };
    plan.beforeOpenSelfHeal = [&](SqliteConnection &, std::optional<int> from, int now) {
        // A missing earlier version would show up as -1. A file that is already current gives its
        // version twice, "heal 25 25".
        calls << QStringLiteral("heal %1 %2").arg(from.value_or(-1)).arg(now);
    };
    AppDatabase::runMigrationPlan(c, plan);
    // One entry in the list means that neither the create hook nor the upgrade hook ran.
    EXPECT_EQ(calls, QStringList { "heal 25 25" });
}

TEST(MigrationFrame, AnOlderFileIsUpgradedAndAFailingStepLeavesItAsItWas)
{
    SqliteConnection c(":memory:");
    // The version is above 0 and below the current one, which makes this an old file to upgrade
    // and not a new one to create.
    c.exec("CREATE TABLE old_table (x INTEGER); PRAGMA user_version = 20;");
    // Just the upgrade hook is set here, the others keep their defaults.
    MigrationPlan failing;
    failing.onUpgradeSchema = [](SqliteConnection &conn, int, int) {
        // This statement succeeds before the next one fails, so there is a change to take back. In
        // SQLite, creating a table is part of the transaction and can be rolled back like a row.
        conn.exec("CREATE TABLE half_done (x INTEGER)");
        conn.exec("THIS IS NOT SQL");
    };
    // The error has to reach the caller; swallowing it would open a ledger with an old schema as
    // if it were current.
    EXPECT_THROW(AppDatabase::runMigrationPlan(c, failing), DbError);
    // The version must stay at 20, so that the next opening tries the same upgrade again from the
    // same start.
    EXPECT_EQ(c.scalar("PRAGMA user_version").toInt(), 20);
    // scalar() gives an invalid value when no row matches, which here means that the half-made
    // table is gone.
    EXPECT_FALSE(c.scalar("SELECT 1 FROM sqlite_master WHERE name = 'half_done'").isValid());

    QVector<int> seen;
    MigrationPlan working;
    working.onUpgradeSchema = [&](SqliteConnection &, int from, int to) { seen << from << to; };
    // The same connection is used again, which also shows that the failed attempt left no open
    // transaction behind.
    AppDatabase::runMigrationPlan(c, working);
    // The hook is called once for the whole span from 20 to 25, not once per version, so stepping
    // through the versions between is its own task.
    EXPECT_EQ(seen, (QVector<int> { 20, 25 }));
    // The hook did not set the version, so it is the frame that writes it after a successful
    // upgrade.
    EXPECT_EQ(c.scalar("PRAGMA user_version").toInt(), 25);
}
