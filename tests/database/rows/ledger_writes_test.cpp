// Records through a real connection: the defaults an insert leaves to the file, date-times
// stored as whole seconds, booleans and prefixes on the way back, the replace and update
// writes, and the announcement of changed tables after a commit.

#include "database/schema/seeded_ledger.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace kp::db;
using kp::test::SeededLedger;

namespace {

/// Inserts the record and reads its row back as JSON.
template <typename C> OrderedJsonObject insertAndRead(SqliteConnection &c, const C &record)
{
    // The record must carry an id, since the read below looks the row up by it.
    insertRecord(c, record);
    // Reading back through the row type shows what the database stored, including values the
    // companion never set. The result is dereferenced unchecked, so the row has to exist.
    return findRecordById<typename C::RowRecord>(c, record.id.value())->toJson();
}

// One table's insert with the values its row must then show. The lists are keyed by the JSON names
// of the fields, not by column names.
struct DefaultsCase
{
    // Used only to label a failed expectation.
    const char *table;
    // Receives the connection and a fixed time, for tables whose insert requires a date; the other
    // cases ignore the second argument.
    std::function<OrderedJsonObject(SqliteConnection &, const QDateTime &)> insert;
    QVector<std::pair<QString, JsonValue>> expected;
    QStringList nullKeys;
    // Keys that must hold the moment of the insert. A case that leaves this member out gets these
    // two; one that names its own list replaces them entirely.
    QStringList nowKeys = { "createdAt", "updatedAt" };
};

// Joined to the null keys of tables where these stamps are checked; a fresh row has none of them
// set.
const QStringList kSyncStamps = { "serverUpdatedAt", "lastSyncedAt", "deletedAt" };

} // namespace

