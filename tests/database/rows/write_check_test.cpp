// The write check that runs before every insert, update and replace: required columns on
// insert, nulls where none is admitted, the five length bounds (in UTF-16 code units), and the
// full text of the refusal.

#include "database/record_statements.h"
#include "database/rows/records.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kp::db;

namespace {

// The texts are spelled out here instead of being taken from the library, so a changed wording in
// the check fails these tests.
const QString kRequired = "This value was required, but isn't present";
const QString kNotNullable = "This column is not nullable and doesn't have a default value. Null "
                             "fields thus can't be inserted.";
const QString kTooShort = "Must at least be 1 characters long.";

QString tooLong(int max)
{
    return QStringLiteral("Must at most be %1 characters long.").arg(max);
}

/// The failures of the check, as "field: reason" lines; empty when the record passes.
template <typename R> QStringList failures(const R &record, bool inserting)
{
    // checkWrite returns quietly when the record passes and throws when it does not, so the empty
    // list at the end stands for a pass. Another kind of exception is not caught here and fails
    // the calling test.
    try {
        checkWrite(record, inserting);
    } catch (const InvalidDataError &e) {
        QStringList out;
        // The field part is the camel-case field name, such as customerType, not the column name
        // customer_type.
        for (const WriteFailure &f : e.failures())
            out << f.field + ": " + f.message;
        return out;
    }
    return {};
}

// n counts copies, not code units: fifty copies of a two-unit string are 100 units long.
QString repeat(const QString &s, int n)
{
    return s.repeated(n);
}

// The time has to be a valid one, because a null QDateTime counts as a null value, as the
// invoiceDate case shows.
const QDateTime kTime = QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::LocalTime);

} // namespace

