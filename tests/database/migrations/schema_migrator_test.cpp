/*
 * Opens ledger files of many versions with the migrator and checks what comes out: the path
 * reported (create, upgrade, rebuild or none), the stamped version, the tables, columns and
 * indexes, and the rows that were there before. Older files are made by the helpers in
 * old_ledger.h and filled with plain SQL, then migrated through the fixture. A newly created
 * ledger serves as the reference for the columns an upgraded one must have. The failing upgrade is
 * checked by comparing content and file bytes before and after.
 */
#include "database/migrations/schema_migrator.h"

#include "old_ledger.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <memory>

using namespace kp;
using namespace kp::db;

namespace {

// Holds one ledger file per test. db() opens it on first use and closeDb() lets go of it, so a
// test can remove the file, read its bytes or open it again as a later start would.
class SchemaMigratorTest : public ::testing::Test
{
protected:
    QString path() const { return dir.file(QStringLiteral("kalvoren_plus.db")); }

    SqliteConnection &db()
    {
        // After closeDb() this opens the same path again. A reference got earlier is dead by then,
        // so call db() anew instead of keeping it.
        if (!connection)
            connection = std::make_unique<SqliteConnection>(path());
        return *connection;
    }
    void closeDb() { connection.reset(); }

    // The fake clock is passed in so that the times a migration writes can be compared with
    // clock.nowSeconds().
    MigrationReport migrate() { return migrateToCurrent(db(), clock); }

    QStringList names(const QString &type)
    {
        // Names come in the order of creation, which the checks on index positions rely on;
        // SQLite's own entries, such as automatic indexes, are left out.
        QStringList out;
        for (const Row &r :
            db().query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? "
                                      "AND name NOT LIKE 'sqlite_%' ORDER BY rowid"),
                { type }))
            out << r.at(0).toString();
        return out;
    }
    bool hasIndex(const QString &name) { return names(QStringLiteral("index")).contains(name); }
    QStringList columnsOf(const QString &table)
    {
        // An unknown table gives an empty list, not an error, since SQLite returns no rows for it.
        QStringList out;
        for (const Row &r :
            db().query(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(table))))
            out << r.value(QStringLiteral("name")).toString();
        return out;
    }
    int userVersion() { return db().scalar(QStringLiteral("PRAGMA user_version")).toInt(); }
    int count(const QString &table)
    {
        return db()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoteIdentifier(table)))
            .toInt();
    }
    QVariant scalar(const QString &sql, const QVariantList &args = {})
    {
        return db().scalar(sql, args);
    }
    void exec(const QString &sql, const QVariantList &args = {}) { db().execute(sql, args); }

    /// The column set of every table of a freshly created ledger, for comparing upgraded ones.
    static QMap<QString, QSet<QString>> freshSchemaColumns()
    {
        test::TempDir fresh;
        // Declared after the directory, so the connection closes before the directory object is
        // destroyed.
        SqliteConnection c(fresh.file(QStringLiteral("fresh.db")));
        migrateToCurrent(c);
        QMap<QString, QSet<QString>> out;
        for (const Row &t :
            c.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                   "name NOT LIKE 'sqlite_%'"))) {
            QSet<QString> columns;
            for (const Row &r : c.query(QStringLiteral("PRAGMA table_info(%1)")
                                            .arg(quoteIdentifier(t.at(0).toString()))))
                columns << r.value(QStringLiteral("name")).toString();
            out.insert(t.at(0).toString(), columns);
        }
        return out;
    }
    // Columns are compared as sets because ALTER TABLE appends a column at the end, so an upgraded
    // table may have another column order than a new one.
    QMap<QString, QSet<QString>> schemaColumns()
    {
        QMap<QString, QSet<QString>> out;
        for (const QString &t : names(QStringLiteral("table"))) {
            const QStringList cols = columnsOf(t);
            out.insert(t, QSet<QString>(cols.cbegin(), cols.cend()));
        }
        return out;
    }

    // This and the two inserts below name only columns that a version-9 ledger has, so they work
    // on each version the tests build from there on.
    void insertBusiness(const QString &id)
    {
        exec(QStringLiteral("INSERT INTO businesses (id, user_id, name) VALUES (?, 'u1', ?)"),
            { id, id });
    }
    void insertCustomer(const QString &id, double balance)
    {
        exec(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, balance) "
                            "VALUES (?, 'u1', 'b1', ?, ?)"),
            { id, id, balance });
    }
    void insertSale(const QString &id, const QString &business, const QString &number,
        const QString &type = QStringLiteral("credit"), double total = 0,
        const QString &customer = {}, const QString &status = QStringLiteral("completed"),
        const QVariant &deletedAt = {})
    {
        exec(
            QStringLiteral("INSERT INTO sales (id, user_id, business_id, customer_id, sale_number, "
                           "sale_type, total_amount, status, deleted_at) "
                           "VALUES (?, 'u1', ?, ?, ?, ?, ?, ?, ?)"),
            { id, business, customer.isEmpty() ? QVariant() : customer, number, type, total, status,
                deletedAt });
    }

    // Comes before the connection, so it is destroyed after it and the file is closed by then.
    test::TempDir dir;
    FakeClock clock { QDateTime(QDate(2026, 9, 2), QTime(14, 0), Qt::UTC) };
    std::unique_ptr<SqliteConnection> connection;
};

