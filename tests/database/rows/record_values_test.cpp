// Records as values: equality and hash over every field, copyWith that can clear a nullable
// field, the column maps a whole-row write takes, and the supplier's partial-write record.

#include "database/rows/records.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kp::db;

namespace {

// One fixed local time shared by the builders below, so two records built separately differ only
// in what a test changes. It is of the local kind, which the equality test relies on when it
// converts it to UTC.
const QDateTime kTime = QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::LocalTime);

// Phone and position are filled in so that clearing them can be seen; email is left unset and
// serves as a column that is null from the start.
Customer customer()
{
    return Customer { .id = "c1",
        .userId = "u1",
        .businessId = "b1",
        .name = "Ayşe",
        .phone = "0532 000 00 00",
        .customerType = "individual",
        .balance = 10.0,
        .latitude = 41.0,
        .longitude = 29.0,
        .isActive = true,
        .version = 1,
        .createdAt = kTime,
        .updatedAt = kTime };
}

// The total follows the quantity, 2.0 giving 10.0 and 2.5 giving 12.5, so items of different
// quantity differ in two fields.
SaleItem saleItem(double quantity)
{
    return SaleItem { .id = "i1",
        .userId = "u1",
        .businessId = "b1",
        .saleId = "s1",
        .productName = "Çay",
        .quantity = quantity,
        .unit = "adet",
        .unitPrice = 5.0,
        .totalAmount = quantity * 5.0,
        .createdAt = kTime,
        .updatedAt = kTime };
}

// Leaves five nullable fields unset: description, notes, serverUpdatedAt, lastSyncedAt and
// deletedAt. That is why its column map has 10 entries of 15 when nulls are skipped.
DailyIncome income()
{
    return DailyIncome { .id = "d1",
        .userId = "u1",
        .businessId = "b1",
        .incomeType = "pos",
        .amount = 250.0,
        .incomeDate = kTime,
        .version = 1,
        .needsSync = true,
        .createdAt = kTime,
        .updatedAt = kTime };
}

} // namespace

// What the compiler must refuse: an insert constructor without its required values, and a
// field value that would narrow on its way into the record.
template <typename C, typename... Args>
concept InsertableWith = requires(Args... args)
{
    // Inside the concept, a call that doesn't compile makes the answer false instead of stopping
    // the build, so the refusals below can be asserted.
    C::insert(args...);
};
static_assert(InsertableWith<ProductsCompanion, QString, QString, QString, QString, double>);
static_assert(!InsertableWith<ProductsCompanion, QString, QString, QString, QString>);
static_assert(!InsertableWith<SaleItemsCompanion, QString, QString, QString, QString, QString>);
static_assert(!InsertableWith<RemindersCompanion, QString, QString, QString, QString, QDateTime>);
static_assert(!InsertableWith<ExpensesCompanion, QString, QString, QString, double, QString>);
static_assert(!InsertableWith<ActionQueueCompanion, QString, QString, QString>);
static_assert(std::is_constructible_v<Value<qint64>, int>);
// An int widens into qint64 without loss, but a double could lose its fraction, so it is refused.
// The next line refuses a string literal, which C++ would otherwise turn into true as a pointer.
static_assert(!std::is_constructible_v<Value<qint64>, double>);
static_assert(!std::is_constructible_v<Value<bool>, const char *>);
static_assert(std::is_constructible_v<Value<std::optional<QString>>, std::nullopt_t>);
// Null is accepted only where the field's type is optional, so a required column can't be given
// null by mistake.
static_assert(!std::is_constructible_v<Value<QString>, std::nullopt_t>);

TEST(RecordEquality, EveryFieldTakesPartAndEqualRecordsHashAlike)
{
    EXPECT_EQ(customer(), customer());
    // Equal records must hash alike, or lookups in hashed containers would miss them.
    EXPECT_EQ(qHash(customer()), qHash(customer()));

    Customer later = customer();
    later.updatedAt = kTime.addSecs(1);
    EXPECT_NE(later, customer());

    EXPECT_NE(saleItem(2.0), saleItem(2.5));

    SaleItem negativeZero = saleItem(2.0);
    // -0.0 equals 0.0 though their bits differ, so the hash may not be taken from the raw bits.
    negativeZero.discountAmount = -0.0;
    EXPECT_EQ(negativeZero, saleItem(2.0));
    EXPECT_EQ(qHash(negativeZero), qHash(saleItem(2.0)));

    SaleItem notANumber = saleItem(2.0);
    // NaN is unequal even to itself. The record still equals itself because it is the same object,
    // while a copy is compared field by field and differs.
    notANumber.taxRate = std::nan("");
    EXPECT_EQ(notANumber, notANumber); // the same object
    EXPECT_NE(notANumber, SaleItem(notANumber));

    Customer utc = customer();
    // QDateTime's own comparison looks at the instant and would call these equal; record equality
    // also tells the zone kinds apart.
    utc.createdAt = kTime.toUTC(); // the same instant in another zone kind
    EXPECT_NE(utc, customer());

    Customer noPhone = customer();
    noPhone.phone.reset();
    EXPECT_NE(noPhone, customer());
}