TEST(WriteCheck, RefusesWhatTheColumnsDoNotAdmit)
{
    const QString smile = QString::fromUtf8("😀"); // two UTF-16 code units
    // One check may join the failures of several records. A record that passes adds nothing, so
    // expected holds what the refused ones report, in the order of the calls.
    struct Case
    {
        const char *what;
        // A plain function pointer would not do: one of the closures captures smile.
        std::function<QStringList()> check;
        QStringList expected;
    };
    const Case cases[] = {
        { "customer insert without a name",
            [] {
                // Of the four columns a customer insert must give, three are here. Columns with a
                // default or that admit null may be left out without a report, so name stands
                // alone in the list.
                return failures(
                    CustomersCompanion { .id = "c1", .userId = "u1", .businessId = "b1" }, true);
            },
            { "name: " + kRequired } },
        { "the same record as an update",
            [] {
                // In an update an absent field means the column is left as it is, so nothing is
                // required.
                return failures(
                    CustomersCompanion { .id = "c1", .userId = "u1", .businessId = "b1" }, false);
            },
            {} },
        { "customer name of 201 characters",
            [] {
                return failures(
                    CustomersCompanion::insert("c1", "u1", "b1", repeat("a", 201)), true);
            },
            { "name: " + tooLong(200) } },
        { "customer name of 200 characters",
            [] {
                // The upper bound is inclusive: 200 units pass, and 201 in the case before do not.
                return failures(
                    CustomersCompanion::insert("c1", "u1", "b1", repeat("a", 200)), true);
            },
            {} },
        { "customer name of 200 Turkish letters",
            [] {
                // The letter takes two bytes in UTF-8, so a check that counted bytes would see 400
                // and refuse the name.
                return failures(
                    CustomersCompanion::insert("c1", "u1", "b1", repeat("ş", 200)), true);
            },
            {} },
        { "business name of 100 and of 101",
            [] {
                return failures(BusinessesCompanion::insert("b1", "u1", repeat("x", 100)), true)
                    + failures(BusinessesCompanion::insert("b1", "u1", repeat("x", 101)), true);
            },
            { "name: " + tooLong(100) } },
        { "a character outside the BMP counts as two",
            [smile] {
                // 50 × 2 + 1 = 101 code units, one over the bound of 100. Counted as code points
                // the name would be 51 long and pass.
                return failures(
                    BusinessesCompanion::insert("b1", "u1", repeat(smile, 50) + "x"), true);
            },
            { "name: " + tooLong(100) } },
        { "category name 101, product name 200 and 201",
            [] {
                // The two tables have different bounds: 101 is too long for a category, while 200
                // still fits a product and adds nothing to the list.
                return failures(CategoriesCompanion { .name = repeat("k", 101) }, false)
                    + failures(ProductsCompanion { .name = repeat("p", 200) }, false)
                    + failures(ProductsCompanion { .name = repeat("p", 201) }, false);
            },
            { "name: " + tooLong(100), "name: " + tooLong(200) } },
        { "an update that empties a name; a single blank passes",
            [] {
                // An empty string is reported as too short, not as a null. Blanks are not trimmed
                // before counting, so " " has length 1 and meets the lower bound.
                return failures(ProductsCompanion { .name = "" }, false)
                    + failures(ProductsCompanion { .name = " " }, false);
            },
            { "name: " + kTooShort } },
        { "note titles: empty, 200, 201",
            [] {
                return failures(NotesCompanion { .title = "" }, false)
                    + failures(NotesCompanion { .title = repeat("n", 200) }, false)
                    + failures(NotesCompanion { .title = repeat("n", 201) }, false);
            },
            { "title: " + kTooShort, "title: " + tooLong(200) } },
        { "null in columns that have a default, even on update (a typed field cannot hold "
          "it, a column map can)",
            [] {
                ColumnValues values;
                // The invalid QVariant stands for null. The map uses column names, and the failure
                // comes back under the field name, which is looked up in the table's definition.
                values.append({ "customer_type", ColumnKind::Text, QVariant(), {} });
                values.append({ "version", ColumnKind::Integer, QVariant(), {} });
                QStringList out;
                // checkColumns returns its failures, where checkWrite throws them, so no try block
                // is needed here.
                for (const WriteFailure &f : checkColumns(Customer::table(), values, false))
                    out << f.field + ": " + f.message;
                return out;
            },
            { "customerType: " + kNotNullable, "version: " + kNotNullable } },
        { "null given where none is admitted, on update",
            [] {
                // The field is present and holds a null date. That differs from leaving it out,
                // which an update accepts.
                return failures(
                    InvoicesCompanion { .invoiceDate = Value<QDateTime>(QDateTime()) }, false);
            },
            { "invoiceDate: " + kNotNullable } },
        { "a present null in a nullable column",
            [] { return failures(CustomersCompanion { .phone = std::nullopt }, false); }, {} },
        { "an SQL value is not checked",
            [] { return failures(ProductsCompanion { .name = Value<QString>::sql("''") }, false); },
            {} },
        { "every missing field of a plain insert, in column order",
            [] { return failures(StockMovementsCompanion { .quantity = 2.0 }, true); },
            { "id: " + kRequired, "userId: " + kRequired, "businessId: " + kRequired,
                "productId: " + kRequired, "movementType: " + kRequired,
                "convertedQuantity: " + kRequired } },
        { "an action queue job without a payload",
            [] {
                return failures(
                    ActionQueueCompanion { .id = "a1", .actionType = "sync-upsert" }, true);
            },
            { "payload: " + kRequired } },
        { "sync conflict without versions",
            [] {
                // Six of the eight required fields are given, and the two missing ones are
                // reported in column order.
                return failures(SyncConflictsCompanion { .id = "x",
                                    .businessId = "b1",
                                    .conflictTableName = "customers",
                                    .recordId = "c1",
                                    .localData = "{}",
                                    .serverData = "{}" },
                    true);
            },
            { "localVersion: " + kRequired, "serverVersion: " + kRequired } },
        { "a row record whose nullable fields are null",
            [] {
                // This is a whole row, not a companion: its unset nullable fields go in as nulls
                // instead of counting as absent.
                return failures(Customer { .id = "c1",
                                    .userId = "u1",
                                    .businessId = "b1",
                                    .name = "Ayşe",
                                    .customerType = "individual",
                                    .createdAt = kTime,
                                    .updatedAt = kTime },
                    true);
            },
            {} },
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.check(), c.expected) << c.what;
}

TEST(WriteCheck, TheRefusalNamesTheRecordAndEveryFailure)
{
    // The record fails in two ways at once: userId and businessId are missing, and the name is
    // present but empty. The lines below follow column order, not the kind of failure.
    const CustomersCompanion record { .id = "c1", .name = "" };
    try {
        checkWrite(record, true);
        // Without this line a check that let the record through would leave the test green, since
        // the expectations sit in the catch block.
        FAIL() << "the check passed";
    } catch (const InvalidDataError &e) {
        // A line break follows the last failure too. The record's own text is taken from
        // toString(), so its form is not tested here.
        const QString expected = "Sorry, " + record.toString()
            + " cannot be used for that because: \n"
              "• userId: This value was required, but isn't present\n"
              "• businessId: This value was required, but isn't present\n"
              "• name: Must at least be 1 characters long.\n";
        EXPECT_EQ(e.message(), expected);
        EXPECT_EQ(e.toString(), "InvalidDataException: " + expected);
        // This tells a refusal by the write check from one by SQLite itself, for which
        // isConstraint() is true.
        EXPECT_FALSE(e.isConstraint());
    }
}