TEST(InsertDefaults, AColumnLeftOutTakesItsDefault)
{
    // Values given to insert() may appear among the expected ones too, such as a product's
    // salePrice of 30.0, which shows that defaults do not overwrite them.
    const DefaultsCase cases[] = {
        { "businesses",
            [](auto &c, auto) {
                return insertAndRead(c, BusinessesCompanion::insert("b2", "u1", "Şube"));
            },
            { { "businessType", "retail" }, { "businessMode", "retail" }, { "currency", "TRY" },
                { "isActive", true }, { "version", 1 }, { "needsSync", false } },
            QStringList { "description", "address", "phone", "email", "taxNumber", "logoUrl" }
                + kSyncStamps },
        { "business_members",
            [](auto &c, auto) {
                // The empty braces stand for no null keys; they are needed to reach the last
                // member, which here expects createdAt alone.
                return insertAndRead(c, BusinessMembersCompanion::insert("m1", "b1", "u2"));
            },
            { { "role", "owner" }, { "urunYetkisi", false }, { "raporYetkisi", false } }, {},
            { "createdAt" } },
        { "categories",
            [](auto &c, auto) {
                return insertAndRead(c, CategoriesCompanion::insert("k1", "u1", "b1", "İçecek"));
            },
            { { "sortOrder", 0 }, { "isActive", true }, { "version", 1 }, { "needsSync", false } },
            QStringList { "description", "color" } + kSyncStamps },
        { "products",
            [](auto &c, auto) {
                return insertAndRead(c, ProductsCompanion::insert("p2", "u1", "b1", "Şeker", 30.0));
            },
            { { "purchasePrice", 0.0 }, { "salePrice", 30.0 }, { "taxRate", 18.0 },
                { "stockQuantity", 0.0 }, { "minStockLevel", 0.0 }, { "unit", "adet" },
                { "unitsPerBox", 1 }, { "purchaseUnit", "adet" }, { "saleUnit", "adet" },
                { "isActive", true }, { "isFavorite", false }, { "version", 1 },
                { "needsSync", false } },
            { "categoryId", "discountPrice", "barcode", "sku", "imageUrl" } },
        { "customers",
            [](auto &c, auto) {
                return insertAndRead(c, CustomersCompanion::insert("c2", "u1", "b1", "Mehmet"));
            },
            { { "customerType", "individual" }, { "balance", 0.0 }, { "openingBalance", 0.0 },
                { "routeOrder", 0 }, { "isActive", true }, { "isFavorite", false },
                { "version", 1 }, { "needsSync", false } },
            QStringList { "phone", "email", "address", "taxNumber", "taxOffice", "companyName",
                "notes", "shareToken", "shareTokenCreatedAt", "visitDays", "assignedUserId",
                "latitude", "longitude" }
                + kSyncStamps },
        { "sales",
            [](auto &c, auto) {
                // The subtotal stays 0.0 although the total is 12.5: a default is a fixed value
                // per column and is not worked out from the others. saleDate is stamped with the
                // current time as well.
                return insertAndRead(
                    c, SalesCompanion::insert("s2", "u1", "b1", "NAK-1", "cash", 12.5));
            },
            { { "paymentMethod", "cash" }, { "paymentStatus", "completed" },
                { "status", "completed" }, { "subtotal", 0.0 }, { "taxAmount", 0.0 },
                { "discountAmount", 0.0 }, { "paidAmount", 0.0 }, { "totalAmount", 12.5 } },
            { "customerId", "notes", "imageUrl" }, { "saleDate", "createdAt", "updatedAt" } },
        { "sale_items",
            [](auto &c, auto) {
                // The line total of 10.0 is passed in by the caller along with 2.0 and 5.0.
                return insertAndRead(
                    c, SaleItemsCompanion::insert("i1", "u1", "b1", "s1", "Çay", 2.0, 5.0, 10.0));
            },
            { { "unit", "adet" }, { "taxRate", 18.0 }, { "discountRate", 0.0 },
                { "discountAmount", 0.0 }, { "taxAmount", 0.0 } },
            { "productId", "productBarcode", "notes" } },
        { "orders",
            [](auto &c, auto) {
                return insertAndRead(c, OrdersCompanion::insert("o2", "u1", "b1", "c1", "SIP-2"));
            },
            { { "status", "draft" }, { "discountAmount", 0.0 }, { "totalAmount", 0.0 },
                { "version", 1 }, { "needsSync", false } },
            QStringList { "deliveryDate", "notes", "saleId", "deliveredAt" } + kSyncStamps },
        { "order_items",
            [](auto &c, auto) {
                return insertAndRead(
                    c, OrderItemsCompanion::insert("oi1", "u1", "b1", "o1", "Çay", 1.0, 5.0, 5.0));
            },
            { { "unit", "adet" } }, { "productId", "notes" } },
        { "reminders",
            [](auto &c, const QDateTime &t) {
                // The time passed in is required by this insert, so it is not listed among the
                // keys checked against the current time.
                return insertAndRead(c, RemindersCompanion::insert("r1", "u1", "b1", "Ara", t, 42));
            },
            { { "repeatRule", "once" }, { "isDone", false }, { "notificationId", 42 } },
            { "orderId", "customerId", "body" } },
        { "van_days",
            [](auto &c, const QDateTime &t) {
                return insertAndRead(c, VanDaysCompanion::insert("vd2", "u1", "b1", t));
            },
            { { "status", "open" }, { "version", 1 }, { "needsSync", false } },
            QStringList { "closedAt", "notes" } + kSyncStamps },
        { "van_movements",
            [](auto &c, auto) {
                return insertAndRead(
                    c, VanMovementsCompanion::insert("vm1", "u1", "b1", "vd1", "Çay", 3.0, "load"));
            },
            { { "unit", "adet" }, { "version", 1 }, { "needsSync", false } },
            { "productId", "orderId" } },
        { "credits",
            [](auto &c, auto) {
                return insertAndRead(c, CreditsCompanion::insert("cr2", "u1", "b1", "c1", 80.0));
            },
            { { "paidAmount", 0.0 }, { "status", "pending" }, { "version", 1 },
                { "needsSync", false } },
            QStringList { "saleId", "description", "imageUrl", "dueDate" } + kSyncStamps },
        { "payments",
            [](auto &c, auto) {
                return insertAndRead(c, PaymentsCompanion::insert("pay1", "u1", "b1", "cr1", 20.0));
            },
            { { "paymentMethod", "cash" }, { "version", 1 }, { "needsSync", false } }, { "notes" },
            { "paymentDate", "createdAt", "updatedAt" } },
        { "suppliers",
            [](auto &c, auto) {
                return insertAndRead(c, SuppliersCompanion::insert("sp2", "u1", "b1", "Depo"));
            },
            { { "version", 1 }, { "needsSync", false } },
            { "phone", "email", "address", "taxNumber", "notes" } },
        { "invoices",
            [](auto &c, auto) {
                // invoiceDate is filled with the current time like the two usual stamps, so the
                // list has to be spelled out.
                return insertAndRead(c, InvoicesCompanion::insert("inv2", "u1", "b1", "purchase"));
            },
            { { "totalAmount", 0.0 }, { "taxAmount", 0.0 }, { "status", "completed" },
                { "version", 1 }, { "needsSync", false } },
            QStringList { "supplierId", "invoiceNumber", "imageUrl", "notes" } + kSyncStamps,
            { "invoiceDate", "createdAt", "updatedAt" } },
        { "stock_movements",
            [](auto &c, auto) {
                // unitPrice stays null: nothing derives it from the 2.0 and 24.0 that are given.
                return insertAndRead(
                    c, StockMovementsCompanion::insert("sm1", "u1", "b1", "p1", "IN", 2.0, 24.0));
            },
            { { "unit", "adet" }, { "version", 1 }, { "needsSync", false } },
            { "invoiceId", "unitPrice", "referenceType", "referenceId", "notes" },
            { "movementDate", "createdAt", "updatedAt" } },
        { "notes",
            [](auto &c, auto) {
                // A new note starts with needsSync true, whereas a customer or product starts with
                // false. Changing either default changes what a plain insert marks for syncing.
                return insertAndRead(c, NotesCompanion::insert("n1", "u1", "b1", "Sipariş ver"));
            },
            { { "color", "#FFFFFF" }, { "isPinned", false }, { "isActive", true },
                { "needsSync", true }, { "version", 1 } },
            { "content" } },
        { "ocr_corrections",
            [](auto &c, auto) {
                return insertAndRead(
                    c, OcrCorrectionsCompanion::insert("oc1", "u1", "b1", "CAY", "Çay"));
            },
            { { "usageCount", 1 }, { "needsSync", false } }, { "aiParsed", "productCategory" } },
        { "sync_conflicts",
            [](auto &c, auto) {
                // The table's name comes back under the key conflictTableName, and the two
                // versions are given by the caller, not defaulted.
                return insertAndRead(c,
                    SyncConflictsCompanion::insert(
                        "x1", "b1", "customers", "c1", "{}", "{}", 2, 3));
            },
            { { "conflictTableName", "customers" }, { "localVersion", 2 }, { "serverVersion", 3 } },
            { "resolution", "resolvedAt" }, { "createdAt" } },
        { "route_visits",
            [](auto &c, const QDateTime &t) {
                return insertAndRead(
                    c, RouteVisitsCompanion::insert("v1", "u1", "b1", "c1", t, "no_sale"));
            },
            { { "collectedAmount", 0.0 }, { "outcome", "no_sale" } }, { "note", "orderId" } },
        { "supplier_payments",
            [](auto &c, auto) {
                // Here too needsSync starts as true, and the entry type falls back to "payment".
                return insertAndRead(
                    c, SupplierPaymentsCompanion::insert("sp_p1", "u1", "b1", "sp1", 100.0));
            },
            { { "entryType", "payment" }, { "paymentMethod", "cash" }, { "needsSync", true },
                { "version", 1 } },
            { "receiptNumber", "notes" }, { "paymentDate", "createdAt", "updatedAt" } },
        { "daily_incomes",
            [](auto &c, const QDateTime &t) {
                return insertAndRead(c, DailyIncomesCompanion::insert("d1", "u1", "b1", 250.0, t));
            },
            { { "incomeType", "pos" }, { "needsSync", true } }, { "description", "notes" } },
        { "expenses",
            [](auto &c, const QDateTime &t) {
                return insertAndRead(
                    c, ExpensesCompanion::insert("e1", "u1", "b1", 40.0, "kira", t));
            },
            { { "needsSync", true }, { "version", 1 } }, { "description" } },
        { "action_queue",
            [](auto &c, auto) {
                // Built field by field rather than through insert(). nextTryAt defaults to the
                // current time, the same as createdAt.
                return insertAndRead(c,
                    ActionQueueCompanion {
                        .id = "a1", .actionType = "sync-upsert", .payload = "{}" });
            },
            { { "priority", 0 }, { "attemptCount", 0 }, { "maxRetries", 10 } }, { "lastError" },
            { "createdAt", "nextTryAt" } },
        { "sync_deletions",
            [](auto &c, auto) {
                // Written as plain SQL, so the default of deletedAt has to come from the table
                // itself. The name column is read back as tableNameValue.
                c.execute("INSERT INTO sync_deletions (id, user_id, table_name, record_id) VALUES "
                          "(?, ?, ?, ?)",
                    { "del1", "u1", "notes", "n9" });
                return findRecordById<SyncDeletion>(c, "del1")->toJson();
            },
            { { "tableNameValue", "notes" } }, {}, { "deletedAt" } },
    };
    for (const DefaultsCase &k : cases) {
        // A new ledger for each case, so rows from one insert cannot clash with or influence the
        // next.
        SeededLedger ledger;
        // Both readings are cut to whole seconds, as the stored stamp is. An insert at 1000.7 s is
        // stored as 1000 and still lies within a range that starts at 1000.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const OrderedJsonObject row = k.insert(ledger.c, ledger.noon);
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        for (const auto &[key, value] : k.expected)
            EXPECT_EQ(row.value(key), value) << k.table << "." << key.toStdString();
        for (const QString &key : k.nullKeys)
            EXPECT_TRUE(row.value(key).isNull()) << k.table << "." << key.toStdString();
        for (const QString &key : k.nowKeys) {
            // JSON carries milliseconds, hence the factor of 1000. The remainder test shows that
            // no fraction of a second was kept.
            const qint64 ms = row.value(key).toInteger();
            EXPECT_TRUE(ms % 1000 == 0 && ms >= before * 1000 && ms <= after * 1000)
                << k.table << "." << key.toStdString() << " = " << ms;
        }
    }
}