/// The catalogue's 26 tables and those of this device alone: the customers' search keys, their
/// gram index (the full-text table, its three own tables and its mark), the mark of their sort
/// keys, the state of a placing of every key anew, the mark of the figures they carry, the
/// customers' kept totals, the versions the
/// sync keeps of each edit, the overdue figures (five tables, the state of their build and where
/// a fill of their spans stands), the
/// mark of the stock's balancing movements, the computer's id the sync names its edits by, where
/// an unfinished first download stands, the sales each customer's deletion here was made
/// knowing of and the records each product's deletion here was made knowing of.
constexpr int kTables = 49;
/// The search keys' own indexes, created after the query indexes.
constexpr int kSearchKeyIndexes = 5;
/// The overdue figures' own indexes.
constexpr int kOverdueFigureIndexes = 5;

QStringList queryIndexNames()
{
    // Asked of the migrator itself, so a new query index changes the expected counts and positions
    // without an edit here.
    QStringList out;
    for (const auto &[name, sql] : SchemaMigrator::queryIndexes())
        out << name;
    return out;
}

} // namespace

TEST_F(SchemaMigratorTest, NewEncryptedFileGetsTheWholeSchemaAtVersion25)
{
    QByteArray key(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(key.begin(), key.end());
    // SQLCipher wants the key before the first access to the database, and the page size straight
    // after the key, so both go before migrate().
    db().applyKey(key);
    db().exec(QStringLiteral("PRAGMA cipher_page_size = 4096"));

    const MigrationReport report = migrate();
    EXPECT_EQ(report.path, "create");
    EXPECT_EQ(report.versionFound, 0);
    EXPECT_EQ(report.versionNow, 25);
    EXPECT_EQ(userVersion(), 25);
    EXPECT_EQ(names(QStringLiteral("table")).size(), kTables);
    const QStringList indexes = names(QStringLiteral("index"));
    // An ASSERT, because the lines after it read positions such as 49 and would go out of range on
    // a shorter list.
    ASSERT_EQ(
        indexes.size(), 50 + queryIndexNames().size() + kSearchKeyIndexes + kOverdueFigureIndexes);
    EXPECT_EQ(indexes.first(), "idx_categories_business");
    // Position 49 is the last of the 50 indexes that come first; the query indexes start at 50, in
    // the migrator's own order.
    EXPECT_EQ(indexes[49], "ux_sales_business_number_aktif");
    EXPECT_EQ(indexes.mid(50, queryIndexNames().size()), queryIndexNames());
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);

    // Opening again: only the self-heal runs, nothing changes.
    const QString before = test::contentDump(db());
    EXPECT_EQ(migrate().path, "none");
    EXPECT_EQ(test::contentDump(db()), before);
}