TEST(RecordEquality, PartialWriteRecordsCompareTheirPresentFields)
{
    const auto byInsert = CustomersCompanion::insert("c1", "u1", "b1", "Ayşe");
    const CustomersCompanion byPlain {
        .id = "c1", .userId = "u1", .businessId = "b1", .name = "Ayşe"
    };
    EXPECT_EQ(byInsert, byPlain);
    EXPECT_EQ(qHash(byInsert), qHash(byPlain));

    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_NE(byPlain, (CustomersCompanion { .id = "c1", .userId = "u1", .businessId = "b1" }));
    // A present null writes null and an absent field writes nothing, so the two records must not
    // be equal.
    EXPECT_NE((CustomersCompanion { .phone = std::nullopt }), CustomersCompanion {});
    EXPECT_EQ(CustomersCompanion {}, CustomersCompanion {});
}

TEST(CopyWith, GivenFieldsReplaceAndAPresentNullClears)
{
    const Customer base = customer();
    // Empty braces make a partial record with every field absent, so nothing is replaced.
    EXPECT_EQ(base.copyWith({}), base);
    EXPECT_EQ(
        base.copyWith({ .phone = Value<std::optional<QString>>::absent() }).phone, base.phone);
    EXPECT_FALSE(base.copyWith({ .phone = std::nullopt }).phone.has_value());

    const Customer noPosition
        = base.copyWith({ .latitude = std::nullopt, .longitude = std::nullopt });
    EXPECT_FALSE(noPosition.latitude || noPosition.longitude);
    EXPECT_EQ(base.latitude, 41.0); // the original is unchanged

    const Credit credit { .id = "cr1",
        .userId = "u1",
        .businessId = "b1",
        .customerId = "c1",
        .totalAmount = 100.0,
        .status = "pending",
        .createdAt = kTime,
        .updatedAt = kTime };
    const Credit paid = credit.copyWith({ .paidAmount = 100.0, .status = "paid" });
    EXPECT_NE(paid, credit);
    // Setting the two fields back gives a record equal to the first, which shows that copyWith
    // touches nothing else, updatedAt included. It also relies on paidAmount being 0.0 when left
    // out.
    EXPECT_EQ(paid.copyWith({ .paidAmount = 0.0, .status = "pending" }), credit);

    const Product product { .id = "p1", .categoryId = "k1", .name = "Çay", .salePrice = 5.0 };
    EXPECT_EQ(product.copyWith({ .name = "Demlik" }).categoryId, "k1");
    EXPECT_FALSE(product.copyWith({ .categoryId = std::nullopt }).categoryId);

    DailyIncome withNotes = income();
    // Notes must have a value first, or the clearing below would prove nothing.
    withNotes.notes = "kasa";
    const DailyIncome saved = withNotes.copyWith({ .amount = 300.0, .notes = std::nullopt });
    EXPECT_FALSE(saved.notes);
    EXPECT_EQ(saved.amount, 300.0);
    EXPECT_EQ(saved.incomeDate, withNotes.incomeDate);
}