// Each case is written through a companion, then checked twice: as the raw column value and as the
// field of the record read back.
TEST(StoredForms, DateTimesAreWholeSecondsAndComeBackAsLocalTime)
{
    SeededLedger ledger;
    struct Case
    {
        QDateTime written;
        // The raw integer expected in the column, counted in seconds since the epoch.
        qint64 storedSeconds;
    };
    // The 789 milliseconds are there to be lost; the text comparison after the loop expects
    // ".000".
    const QDateTime noonish(QDate(2024, 1, 1), QTime(12, 34, 56, 789), Qt::LocalTime);
    const Case cases[] = {
        { noonish, noonish.toSecsSinceEpoch() },
        { QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC), -1 }, // truncated toward zero
        { QDateTime(QDate(2024, 1, 1), QTime(9, 0, 0, 999), Qt::UTC),
            QDateTime(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC).toSecsSinceEpoch() },
    };
    int n = 0;
    for (const Case &k : cases) {
        // Ids follow the order of the cases, so "vd-1" is the local-time one that the checks after
        // the loop use.
        const QString id = QStringLiteral("vd-%1").arg(++n);
        insertRecord(ledger.c, VanDaysCompanion::insert(id, "u1", "b1", k.written));
        const QVariant stored
            = ledger.c.scalar("SELECT opened_at FROM van_days WHERE id = ?", { id });
        // The type matters as much as the value: a real or a text would show that the time was not
        // bound as an integer.
        EXPECT_EQ(stored.metaType().id(), QMetaType::LongLong);
        EXPECT_EQ(stored.toLongLong(), k.storedSeconds);
        const VanDay back = *findRecordById<VanDay>(ledger.c, id);
        EXPECT_EQ(back.openedAt.toMSecsSinceEpoch(), k.storedSeconds * 1000);
        // Holds for the two cases written in UTC as well. The moment is kept, but the time zone it
        // was written in is not.
        EXPECT_EQ(back.openedAt.timeSpec(), Qt::LocalTime);
    }
    EXPECT_EQ(
        fieldText(findRecordById<VanDay>(ledger.c, "vd-1")->openedAt), "2024-01-01 12:34:56.000");

    // A text in a date-time column (what CURRENT_TIMESTAMP would store) makes the row unreadable.
    ledger.c.execute(
        "UPDATE van_days SET opened_at = '2026-09-02 14:00:00' WHERE id = ?", { "vd-1" });
    // The update above goes through, so a value of the wrong type is noticed only when the row is
    // read.
    EXPECT_THROW(findRecordById<VanDay>(ledger.c, "vd-1"), RowReadError);
}