TEST_F(SchemaMigratorTest, Version9KeepsRowsAndRecomputesOpeningBalances)
{
    // The rows are inserted after the ledger is built, because taking out columns drops tables and
    // creates them anew.
    test::makeLedgerAtVersion(db(), 9);
    EXPECT_TRUE(names(QStringLiteral("table")).contains(QStringLiteral("voice_drafts")));
    insertBusiness(QStringLiteral("b1"));
    insertCustomer(QStringLiteral("c1"), 100);
    insertCustomer(QStringLiteral("c2"), 40);
    const QString c1 = QStringLiteral("c1");
    insertSale(QStringLiteral("s1"), QStringLiteral("b1"), QStringLiteral("1"),
        QStringLiteral("credit"), 150, c1);
    insertSale(QStringLiteral("s2"), QStringLiteral("b1"), QStringLiteral("2"),
        QStringLiteral("payment"), 70, c1);
    // Neither a cancelled nor a soft-deleted sale explains any of the balance.
    insertSale(QStringLiteral("s3"), QStringLiteral("b1"), QStringLiteral("3"),
        QStringLiteral("credit"), 500, c1, QStringLiteral("cancelled"));
    insertSale(QStringLiteral("s4"), QStringLiteral("b1"), QStringLiteral("4"),
        QStringLiteral("credit"), 900, c1, QStringLiteral("pending"), 1700000000);
    // A cash sale is settled at once, so its 33 must not enter the opening balance.
    insertSale(QStringLiteral("s5"), QStringLiteral("b1"), QStringLiteral("5"),
        QStringLiteral("cash"), 33, c1);

    const MigrationReport report = migrate();
    EXPECT_EQ(report.path, "upgrade");
    EXPECT_EQ(report.versionFound, 9);
    EXPECT_EQ(userVersion(), 25);

    auto customer = [&](const char *id, const char *column) {
        return scalar(
            QStringLiteral("SELECT %1 FROM customers WHERE id = ?").arg(QLatin1String(column)),
            { QString::fromLatin1(id) })
            .toDouble();
    };
    // The opening balance is what the sales do not explain: 100 - (150 - 70) = 20. Counting the
    // cancelled 500 too would give -480. c2 has no sales, so its whole balance of 40 becomes the
    // opening balance.
    EXPECT_DOUBLE_EQ(customer("c1", "opening_balance"), 20);
    EXPECT_DOUBLE_EQ(customer("c1", "balance"), 100);
    EXPECT_DOUBLE_EQ(customer("c2", "opening_balance"), 40);
    EXPECT_EQ(count(QStringLiteral("sales")), 5);

    EXPECT_FALSE(names(QStringLiteral("table")).contains(QStringLiteral("voice_drafts")));
    EXPECT_FALSE(names(QStringLiteral("table")).contains(QStringLiteral("profiles")));
    EXPECT_EQ(schemaColumns(), freshSchemaColumns());
    EXPECT_TRUE(hasIndex(QStringLiteral("ux_sales_business_number_aktif")));
    // An upgrade creates the tables that were missing but not these indexes of theirs, so only the
    // columns are compared with a new file.
    for (const char *index : { "idx_orders_business", "idx_reminders_time", "idx_van_days_business",
             "idx_route_visits_customer", "idx_expenses_date" })
        EXPECT_FALSE(hasIndex(QString::fromLatin1(index))) << index;
}

TEST_F(SchemaMigratorTest, Version14GainsOrderTablesWithoutTheirIndexes)
{
    test::makeLedgerAtVersion(db(), 14);
    insertBusiness(QStringLiteral("b1"));
    migrate();
    EXPECT_EQ(userVersion(), 25);
    const QStringList tables = names(QStringLiteral("table"));
    EXPECT_TRUE(tables.contains(QStringLiteral("orders")));
    EXPECT_TRUE(tables.contains(QStringLiteral("order_items")));
    for (const char *index : { "idx_orders_business", "idx_orders_customer", "idx_orders_status",
             "idx_orders_delivery", "idx_order_items_order" })
        EXPECT_FALSE(hasIndex(QString::fromLatin1(index))) << index;
    EXPECT_TRUE(hasIndex(QStringLiteral("idx_sales_business"))) << "existing indexes stay";
    EXPECT_EQ(schemaColumns(), freshSchemaColumns());
    // The insert did not name business_mode, which version 14 already has; retail comes from the
    // column's default.
    EXPECT_EQ(scalar(QStringLiteral("SELECT business_mode FROM businesses")).toString(), "retail");
}

