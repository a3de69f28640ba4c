// The forms a record takes outside the database: its text form (also part of the write-check
// message), its JSON map with keys in column order and reals kept as reals, and the
// Value(x) / Value.absent() forms of the partial-write records.

#include "database/rows/records.h"

#include <gtest/gtest.h>

using namespace kp::db;

namespace {

// Builds a time in the machine's local zone from its wall-clock parts. The text form prints those
// parts without a zone mark, so the expected strings hold in whatever zone the tests run. The
// epoch milliseconds do change with the zone, which is why the JSON tests compute them through
// this same helper instead of spelling out a number.
QDateTime local(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

BusinessMember member()
{
    return BusinessMember { .id = "m1",
        .businessId = "b1",
        .userId = "u1",
        .role = "owner",
        .urunYetkisi = false,
        .raporYetkisi = false,
        .createdAt = local(2024, 5, 1, 9, 30, 0) };
}

// Leaves the nullable fields unset, phone and latitude among them, so the JSON test can see them
// as null. The two balances are whole numbers on purpose: 0.0 is where a real could slip into
// being written as an integer.
Customer customer()
{
    const QDateTime t = local(2024, 5, 1, 9, 30, 0);
    return Customer { .id = "c1",
        .userId = "u1",
        .businessId = "b1",
        .name = "Ayşe Yılmaz",
        .customerType = "individual",
        .balance = 0.0,
        .openingBalance = 0.0,
        .routeOrder = 0,
        .isActive = true,
        .isFavorite = false,
        .version = 1,
        .needsSync = false,
        .createdAt = t,
        .updatedAt = t };
}

} // namespace

TEST(RecordText, RowAndPartialWriteRecordsPrintTheirFieldsInColumnOrder)
{
    EXPECT_EQ(member().toString(),
        "BusinessMember(id: m1, businessId: b1, userId: u1, role: owner, urunYetkisi: false, "
        "raporYetkisi: false, createdAt: 2024-05-01 09:30:00.000)");

    // The three ids are plain arguments and the role comes in a partial record, so exactly four
    // fields are present. The text also lists rowid, which the row record's own text does not
    // have.
    const auto withRole = BusinessMembersCompanion::insert("m1", "b1", "u1", { .role = "owner" });
    EXPECT_EQ(withRole.toString(),
        "BusinessMembersCompanion(id: Value(m1), businessId: Value(b1), userId: Value(u1), "
        "role: Value(owner), urunYetkisi: Value.absent(), raporYetkisi: Value.absent(), "
        "createdAt: Value.absent(), rowid: Value.absent())");

    // Fields not named in the braces start out absent, so one name is enough to build a write of
    // one column.
    const VanDaysCompanion onlyStatus { .status = "open" };
    const QString text = onlyStatus.toString();
    EXPECT_TRUE(text.startsWith("VanDaysCompanion(id: Value.absent(), userId: Value.absent(), "));
    EXPECT_TRUE(text.contains("status: Value(open), notes: Value.absent()"));
    EXPECT_TRUE(text.endsWith("deletedAt: Value.absent(), rowid: Value.absent())"));

    // A present null is not the same as an absent field: this prints Value(null), while the
    // untouched version beside it prints Value.absent().
    const PaymentsCompanion onlyNotes { .notes = std::nullopt };
    EXPECT_TRUE(onlyNotes.toString().contains("notes: Value(null), version: Value.absent()"));
}

TEST(RecordText, EachKindPrintsInItsOwnForm)
{
    struct Case
    {
        QString text;
        const char *expected;
    };
    // Whole reals keep their ".0", text is printed without quotes, and milliseconds are padded to
    // three digits, so 7 becomes .007. A local time has no suffix while a UTC one ends in Z. An
    // SQL expression prints inside Value(...) just as a plain value does.
    const Case cases[] = {
        { fieldText(0.0), "0.0" },
        { fieldText(150.0), "150.0" },
        { fieldText(18.5), "18.5" },
        { fieldText(0.1), "0.1" },
        { fieldText(-2.25), "-2.25" },
        { fieldText(1e21), "1e+21" },
        { fieldText(qint64(-42)), "-42" },
        { fieldText(true), "true" },
        { fieldText(std::optional<QString>()), "null" },
        { fieldText(QString("çay, şeker")), "çay, şeker" },
        { fieldText(local(2024, 5, 1, 9, 30, 0, 7)), "2024-05-01 09:30:00.007" },
        { fieldText(QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC)),
            "2024-05-01 09:30:00.000Z" },
        { Value<double>(12.0).toString(), "Value(12.0)" },
        { Value<std::optional<QString>>(std::nullopt).toString(), "Value(null)" },
        { Value<qint64>().toString(), "Value.absent()" },
        { Value<qint64>::sql("\"version\" + 1").toString(), "Value(\"version\" + 1)" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.text, c.expected);
}

TEST(RecordJson, KeysFollowColumnOrderAndRealsStayReal)
{
    const OrderedJsonObject json = customer().toJson();
    // Stops the test here on a wrong count, since first() and last() below need a list that isn't
    // empty.
    ASSERT_EQ(json.size(), 30);
    EXPECT_EQ(json.keys().first(), "id");
    EXPECT_EQ(json.keys().last(), "deletedAt");
    EXPECT_TRUE(json.value("phone").isNull());
    EXPECT_TRUE(json.value("latitude").isNull());
    // Both fields hold zero, so the kind must come from the field's type and not from whether the
    // number is whole.
    EXPECT_TRUE(json.value("balance").isReal());
    EXPECT_TRUE(json.value("routeOrder").isInteger());
    EXPECT_EQ(json.value("createdAt").toInteger(), local(2024, 5, 1, 9, 30, 0).toMSecsSinceEpoch());
    // One search covers two rules: the reals keep ".0", and the two balances stand next to each
    // other in column order.
    EXPECT_TRUE(json.toJsonText().contains("\"balance\":0.0,\"openingBalance\":0.0,"));
    EXPECT_TRUE(json.toJsonText().contains("\"phone\":null,"));

    const qint64 created = local(2024, 5, 1, 9, 30, 0).toMSecsSinceEpoch();
    EXPECT_EQ(member().toJson().toJsonText(),
        QStringLiteral("{\"id\":\"m1\",\"businessId\":\"b1\",\"userId\":\"u1\",\"role\":"
                       "\"owner\",\"urunYetkisi\":false,\"raporYetkisi\":false,"
                       "\"createdAt\":%1}")
            .arg(created));
}

TEST(RecordJson, EveryRecordHasOneKeyPerFieldInItsTablesOrder)
{
    struct Case
    {
        QStringList keys;
        int count;
        // The first key of the run must be unique in the record, as it is used to find where the
        // run starts.
        QStringList expectedRun; // a run of keys that must stand together in this order
    };
    // Default-built records are enough, because a field without a value still gets its key. The
    // runs sit where tables differ: Category has lastSyncedAt right after serverUpdatedAt, while
    // Invoice has needsSync between them. For BusinessMember, SyncConflictRecord and SyncDeletion
    // the run is the whole key list.
    const Case cases[] = {
        { Business {}.toJson().keys(), 20,
            { "isActive", "lastSyncedAt", "version", "serverUpdatedAt" } },
        { BusinessMember {}.toJson().keys(), 7,
            { "id", "businessId", "userId", "role", "urunYetkisi", "raporYetkisi", "createdAt" } },
        { Category {}.toJson().keys(), 15, { "version", "serverUpdatedAt", "lastSyncedAt" } },
        { Product {}.toJson().keys(), 28, { "sku", "purchasePrice", "salePrice" } },
        { Sale {}.toJson().keys(), 24, { "saleDate", "status", "version" } },
        { SaleItem {}.toJson().keys(), 23, { "taxAmount", "totalAmount", "notes" } },
        { Order {}.toJson().keys(), 19, { "notes", "saleId", "deliveredAt" } },
        { OrderItem {}.toJson().keys(), 18, { "unitPrice", "totalAmount" } },
        { Reminder {}.toJson().keys(), 18, { "repeatRule", "notificationId", "isDone" } },
        { VanDay {}.toJson().keys(), 14, { "openedAt", "closedAt", "status", "notes" } },
        { VanMovement {}.toJson().keys(), 18, { "quantity", "type", "orderId" } },
        { Credit {}.toJson().keys(), 18, { "dueDate", "status" } },
        { Payment {}.toJson().keys(), 15, { "paymentMethod", "paymentDate", "notes" } },
        { Supplier {}.toJson().keys(), 16,
            { "deletedAt", "version", "serverUpdatedAt", "lastSyncedAt", "needsSync" } },
        { Invoice {}.toJson().keys(), 19, { "serverUpdatedAt", "needsSync", "lastSyncedAt" } },
        { StockMovement {}.toJson().keys(), 21, { "lastSyncedAt", "needsSync", "createdAt" } },
        { Note {}.toJson().keys(), 15, { "serverUpdatedAt", "needsSync", "lastSyncedAt" } },
        { OcrCorrection {}.toJson().keys(), 15, { "productCategory", "usageCount", "version" } },
        { SyncConflictRecord {}.toJson().keys(), 11,
            { "id", "businessId", "conflictTableName", "recordId", "localData", "serverData",
                "localVersion", "serverVersion", "resolution", "resolvedAt", "createdAt" } },
        { SyncDeletion {}.toJson().keys(), 5,
            { "id", "userId", "tableNameValue", "recordId", "deletedAt" } },
        { RouteVisit {}.toJson().keys(), 16, { "outcome", "note", "orderId", "collectedAmount" } },
        { SupplierPayment {}.toJson().keys(), 17, { "amount", "entryType", "paymentMethod" } },
        { DailyIncome {}.toJson().keys(), 15, { "notes", "incomeDate", "version" } },
        { Expense {}.toJson().keys(), 14, { "category", "description", "expenseDate" } },
        { ActionQueueItem {}.toJson().keys(), 9, { "createdAt", "nextTryAt", "lastError" } },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.keys.size(), c.count) << c.keys.join(',').toStdString();
        EXPECT_EQ(c.keys.first(), "id");
        const qsizetype at = c.keys.indexOf(c.expectedRun.first());
        // indexOf gives -1 for a missing key, and a slice taken from there would say nothing about
        // order. A failure here ends the whole test, so later records are not checked in that run.
        ASSERT_GE(at, 0) << c.expectedRun.first().toStdString();
        // For Sale this takes three keys starting at saleDate and expects saleDate, status,
        // version. A run cut short by the end of the list comes out shorter and so fails too.
        EXPECT_EQ(c.keys.mid(at, c.expectedRun.size()), c.expectedRun);
    }
}

TEST(OrderedJson, WritesTheFormsQJsonObjectWouldNot)
{
    OrderedJsonObject o;
    // "z" goes in before "a" because QJsonObject would sort them, and 12.0 is whole because it
    // would be written there as 12.
    o.insert("z", 12.0);
    // The qint64 makes this an integer value, written as 3 and not 3.0.
    o.insert("a", JsonValue(qint64(3)));
    // Covers the three escapes, quote, newline and backslash, while the Turkish letter must pass
    // through unescaped.
    o.insert("text", "\"tırnak\"\n\\");
    o.insert("none", nullptr);
    JsonArray list { 1, 2.5, "x" };
    o.insert("list", list);
    OrderedJsonObject inner;
    inner.insert("k", true);
    o.insert("inner", inner);
    o.insert("z", 13.0); // replaced where it stands
    EXPECT_EQ(o.toJsonText(),
        "{\"z\":13.0,\"a\":3,\"text\":\"\\\"tırnak\\\"\\n\\\\\",\"none\":null,"
        "\"list\":[1,2.5,\"x\"],\"inner\":{\"k\":true}}");
    // JSON has no way to write NaN, so it becomes null and the text stays valid.
    EXPECT_EQ(JsonValue(std::nan("")).toJsonText(), "null");
}