TEST(StoredForms, BooleansAndNumbersAreReadByTheirKind)
{
    // Names and values are matched by position, so the two lists must keep the same order and
    // length. Building the row by hand allows a value such as 2 in a boolean column.
    auto names = std::make_shared<const QStringList>(QStringList {
        "id", "business_id", "user_id", "role", "urun_yetkisi", "rapor_yetkisi", "created_at" });
    const BusinessMember m = BusinessMember::fromRow(
        Row(names, { "m1", "b1", "u1", "admin", qlonglong(2), qlonglong(0), qlonglong(60) }));
    // A stored 2 counts as true, so the reading does not depend on the value being exactly 1.
    EXPECT_TRUE(m.urunYetkisi);
    EXPECT_FALSE(m.raporYetkisi);
    // The stored 60 is taken as seconds, giving one minute after the epoch.
    EXPECT_EQ(m.createdAt, QDateTime::fromSecsSinceEpoch(60));

    // A real in an integer column is truncated; an integer in a real column is a real.
    SeededLedger ledger;
    insertRecord(ledger.c, CategoriesCompanion::insert("k1", "u1", "b1", "İçecek"));
    ledger.c.execute("UPDATE categories SET sort_order = 2.9 WHERE id = 'k1'");
    // Rounding would have given 3.
    EXPECT_EQ(findRecordById<Category>(ledger.c, "k1")->sortOrder, 2);
    ledger.c.execute("UPDATE products SET sale_price = 7 WHERE id = 'p1'");
    // The ".0" shows that the field is a real number, even though the update wrote a whole 7.
    EXPECT_EQ(
        findRecordById<Product>(ledger.c, "p1")->toJson().value("salePrice").toJsonText(), "7.0");
}