TEST_F(SchemaMigratorTest, Version20RenamesDuplicateLiveSaleNumbersThenBuildsTheIndex)
{
    test::makeLedgerAtVersion(db(), 20);
    insertBusiness(QStringLiteral("b1"));
    insertBusiness(QStringLiteral("b2"));
    // Five sales carry number 7. Within b1 the first live one keeps it and the later two get the
    // first 8 characters of their id, as in 7-bbbbbbbb; the deleted sale and the one of b2 do not
    // collide and stay as they are.
    insertSale(QStringLiteral("aaaaaaaa-1111"), QStringLiteral("b1"), QStringLiteral("7"));
    insertSale(QStringLiteral("bbbbbbbb-2222"), QStringLiteral("b1"), QStringLiteral("7"));
    insertSale(QStringLiteral("dddddddd-4444"), QStringLiteral("b1"), QStringLiteral("7"),
        QStringLiteral("credit"), 0, {}, QStringLiteral("completed"), 1700000000);
    insertSale(QStringLiteral("cccccccc-3333"), QStringLiteral("b1"), QStringLiteral("7"));
    insertSale(QStringLiteral("eeeeeeee-5555"), QStringLiteral("b2"), QStringLiteral("7"));

    migrate();

    struct Expect
    {
        const char *id;
        const char *number;
        int needsSync;
    };
    for (const Expect e : { Expect { "aaaaaaaa-1111", "7", 0 },
             Expect { "bbbbbbbb-2222", "7-bbbbbbbb", 1 }, Expect { "dddddddd-4444", "7", 0 },
             Expect { "cccccccc-3333", "7-cccccccc", 1 }, Expect { "eeeeeeee-5555", "7", 0 } }) {
        SCOPED_TRACE(e.id);
        const auto rows = db().query(QStringLiteral("SELECT sale_number, needs_sync, updated_at, "
                                                    "typeof(updated_at) FROM sales WHERE id = ?"),
            { QString::fromLatin1(e.id) });
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].at(0).toString(), QString::fromLatin1(e.number));
        // Only a renamed row is flagged for sync; flagging the others would report edits that did
        // not happen.
        EXPECT_EQ(rows[0].at(1).toInt(), e.needsSync);
        // typeof guards the stored form: an integer of seconds, where a date written as text would
        // break the comparison below.
        EXPECT_EQ(rows[0].at(3).toString(), "integer");
        if (e.needsSync) {
            // A rename is an edit: stamped now, and never before the version it renamed.
            EXPECT_GE(rows[0].at(2).toLongLong(), clock.nowSeconds());
        }
    }
    EXPECT_TRUE(hasIndex(QStringLiteral("ux_sales_business_number_aktif")));
    // aaaaaaaa-1111 still holds 7 in b1, so the new index refuses another live sale with it.
    EXPECT_THROW(
        insertSale(QStringLiteral("ffffffff-6666"), QStringLiteral("b1"), QStringLiteral("7")),
        DbError);
}

TEST_F(SchemaMigratorTest, Version20WhoseNumbersCannotBeMadeUniqueOpensWithoutTheIndex)
{
    test::makeLedgerAtVersion(db(), 20);
    insertBusiness(QStringLiteral("b1"));
    // Same first 8 characters: both later rows would become 7-abcdefgh.
    insertSale(QStringLiteral("first"), QStringLiteral("b1"), QStringLiteral("7"));
    insertSale(QStringLiteral("abcdefgh-1"), QStringLiteral("b1"), QStringLiteral("7"));
    insertSale(QStringLiteral("abcdefgh-2"), QStringLiteral("b1"), QStringLiteral("7"));
    test::LogCapture log;

    migrate();

    // The missing index does not stop the upgrade: the file reaches 25 and the failure shows as
    // one logged error.
    EXPECT_EQ(userVersion(), 25);
    EXPECT_FALSE(hasIndex(QStringLiteral("ux_sales_business_number_aktif")));
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT COUNT(*) FROM sales WHERE sale_number = '7'")).toInt(), 3)
        << "the renaming is undone with the index it was for";
    ASSERT_EQ(log.errors().size(), 1);
    EXPECT_TRUE(log.errors()[0].startsWith(QStringLiteral(
        "Migrasyon v20 → 21: satış numarası indeksi KURULAMADI (açılış sürdürülüyor): ")))
        << log.errors()[0].toStdString();
}