// With true, toColumns leaves out nullable fields that have no value, so a write keeps what is
// stored; with false it includes them as null, so a write clears them. The bare product shows
// both: 28 columns in all, or 19 once its nine unset ones are left out.
TEST(RowColumns, NullableFieldsWithoutAValueFollowTheSwitch)
{
    struct Case
    {
        const char *what;
        ColumnValues columns;
        int size;
        QStringList absent; // columns left out
    };
    const Product bareProduct { .id = "p1",
        .userId = "u1",
        .businessId = "b1",
        .name = "Çay",
        .salePrice = 5.0,
        .createdAt = kTime,
        .updatedAt = kTime };
    // Fills the five fields income() leaves unset, so the switch makes no difference and both maps
    // have 15 columns.
    DailyIncome full = income();
    full.description = "öğle";
    full.notes = "";
    full.serverUpdatedAt = kTime;
    full.lastSyncedAt = kTime;
    full.deletedAt = kTime;
    const Customer noPosition
        = customer().copyWith({ .latitude = std::nullopt, .longitude = std::nullopt });
    const Case cases[] = {
        { "product, set", bareProduct.toColumns(true), 19,
            { "category_id", "description", "barcode", "sku", "discount_price", "image_url",
                "server_updated_at", "last_synced_at", "deleted_at" } },
        { "product, clear", bareProduct.toColumns(false), 28, {} },
        { "income, set", income().toColumns(true), 10,
            { "description", "notes", "server_updated_at", "last_synced_at", "deleted_at" } },
        { "income, clear", income().toColumns(false), 15, {} },
        { "full income, set", full.toColumns(true), 15, {} },
        { "full income, clear", full.toColumns(false), 15, {} },
        { "customer, set", noPosition.toColumns(true), 15, { "latitude", "longitude", "email" } },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.columns.size(), c.size) << c.what;
        for (const QString &column : c.absent)
            EXPECT_FALSE(c.columns.contains(column)) << c.what << " " << column.toStdString();
        // The partial records have a rowid field, but a whole-row map must not have that column
        // under either setting.
        EXPECT_FALSE(c.columns.contains(QStringLiteral("rowid"))) << c.what;
    }
    const ColumnValues cleared = noPosition.toColumns(false);
    // The column is there and holds null, which is what makes the write clear it.
    EXPECT_TRUE(cleared.find(QStringLiteral("latitude"))->isNull());
    EXPECT_EQ(cleared.columns().first(), "id");
    EXPECT_EQ(cleared.columns().last(), "deleted_at");
}

TEST(PartialWriteColumns, HoldExactlyThePresentFields)
{
    EXPECT_EQ(CustomersCompanion::insert("c1", "u1", "b1", "Ayşe").toColumns().columns(),
        (QStringList { "id", "user_id", "business_id", "name" }));
    EXPECT_TRUE(CustomersCompanion {}.toColumns().isEmpty());

    const ColumnValues conflict
        = SyncConflictsCompanion { .conflictTableName = "customers", .resolution = std::nullopt }
              .toColumns();
    EXPECT_EQ(conflict.columns(), (QStringList { "table_name", "resolution" }));
    EXPECT_TRUE(conflict.find(QStringLiteral("resolution"))->isNull());
}

// toCompanion turns each null field into an absent one, unlike toColumns(false), which would write
// nulls over stored values.
TEST(SupplierToCompanion, NullFieldsStayAbsentSoAWriteNeverClearsThem)
{
    const Supplier bare { .id = "sp1",
        .userId = "u1",
        .businessId = "b1",
        .name = "Toptancı",
        .createdAt = kTime,
        .updatedAt = kTime,
        .version = 2,
        .needsSync = true };
    const SuppliersCompanion fromBare = bare.toCompanion();
    EXPECT_EQ(fromBare.toColumns().columns(),
        (QStringList { "id", "user_id", "business_id", "name", "created_at", "updated_at",
            "version", "needs_sync" }));
    EXPECT_TRUE(fromBare.phone.isAbsent() && fromBare.deletedAt.isAbsent()
        && fromBare.lastSyncedAt.isAbsent() && fromBare.rowid.isAbsent());

    // Fills the eight nullable fields on top of the eight columns listed above, which gives the 16
    // expected below. Even then rowid stays absent, as the row has no value for it.
    const Supplier full = bare.copyWith({ .phone = "1",
        .email = "e",
        .address = "a",
        .taxNumber = "t",
        .notes = "n",
        .deletedAt = kTime,
        .serverUpdatedAt = kTime,
        .lastSyncedAt = kTime });
    EXPECT_EQ(full.toCompanion().toColumns().size(), 16);
    EXPECT_TRUE(full.toCompanion().rowid.isAbsent());

    // Clearing a field of the record in memory is done through copyWith; passing the result
    // through toCompanion would then leave that column out of the write.
    EXPECT_FALSE(full.copyWith({ .deletedAt = std::nullopt }).deletedAt);
    EXPECT_EQ(full.copyWith({}).deletedAt, kTime);
}