TEST(StoredForms, APrefixedRowIsReadUnderItsPrefixOnly)
{
    SeededLedger ledger;
    // Each column is selected under a dotted name, for example c.id AS "c.id"; arg() fills both
    // places of the pattern.
    QStringList aliased;
    for (const ColumnDef &col : Credit::table().columns())
        aliased << QStringLiteral("c.%1 AS \"c.%1\"").arg(QLatin1String(col.name));
    // The extra column named plain id is a decoy. A reader that ignored the prefix would return
    // "unprefixed" instead of "cr1".
    const auto rows = ledger.c.query(
        "SELECT " + aliased.join(", ") + ", 'unprefixed' AS id FROM credits c WHERE c.id = 'cr1'");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(Credit::fromRow(rows[0], "c").id, "cr1");
    EXPECT_EQ(mapRows<Credit>(rows, "c").first(), Credit::fromRow(rows[0], "c"));
    EXPECT_THROW(Credit::fromRow(rows[0]), RowReadError); // user_id is not there unprefixed

    // Copies the row without one column. The name and its value are removed at the same index so
    // that the rest stay aligned; the column must be present, or there is no index to remove.
    auto without = [&](const char *column) {
        QStringList names = rows[0].names();
        QVariantList values = rows[0].values();
        const qsizetype at = names.indexOf(column);
        names.removeAt(at);
        values.removeAt(at);
        return Row(std::make_shared<const QStringList>(names), values);
    };
    // A missing required column is an error, while a missing nullable one simply reads as no
    // value.
    EXPECT_THROW(Credit::fromRow(without("c.status"), "c"), RowReadError);
    EXPECT_FALSE(Credit::fromRow(without("c.sale_id"), "c").saleId.has_value());
}

TEST(Writes, AFailedCheckOrAnExistingIdWritesNothing)
{
    SeededLedger ledger;
    // The companion is filled directly and leaves out the sale price, which
    // ProductsCompanion::insert() takes as an argument. The insert is refused with
    // InvalidDataError.
    EXPECT_THROW(
        AppDatabase::insertProduct(ledger.c,
            ProductsCompanion { .id = "p2", .userId = "u1", .businessId = "b1", .name = "Şeker" }),
        InvalidDataError);
    EXPECT_FALSE(findRecordById<Product>(ledger.c, "p2"));
    // A try block instead of EXPECT_THROW, because the caught error is examined: it must be a
    // constraint failure, not just some database error.
    try {
        AppDatabase::insertCustomer(ledger.c, CustomersCompanion::insert("c1", "u1", "b1", "Yeni"));
        FAIL() << "a second row with one id was accepted";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.isConstraint());
    }
    // The seeded name is still there, so the refused insert did not overwrite the existing row.
    EXPECT_EQ(findRecordById<Customer>(ledger.c, "c1")->name, "Ayşe");
}