TEST_F(SchemaMigratorTest, Version21GainsMemberRightsOnlyWhereMissing)
{
    for (const bool alreadyThere : { false, true }) {
        SCOPED_TRACE(alreadyThere);
        // The connection is closed before its file is removed; the next db() then starts on an
        // empty file.
        closeDb();
        QFile::remove(path());
        // In the second round the ledger already has both columns but is stamped 21, so the step
        // must look before it adds: SQLite refuses a column that exists.
        test::makeLedgerAtVersion(db(), alreadyThere ? 22 : 21);
        exec(QStringLiteral("PRAGMA user_version = 21"));
        insertBusiness(QStringLiteral("b1"));
        exec(QStringLiteral(
            "INSERT INTO business_members (id, business_id, user_id) VALUES ('m1', 'b1', 'u1')"));

        migrate();

        EXPECT_EQ(userVersion(), 25);
        const QStringList columns = columnsOf(QStringLiteral("business_members"));
        EXPECT_EQ(columns.count(QStringLiteral("urun_yetkisi")), 1);
        EXPECT_EQ(columns.count(QStringLiteral("rapor_yetkisi")), 1);
        EXPECT_EQ(
            scalar(QStringLiteral("SELECT urun_yetkisi + rapor_yetkisi FROM business_members"))
                .toInt(),
            0);
        EXPECT_TRUE(
            columnsOf(QStringLiteral("supplier_payments")).contains(QStringLiteral("entry_type")));
    }
}

TEST_F(SchemaMigratorTest, Version5IsRebuiltAfterCountingUnsyncedRows)
{
    test::makeVersion5Ledger(db());
    // Version 5 tables take their values by position; the last one is needs_sync, here 1 for three
    // sales.
    for (int i = 0; i < 3; ++i)
        exec(QStringLiteral("INSERT INTO sales VALUES (?, 'b1', NULL, ?, 10, 1)"),
            { QStringLiteral("s%1").arg(i), QString::number(i) });
    exec(QStringLiteral("INSERT INTO sales VALUES ('synced', 'b1', NULL, '9', 10, 0)"));
    exec(QStringLiteral(
        "INSERT INTO customers VALUES ('c1', 'b1', 'Ayşe', 0, 1), ('c2', 'b1', 'Ali', 0, 1)"));
    test::LogCapture log;

    const MigrationReport report = migrate();

    EXPECT_EQ(report.path, "rebuild");
    EXPECT_EQ(report.versionFound, 5);
    EXPECT_EQ(userVersion(), 25);
    // Three sales and two customers make 5; the synced sale is not counted, and tables with
    // nothing unsynced do not appear in the list.
    ASSERT_EQ(log.errors().size(), 1);
    EXPECT_EQ(log.errors()[0],
        QStringLiteral("Yıkıcı göç 5 senkronlanmamış kaydı düşürdü (v5 → v25). "
                       "Tablo dağılımı: {customers: 2, sales: 3}"));
    const QStringList tables = names(QStringLiteral("table"));
    EXPECT_EQ(tables.size(), kTables);
    EXPECT_FALSE(tables.contains(QStringLiteral("voice_drafts")));
    // Every table is empty; the gram index's, the sort keys' and the figures' marks hold their
    // one row, at no key, and the gram index's own table of settings its merge setting.
    for (const QString &t : tables)
        EXPECT_EQ(count(t),
            t == QLatin1String("customer_search_grams_upto")
                    || t == QLatin1String("customer_search_grams_stat")
                    || t == QLatin1String("customer_search_sorted_upto")
                    || t == QLatin1String("customer_search_figures_upto")
                    || t == QLatin1String("overdue_figures_state")
                    || t == QLatin1String("stock_openings_mark")
                    || t == QLatin1String("sync_device")
                ? 1
                : 0)
            << t.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT upto FROM customer_search_grams_upto")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT upto FROM customer_search_sorted_upto")).toInt(), 0);
    // A rebuild creates everything anew, so here the index count equals that of a new file, unlike
    // after an upgrade from version 9 or 14.
    EXPECT_EQ(names(QStringLiteral("index")).size(),
        50 + queryIndexNames().size() + kSearchKeyIndexes + kOverdueFigureIndexes);
    EXPECT_EQ(schemaColumns(), freshSchemaColumns());
}

