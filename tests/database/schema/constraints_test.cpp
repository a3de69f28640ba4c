// Foreign keys, unique keys, the partial index of live sale numbers and the boolean CHECKs,
// each on a real connection: what the file refuses and what it must still accept.

#include "database/schema/seeded_ledger.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kp::db;

namespace {

// Refused stands for a constraint error from the database; an error of another kind fails the
// case, as the loop at the end shows.
enum Outcome { Accepted, Refused };

struct Case
{
    const char *what;
    // The second argument is the seeded ledger's noon, which the cases use as a deletion time or a
    // reminder time. Cases that have no use for it take it as an unnamed auto.
    std::function<void(SqliteConnection &, const QDateTime &)> write;
    Outcome expected;
};

// A live sale without a customer. Type and amount are fixed, so two sales made here can clash only
// on what the arguments or a later assignment set.
SalesCompanion sale(const QString &id, const QString &business, const QString &number)
{
    return SalesCompanion::insert(id, "u1", business, number, "cash", 10.0);
}

} // namespace

TEST(Constraints, TheFileRefusesWhatItMustAndAcceptsTheRest)
{
    // The cases that capture this day pass the very same value twice, so both rows store an equal
    // date and can meet in a unique key.
    const QDateTime day = QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::LocalTime);
    const Case cases[] = {
        { "member of a business that does not exist",
            [](SqliteConnection &c, auto) {
                // SQLite enforces foreign keys only on connections that switch them on, so this
                // case also shows that the ledger's connection does.
                insertRecord(c, BusinessMembersCompanion::insert("m1", "nope", "u1"));
            },
            Refused },
        { "second membership of one user in one business",
            [](SqliteConnection &c, auto) {
                insertRecord(c, BusinessMembersCompanion::insert("m1", "b1", "u1"));
                // The ids differ, so it is not the primary key that refuses this row but the
                // unique pair of business and user.
                insertRecord(c, BusinessMembersCompanion::insert("m2", "b1", "u1"));
            },
            Refused },
        { "product in a category that does not exist",
            [](SqliteConnection &c, auto) {
                AppDatabase::insertProduct(c,
                    ProductsCompanion::insert(
                        "p2", "u1", "b1", "Şeker", 1.0, { .categoryId = "nope" }));
            },
            Refused },
        { "product without a category",
            [](SqliteConnection &c, auto) {
                // A null reference is not looked up in the parent table, so the row stands without
                // a category.
                AppDatabase::insertProduct(c,
                    ProductsCompanion::insert(
                        "p2", "u1", "b1", "Şeker", 1.0, { .categoryId = std::nullopt }));
            },
            Accepted },
        { "two live products with one barcode (NULLs never clash in a unique key)",
            [](SqliteConnection &c, auto) {
                // The key is business, barcode and deletion time. Both rows hold ("b1", "869",
                // NULL), and SQLite treats two NULLs as different, so the file itself does not
                // keep live barcodes apart.
                AppDatabase::insertProduct(
                    c, ProductsCompanion::insert("p2", "u1", "b1", "A", 1.0, { .barcode = "869" }));
                AppDatabase::insertProduct(
                    c, ProductsCompanion::insert("p3", "u1", "b1", "B", 1.0, { .barcode = "869" }));
            },
            Accepted },
        { "two deleted products with one barcode and one deletion time",
            [](SqliteConnection &c, const QDateTime &t) {
                // With the deletion time filled in, the key has no NULL left, and ("b1", "869", t)
                // occurs twice.
                AppDatabase::insertProduct(c,
                    ProductsCompanion::insert(
                        "p2", "u1", "b1", "A", 1.0, { .barcode = "869", .deletedAt = t }));
                AppDatabase::insertProduct(c,
                    ProductsCompanion::insert(
                        "p3", "u1", "b1", "B", 1.0, { .barcode = "869", .deletedAt = t }));
            },
            Refused },
        { "two live sales with one number in one business",
            [](SqliteConnection &c, auto) {
                // A key that ended in the deletion time would let both rows in, as it does for
                // live barcodes. The partial unique index covers live sales by business and
                // number, and so catches the second one.
                AppDatabase::insertSale(c, sale("s2", "b1", "N-7"));
                AppDatabase::insertSale(c, sale("s3", "b1", "N-7"));
            },
            Refused },
        { "a deleted and a live sale with one number",
            [](SqliteConnection &c, const QDateTime &t) {
                auto deleted = sale("s2", "b1", "N-7");
                // A deletion time takes the row out of the partial index, which frees its number
                // for a live sale.
                deleted.deletedAt = t;
                AppDatabase::insertSale(c, deleted);
                AppDatabase::insertSale(c, sale("s3", "b1", "N-7"));
            },
            Accepted },
        { "one number in two businesses",
            [](SqliteConnection &c, auto) {
                // The number is unique per business: ("b1", "N-7") and ("b2", "N-7") are different
                // keys.
                AppDatabase::insertBusiness(c, BusinessesCompanion::insert("b2", "u1", "Şube"));
                AppDatabase::insertSale(c, sale("s2", "b1", "N-7"));
                AppDatabase::insertSale(c, sale("s3", "b2", "N-7"));
            },
            Accepted },
        { "two deleted sales with one number and one deletion time",
            [](SqliteConnection &c, const QDateTime &t) {
                // Deleted rows lie outside the partial index, so it is another key that refuses
                // the second one. That key includes the deletion time, or else the deleted and the
                // live sale above would have clashed as well.
                for (const char *id : { "s2", "s3" }) {
                    auto deleted = sale(id, "b1", "N-7");
                    deleted.deletedAt = t;
                    AppDatabase::insertSale(c, deleted);
                }
            },
            Refused },
        { "sale of a customer that does not exist",
            [](SqliteConnection &c, auto) {
                auto s = sale("s2", "b1", "N-8");
                // The helper leaves the customer unset, which passes as a null reference; a value
                // that names no row does not.
                s.customerId = "nope";
                AppDatabase::insertSale(c, s);
            },
            Refused },
        { "sale line of a sale that does not exist",
            [](SqliteConnection &c, auto) {
                AppDatabase::insertSaleItem(
                    c, SaleItemsCompanion::insert("i1", "u1", "b1", "nope", "Çay", 1.0, 5.0, 5.0));
            },
            Refused },
        { "sale line without a product",
            [](SqliteConnection &c, auto) {
                // The product id is left out and stored as null, so a line can be sold under a
                // name alone. The sale s1 comes from the seed.
                AppDatabase::insertSaleItem(
                    c, SaleItemsCompanion::insert("i1", "u1", "b1", "s1", "Çay", 1.0, 5.0, 5.0));
            },
            Accepted },
        { "deleting a sale that a line still names",
            [](SqliteConnection &c, auto) {
                AppDatabase::insertSaleItem(
                    c, SaleItemsCompanion::insert("i1", "u1", "b1", "s1", "Çay", 1.0, 5.0, 5.0));
                // This is a real deletion, not a deletion time. The reference has no cascade, so
                // SQLite keeps the parent row as long as a line points to it.
                c.execute("DELETE FROM sales WHERE id = ?", { "s1" });
            },
            Refused },
        { "payment against a credit that does not exist",
            [](SqliteConnection &c, auto) {
                AppDatabase::insertPayment(
                    c, PaymentsCompanion::insert("pay1", "u1", "b1", "nope", 5.0));
            },
            Refused },
        { "stock movement of a product that does not exist",
            [](SqliteConnection &c, auto) {
                AppDatabase::insertStockMovement(
                    c, StockMovementsCompanion::insert("m1", "u1", "b1", "nope", "IN", 1.0, 1.0));
            },
            Refused },
        { "stock movement from an invoice that does not exist",
            [](SqliteConnection &c, auto) {
                // The product p1 exists here, so the invoice is the one reference that cannot be
                // resolved.
                AppDatabase::insertStockMovement(c,
                    StockMovementsCompanion::insert(
                        "m1", "u1", "b1", "p1", "IN", 1.0, 1.0, { .invoiceId = "nope" }));
            },
            Refused },
        { "stock movement without an invoice, and deleting its product",
            [](SqliteConnection &c, auto) {
                AppDatabase::insertStockMovement(
                    c, StockMovementsCompanion::insert("m1", "u1", "b1", "p1", "IN", 1.0, 1.0));
                // The movement's null invoice is no obstacle, but its product id still names p1,
                // so the product row has to stay.
                c.execute("DELETE FROM products WHERE id = ?", { "p1" });
            },
            Refused },
        { "van movement of a van day that does not exist",
            [](SqliteConnection &c, auto) {
                insertRecord(c,
                    VanMovementsCompanion::insert("vm1", "u1", "b1", "nope", "Çay", 2.0, "load"));
            },
            Refused },
        { "deleting a van day that still has movements",
            [](SqliteConnection &c, auto) {
                insertRecord(
                    c, VanMovementsCompanion::insert("vm1", "u1", "b1", "vd1", "Çay", 2.0, "load"));
                // The van day behaves like the sale above: a movement that names it blocks the
                // deletion instead of going with it.
                c.execute("DELETE FROM van_days WHERE id = ?", { "vd1" });
            },
            Refused },
        { "soft-deleting that van day",
            [](SqliteConnection &c, const QDateTime &t) {
                insertRecord(
                    c, VanMovementsCompanion::insert("vm1", "u1", "b1", "vd1", "Çay", 2.0, "load"));
                // Setting the deletion time is an ordinary update. The row vd1 stays in the table,
                // the movement's reference still resolves, and no foreign key is touched.
                updateRecordById(c, "vd1", VanDaysCompanion { .deletedAt = t });
            },
            Accepted },
        { "reminder without an order or a customer",
            [](SqliteConnection &c, const QDateTime &t) {
                insertRecord(c, RemindersCompanion::insert("r1", "u1", "b1", "Ara", t, 7));
            },
            Accepted },
        { "second visit of a customer on one day, the first one undone",
            [day](SqliteConnection &c, const QDateTime &t) {
                // The first visit carries a deletion time and still blocks the second. The key of
                // a day's visit therefore leaves that time out, unlike the keys of products and
                // sales, so code that records a visit again has to reuse the old row.
                insertRecord(c,
                    RouteVisitsCompanion::insert(
                        "v1", "u1", "b1", "c1", day, "skipped", { .deletedAt = t }));
                insertRecord(
                    c, RouteVisitsCompanion::insert("v2", "u1", "b1", "c1", day, "ordered"));
            },
            Refused },
        { "visits on two days; an order id that names no order",
            [day](SqliteConnection &c, auto) {
                insertRecord(
                    c, RouteVisitsCompanion::insert("v1", "u1", "b1", "c1", day, "skipped"));
                // The next day gives a different key. The order id is stored as plain text without
                // a foreign key, so "nope" is accepted here, while an unknown invoice on a stock
                // movement is not.
                insertRecord(c,
                    RouteVisitsCompanion::insert(
                        "v2", "u1", "b1", "c1", day.addDays(1), "ordered", { .orderId = "nope" }));
            },
            Accepted },
        { "two live daily incomes of one kind on one day",
            [day](SqliteConnection &c, auto) {
                // Both rows take the default kind and have no deletion time. That NULL is part of
                // the key, so the two do not clash.
                AppDatabase::insertDailyIncome(
                    c, DailyIncomesCompanion::insert("d1", "u1", "b1", 10.0, day));
                AppDatabase::insertDailyIncome(
                    c, DailyIncomesCompanion::insert("d2", "u1", "b1", 20.0, day));
            },
            Accepted },
        { "two deleted daily incomes of one kind, day and deletion time",
            [day](SqliteConnection &c, const QDateTime &t) {
                AppDatabase::insertDailyIncome(c,
                    DailyIncomesCompanion::insert("d1", "u1", "b1", 10.0, day, { .deletedAt = t }));
                // Now kind, day and deletion time are all equal. The amount is not part of the
                // key, so 10 against 20 does not help.
                AppDatabase::insertDailyIncome(c,
                    DailyIncomesCompanion::insert("d2", "u1", "b1", 20.0, day, { .deletedAt = t }));
            },
            Refused },
        { "two corrections of one read text in one business",
            [](SqliteConnection &c, auto) {
                insertRecord(
                    c, OcrCorrectionsCompanion::insert("o1", "u1", "b1", "CAY 5", "Çay 5"));
                // The corrected text differs, yet the row is refused: the key is the business and
                // the text as read. Since both rows are live, the key cannot contain the deletion
                // time.
                insertRecord(
                    c, OcrCorrectionsCompanion::insert("o2", "u1", "b1", "CAY 5", "Çay x5"));
            },
            Refused },
        { "two live orders with one number; a third deleted with it",
            [](SqliteConnection &c, const QDateTime &t) {
                // Order numbers have no unique key of their own, live or deleted, in contrast to
                // sale numbers.
                insertRecord(c, OrdersCompanion::insert("o2", "u1", "b1", "c1", "SIP-9"));
                insertRecord(c, OrdersCompanion::insert("o3", "u1", "b1", "c1", "SIP-9"));
                insertRecord(c,
                    OrdersCompanion::insert("o4", "u1", "b1", "c1", "SIP-9", { .deletedAt = t }));
            },
            Accepted },
        { "two suppliers with one name, and one with an empty name; an empty expense category",
            [day](SqliteConnection &c, auto) {
                AppDatabase::insertSupplier(
                    c, SuppliersCompanion::insert("sp2", "u1", "b1", "Toptancı"));
                // An empty string is not a null, and neither the write check nor the file sets a
                // minimum length for a supplier's name or an expense category.
                AppDatabase::insertSupplier(c, SuppliersCompanion::insert("sp3", "u1", "b1", ""));
                AppDatabase::insertExpense(
                    c, ExpensesCompanion::insert("e1", "u1", "b1", 5.0, "", day));
            },
            Accepted },
        { "a boolean stored as 2",
            [](SqliteConnection &c, auto) {
                // The statement is written by hand because a typed boolean field cannot carry a 2.
                // It has to hit an existing row: an update that matched nothing would succeed and
                // check nothing.
                c.execute("UPDATE customers SET needs_sync = 2 WHERE id = ?", { "c1" });
            },
            Refused },
        { "a business whose active flag is stored as 2",
            [](SqliteConnection &c, auto) {
                // The bound values fill the three columns a business must have, which leaves the
                // CHECK on the flag as the reason for refusal.
                c.execute(
                    "INSERT INTO businesses (id, user_id, name, is_active) VALUES (?, ?, ?, 2)",
                    { "b9", "u1", "X" });
            },
            Refused },
        { "an existing id",
            [](SqliteConnection &c, auto) {
                AppDatabase::insertCustomer(
                    c, CustomersCompanion::insert("c1", "u1", "b1", "İkinci"));
            },
            Refused },
    };
    for (const Case &k : cases) {
        // A new ledger for each case keeps the writes apart, so ids such as s2 or m1 can be used
        // again and the order of the cases does not matter.
        kp::test::SeededLedger ledger;
        try {
            k.write(ledger.c, ledger.noon);
            // Reaching this line means that no write threw. Where a refusal was expected, the
            // failure is reported here.
            EXPECT_EQ(k.expected, Accepted) << k.what << ": accepted";
        } catch (const DbError &e) {
            EXPECT_EQ(k.expected, Refused) << k.what << ": " << e.what();
            // Being refused is not enough, it has to be by a constraint. A mistyped statement
            // would also throw, and without this check it would pass for a refusal.
            EXPECT_TRUE(e.isConstraint()) << k.what << ": " << e.what();
        }
    }
}