TEST(Writes, AWholeRowReplaceWritesTheRecordAsItIs)
{
    SeededLedger ledger;
    AppDatabase::insertCustomer(
        ledger.c, CustomersCompanion::insert("c2", "u1", "b1", "Ali", { .phone = "0555" }));
    const Customer stored = *findRecordById<Customer>(ledger.c, "c2");
    // Setting phone to nullopt means "clear it", which differs from leaving the field out, where
    // copyWith keeps the old value.
    const Customer changed = stored.copyWith(
        { .name = "Ali Veli", .phone = std::nullopt, .balance = 15.5, .needsSync = true });
    EXPECT_TRUE(AppDatabase::replaceCustomer(ledger.c, changed));
    // Comparing whole records also covers the cleared phone and the columns that were not changed.
    EXPECT_EQ(*findRecordById<Customer>(ledger.c, "c2"), changed);

    // An unknown id returns false and adds no row, so a replace never acts as an insert.
    EXPECT_FALSE(AppDatabase::replaceCustomer(ledger.c, changed.copyWith({ .id = "nope" })));
    EXPECT_FALSE(findRecordById<Customer>(ledger.c, "nope"));

    // The checks that guard an insert apply to a replace too; an empty name is refused.
    EXPECT_THROW(
        AppDatabase::replaceCustomer(ledger.c, changed.copyWith({ .name = "" })), InvalidDataError);

    AppDatabase::insertDailyIncome(ledger.c,
        DailyIncomesCompanion::insert("d1", "u1", "b1", 10.0, ledger.noon, { .notes = "kasa" }));
    const DailyIncome income = *findRecordById<DailyIncome>(ledger.c, "d1");
    // Same rule for a second table: the note "kasa" is cleared because the record holds null
    // there.
    EXPECT_TRUE(AppDatabase::replaceDailyIncome(
        ledger.c, income.copyWith({ .amount = 30.0, .notes = std::nullopt })));
    const DailyIncome back = *findRecordById<DailyIncome>(ledger.c, "d1");
    EXPECT_EQ(back.amount, 30.0);
    EXPECT_FALSE(back.notes);
}

TEST(Writes, ASupplierReplaceKeepsWhatItsRecordLeavesOut)
{
    SeededLedger ledger;
    AppDatabase::insertSupplier(ledger.c,
        SuppliersCompanion::insert("sp2", "u1", "b1", "Depo", { .phone = "0212", .version = 4 }));
    const Supplier stored = *findRecordById<Supplier>(ledger.c, "sp2");
    // The companion made from this record has no way to say "set the phone to null": the cleared
    // phone arrives as absent. The version goes from 4 to 5.
    const Supplier deleted = stored.copyWith(
        { .phone = std::nullopt, .deletedAt = ledger.noon, .version = stored.version + 1 });
    // Takes a companion, unlike replaceCustomer, which takes the record. This is why a null in the
    // record does not clear the column here.
    EXPECT_TRUE(AppDatabase::replaceSupplier(ledger.c, deleted.toCompanion()));
    const Supplier back = *findRecordById<Supplier>(ledger.c, "sp2");
    EXPECT_EQ(back.phone, "0212"); // absent without a default: kept
    EXPECT_EQ(back.deletedAt, ledger.noon);
    EXPECT_EQ(back.version, 5);

    // Absent columns that have a default take it.
    EXPECT_TRUE(AppDatabase::replaceSupplier(
        ledger.c, SuppliersCompanion::insert("sp2", "u1", "b1", "Depo")));
    // The version falls from 5 back to 1, since this companion does not carry one. A caller that
    // wants to keep the version has to pass it.
    EXPECT_EQ(findRecordById<Supplier>(ledger.c, "sp2")->version, 1);
}