TEST_F(SchemaMigratorTest, RebuildWithNothingUnsyncedLogsNothing)
{
    test::makeVersion5Ledger(db());
    // needs_sync is 0: the row is lost in the rebuild, but no error is due, as nothing unsynced
    // goes with it.
    exec(QStringLiteral("INSERT INTO sales VALUES ('s1', 'b1', NULL, '1', 10, 0)"));
    test::LogCapture log;
    migrate();
    EXPECT_TRUE(log.errors().isEmpty());
    EXPECT_EQ(names(QStringLiteral("table")).size(), kTables);
}

TEST_F(SchemaMigratorTest, Version25WithoutExpensesGetsTheTableBack)
{
    test::makeLedgerAtVersion(db(), 25);
    // The version number says the file is current while a table and a column are missing, so only
    // the check made at each opening can find it.
    exec(QStringLiteral("DROP TABLE expenses"));
    test::removeColumn(db(), QStringLiteral("supplier_payments"), QStringLiteral("entry_type"));

    const MigrationReport report = migrate();

    EXPECT_EQ(report.path, "none");
    EXPECT_EQ(userVersion(), 25);
    EXPECT_TRUE(names(QStringLiteral("table")).contains(QStringLiteral("expenses")));
    EXPECT_TRUE(
        columnsOf(QStringLiteral("supplier_payments")).contains(QStringLiteral("entry_type")));
    // The table comes back without the index that went with it.
    EXPECT_FALSE(hasIndex(QStringLiteral("idx_expenses_business")));
}

TEST_F(SchemaMigratorTest, CurrentFileGetsTheQueryIndexesWithoutAVersionChange)
{
    test::makeLedgerAtVersion(db(), 25);
    // IF EXISTS, because the ledger made by the helper need not have these indexes.
    for (const QString &name : queryIndexNames())
        exec(QStringLiteral("DROP INDEX IF EXISTS ") + name);
    exec(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name) "
                        "VALUES ('c1', 'u1', 'b1', 'Ayşe')"));

    EXPECT_EQ(migrate().path, "none");
    EXPECT_EQ(userVersion(), 25);
    for (const QString &name : queryIndexNames())
        EXPECT_TRUE(hasIndex(name)) << name.toStdString();
    // A second opening finds them and builds nothing again.
    EXPECT_EQ(migrate().path, "none");
    EXPECT_EQ(names(QStringLiteral("index")).size(),
        50 + queryIndexNames().size() + kSearchKeyIndexes + kOverdueFigureIndexes);
    EXPECT_EQ(count(QStringLiteral("customers")), 1);
}

TEST_F(SchemaMigratorTest, AQueryIndexThatCannotBeBuiltIsLoggedAndTheFileStillOpens)
{
    test::makeLedgerAtVersion(db(), 25);
    // Dropped before the column goes, as removeColumn would otherwise create them again from SQL
    // that may name is_active.
    for (const QString &name : queryIndexNames())
        exec(QStringLiteral("DROP INDEX IF EXISTS ") + name);
    // A damaged file whose customers lost a column the list indexes need.
    test::removeColumn(db(), QStringLiteral("customers"), QStringLiteral("is_active"));
    test::LogCapture log;

    EXPECT_EQ(migrate().path, "none");
    EXPECT_EQ(userVersion(), 25);
    // This one does not depend on the lost column and is built all the same, so one index failing
    // does not stop the others.
    EXPECT_TRUE(hasIndex(QStringLiteral("idx_credits_open_by_customer")));
    EXPECT_FALSE(hasIndex(QStringLiteral("idx_customers_list_name")));
    ASSERT_FALSE(log.errors().isEmpty());
    EXPECT_TRUE(log.errors()[0].startsWith(
        QStringLiteral("Sorgu indeksi idx_customers_list_name KURULAMADI")))
        << log.errors()[0].toStdString();
}

TEST_F(SchemaMigratorTest, VersionAboveCurrentIsStampedCurrent)
{
    test::makeLedgerAtVersion(db(), 25);
    // The stamp goes down from 30 to 25, and the path reads upgrade although the version falls.
    exec(QStringLiteral("PRAGMA user_version = 30"));
    EXPECT_EQ(migrate().path, "upgrade");
    EXPECT_EQ(userVersion(), 25);
}