TEST(Writes, APartialUpdateWritesOnlyThePresentFields)
{
    SeededLedger ledger;
    // With no field present there is nothing to write, so the count is 0 even though p1 exists.
    EXPECT_EQ(updateRecordById(ledger.c, "p1", ProductsCompanion {}), 0);
    EXPECT_EQ(updateRecordById(ledger.c, "nope", ProductsCompanion { .name = "X" }), 0);
    // The value is an SQL expression that the database evaluates against the row's current
    // version, so no earlier read is needed.
    EXPECT_EQ(updateRecordById(ledger.c, "p1",
                  ProductsCompanion { .version = Value<qint64>::sql("\"version\" + 1") }),
        1);

    // Marks the row instead of deleting it: it becomes inactive, gets both stamps from the time
    // passed in and is flagged for syncing, while the name stays as it was.
    EXPECT_EQ(AppDatabase::softDeleteProduct(ledger.c, "p1", ledger.noon), 1);
    const Product p = *findRecordById<Product>(ledger.c, "p1");
    EXPECT_FALSE(p.isActive);
    EXPECT_TRUE(p.needsSync);
    EXPECT_EQ(p.deletedAt, ledger.noon);
    EXPECT_EQ(p.updatedAt, ledger.noon);
    EXPECT_EQ(p.name, "Çay");
    EXPECT_EQ(p.version, 2);

    // The fields that are present are still checked, so a partial update cannot blank the name.
    EXPECT_THROW(
        updateRecordById(ledger.c, "p1", ProductsCompanion { .name = "" }), InvalidDataError);
    // The soft-deleted product can still be selected, and it is the one inactive row.
    EXPECT_EQ(selectRecords<Product>(ledger.c, "\"is_active\" = ?", { false }).size(), 1);
}

TEST(TableChanges, ACommittedWriteAnnouncesItsTablesAndARollbackNothing)
{
    kp::test::TestLedger ledger { { .foreignKeys
        = false } }; // the rolled-back product has no business
    AppDatabase &db = ledger.database();
    // The spy has to be connected before the first write, or an early signal would go unseen.
    QSignalSpy spy(&db, &AppDatabase::tablesChanged);

    // The error is thrown after the insert has run, so there is a real change to undo. It passes
    // through both inTransaction and runSync to reach the caller.
    EXPECT_THROW(db.runSync([](SqliteConnection &c) {
        inTransaction(c, [&] {
            AppDatabase::insertProduct(c, ProductsCompanion::insert("p1", "u1", "b1", "Çay", 5.0));
            throw DbError(1, 1, "vazgeçildi");
        });
    }),
        DbError);
    // Two tables are written in one transaction, which must give one signal naming both, not one
    // signal per insert.
    db.runSync([](SqliteConnection &c) {
        inTransaction(c, [&] {
            AppDatabase::insertBusiness(c, BusinessesCompanion::insert("b1", "u1", "Bakkal"));
            AppDatabase::insertCustomer(c, CustomersCompanion::insert("c1", "u1", "b1", "Ayşe"));
        });
    });
    // wait() runs the event loop and returns true only if the signal arrives during the wait, so
    // the announcement comes after runSync has returned.
    ASSERT_TRUE(spy.wait(5000));
    // A count of one also shows that the rolled-back insert sent nothing; "products" is missing
    // from the set for the same reason.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(
        spy.at(0).at(0).value<QSet<QString>>(), (QSet<QString> { "businesses", "customers" }));
    // Confirms that the rollback removed the row itself, not just its announcement.
    EXPECT_EQ(db.runSync([](SqliteConnection &c) {
                    return c.scalar("SELECT COUNT(*) FROM products");
                }).toInt(),
        0);

    // The condition is false for every row, so the statement succeeds without changing anything.
    db.runSync([](SqliteConnection &c) { c.execute("UPDATE customers SET name = 'x' WHERE 0"); });
    // This real change follows so that there is a signal to wait for. Had the empty update been
    // announced separately, the count could reach 3 instead of 2.
    db.runSync([](SqliteConnection &c) { c.execute("DELETE FROM customers WHERE 1"); });
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_EQ(spy.count(), 2); // the update that changed nothing was not announced
    EXPECT_EQ(spy.at(1).at(0).value<QSet<QString>>(), QSet<QString> { "customers" });
}