TEST_F(SchemaMigratorTest, FailingUpgradeStepLeavesTheFileExactlyAsItWas)
{
    // A version-9 ledger that an interrupted release already gave share_token: the step below
    // 18 adds it again and fails, after the steps below 11 to 17 have changed the file.
    test::makeLedgerAtVersion(db(), 9);
    db().exec(QStringLiteral("ALTER TABLE customers ADD COLUMN \"share_token\" TEXT NULL"));
    insertBusiness(QStringLiteral("b1"));
    insertCustomer(QStringLiteral("c1"), 100);
    insertSale(QStringLiteral("s1"), QStringLiteral("b1"), QStringLiteral("1"),
        QStringLiteral("credit"), 60, QStringLiteral("c1"));
    const QString contentBefore = test::contentDump(db());
    // Closed before the bytes are read, so that the file on disk is complete and no open
    // connection changes it.
    closeDb();
    const QByteArray bytesBefore = test::fileBytes(path());
    test::LogCapture log;

    // The second round opens the file anew and must fail the same way, which shows the first left
    // nothing behind.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_THROW(migrate(), DbError);
        EXPECT_EQ(test::contentDump(db()), contentBefore);
        EXPECT_EQ(scalar(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
        EXPECT_FALSE(db().inTransaction());
        closeDb();
        EXPECT_EQ(test::fileBytes(path()), bytesBefore);
    }
    // The failure reaches the caller as an exception only and is not logged as well.
    EXPECT_TRUE(log.errors().isEmpty());
}

TEST_F(SchemaMigratorTest, OnlyTablesAndColumnsOfTheSchemaReachAStatement)
{
    migrate();
    // Table and column names cannot be bound as parameters, so these methods accept just the names
    // the schema knows and throw invalid_argument for the rest.
    SchemaMigrator migrator(db(), clock);
    const QString before = test::contentDump(db());
    EXPECT_THROW(SchemaMigrator::schemaTable(QStringLiteral("customers\" ; DROP TABLE sales; --")),
        std::invalid_argument);
    // Even a table that older ledgers had is refused once the schema no longer lists it.
    EXPECT_THROW(migrator.createTable(QStringLiteral("voice_drafts")), std::invalid_argument);
    EXPECT_THROW(migrator.addColumn(QStringLiteral("customers"), QStringLiteral("x\" TEXT; --")),
        std::invalid_argument);
    // Asking about an unknown name is no error here; the answer is simply false.
    EXPECT_FALSE(migrator.columnExists(QStringLiteral("cus\"tomers"), QStringLiteral("id")));
    EXPECT_EQ(test::contentDump(db()), before);
}

TEST_F(SchemaMigratorTest, Version24GainsTheQueueIndexesAndKeepsQueuedActions)
{
    test::makeLedgerAtVersion(db(), 24);
    EXPECT_FALSE(hasIndex(QStringLiteral("idx_action_queue_due")));
    exec(QStringLiteral("INSERT INTO action_queue (id, action_type, payload, created_at,"
                        " next_try_at) VALUES ('a1', 'sync-upsert', '{}', 10, 10)"));

    const MigrationReport report = migrate();

    EXPECT_EQ(report.path, "upgrade");
    EXPECT_EQ(report.versionFound, 24);
    EXPECT_EQ(userVersion(), 25);
    EXPECT_TRUE(hasIndex(QStringLiteral("idx_action_queue_due")));
    EXPECT_TRUE(hasIndex(QStringLiteral("idx_action_queue_next_try")));
    // The queued action has to outlast the upgrade, which here only adds indexes to its table.
    EXPECT_EQ(count(QStringLiteral("action_queue")), 1);
}

TEST_F(SchemaMigratorTest, Version24WhoseQueueIndexExistsAlreadyKeepsItAndUpgrades)
{
    // A file an interrupted release left with one of the indexes: the step must not fail on it.
    test::makeLedgerAtVersion(db(), 24);
    exec(QStringLiteral("CREATE INDEX idx_action_queue_next_try ON action_queue (next_try_at)"));

    EXPECT_EQ(migrate().path, "upgrade");
    EXPECT_EQ(userVersion(), 25);
    // Finding one index in place must not keep the other from being built.
    EXPECT_TRUE(hasIndex(QStringLiteral("idx_action_queue_due")));
}
