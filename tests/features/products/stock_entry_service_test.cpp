// Goods receipts: what one receipt writes, the retry guard, the debt rules, unit handling and
// product matching; and the stock history.

#include "features/products/stock_entry_service.h"
#include "features/products/stock_history_rows.h"
#include "products_fixture.h"

using namespace kp;
using namespace kp::db;
using kp::test::awaitTask;

namespace {

// Sends goods receipts through a real StockEntryService and reads the ledger back to see what each
// one left behind. A test adds its products, hands an entry to receive(), and compares the
// returned invoice or failure with the rows that product(), movements() and count() find. The
// service works on the fixture's own ledger, clock and ids, so a test can also reach under it with
// sync(): to add a trigger that disturbs a booking, or to change rows between a receipt and the
// history that shows it.
class StockEntryTest : public test::ProductsFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the service is built from the fixture's ledger,
        // clock and ids.
        ProductsFixture::SetUp();
        service = std::make_unique<StockEntryService>(ledger.handle(), clock, ids);
    }

    // Takes the entry by value, so the caller's copy stays as it was and can be sent again, as the
    // retry test does. The user and the date are overwritten whatever the test gave; the business
    // is filled in only when empty, so a test can book for "b2".
    Result<Invoice> receive(StockEntry entry)
    {
        if (entry.businessId.isEmpty())
            entry.businessId = QStringLiteral("b1");
        entry.userId = QStringLiteral("u1");
        // The date is the same on each receipt, so tests that need receipts apart in time advance
        // the clock instead.
        entry.date = QDateTime(QDate(2025, 3, 1), QTime(10, 0), Qt::UTC);
        return awaitTask(service->createStockEntryFromInvoice(std::move(entry)));
    }

    // The id doubles as the name, so a refusal that names the line shows the id, as «theirs» does
    // below. A price of 0 stands for a line without a price.
    static StockEntryLine line(
        const QString &productId, double quantity, const QString &unit, double unitPrice = 0)
    {
        return { .productId = productId,
            .name = productId,
            .quantity = quantity,
            .unit = unit,
            .unitPrice = unitPrice };
    }

    // Leaves the product id empty, so the service has to find the product by its name.
    static StockEntryLine named(const QString &name, double quantity = 1, double unitPrice = 0)
    {
        return { .name = name, .quantity = quantity, .unitPrice = unitPrice };
    }

    double stock(const QString &id) { return product(id).stockQuantity; }

    // Reduces the product found to its name, so a case can state its expected answer as plain
    // text, or nullopt for no match. The search is for business "b1".
    std::optional<QString> matchName(const QString &name)
    {
        const auto found = sync([name](SqliteConnection &c) {
            return StockEntryService::findProductByName(c, QStringLiteral("b1"), name);
        });
        return found ? std::optional<QString>(found->name) : std::nullopt;
    }

    // A member of the derived class, so it is destroyed before the fixture's ledger, clock and ids
    // that it was built from.
    std::unique_ptr<StockEntryService> service;
};

} // namespace

TEST_F(StockEntryTest, BooksInvoiceMovementsStockAndDebtOnce)
{
    // The numbers to follow: 2 cases of 12 are 24 pieces, so the stock goes from 5 to 5 + 24 = 29.
    // The invoice comes to 2 x 60 = 120, and the cost of one piece goes from 1 to 60 / 12 = 5.
    addProduct(QStringLiteral("p1"), QStringLiteral("Su 0,5 L"), 5,
        { .purchasePrice = 1.0, .unitsPerBox = 12 });
    const StockEntry entry { .invoiceId = QStringLiteral("inv-1"),
        .lines = { line(QStringLiteral("p1"), 2, QStringLiteral("koli"), 60) },
        .note = QStringLiteral("Sabah teslimatı"),
        .supplierName = QStringLiteral("Ege Toptan"),
        .writeDebt = true };

    const Result<Invoice> first = receive(entry);
    ASSERT_TRUE(first.isSuccess()) << first.toString().toStdString();
    const Invoice &invoice = first.value();
    EXPECT_EQ(invoice.id, QStringLiteral("inv-1"));
    EXPECT_EQ(invoice.invoiceType, QStringLiteral("purchase"));
    EXPECT_EQ(invoice.status, QStringLiteral("completed"));
    EXPECT_DOUBLE_EQ(invoice.totalAmount, 120);
    EXPECT_EQ(invoice.notes, std::optional<QString>(QStringLiteral("Sabah teslimatı")));
    EXPECT_TRUE(invoice.needsSync);
    // The entry gave only a supplier name; the id shows that a supplier row now stands behind it.
    ASSERT_TRUE(invoice.supplierId.has_value());

    const QVector<StockMovement> rows = movements(QStringLiteral("p1"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].movementType, QStringLiteral("IN"));
    // The movement keeps the quantity and unit as they were entered, 2 koli at 60, next to the 24
    // pieces that the stock was raised by.
    EXPECT_DOUBLE_EQ(rows[0].quantity, 2);
    EXPECT_EQ(rows[0].unit, QStringLiteral("koli"));
    EXPECT_DOUBLE_EQ(rows[0].convertedQuantity, 24);
    EXPECT_EQ(rows[0].unitPrice, std::optional<double>(60));
    EXPECT_EQ(rows[0].invoiceId, std::optional<QString>(QStringLiteral("inv-1")));
    EXPECT_EQ(rows[0].referenceId, std::optional<QString>(QStringLiteral("inv-1")));
    EXPECT_EQ(rows[0].referenceType, std::optional<QString>(QStringLiteral("invoice")));
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("p1")), 29);
    EXPECT_DOUBLE_EQ(product(QStringLiteral("p1")).purchasePrice, 5) << "60 a case of 12";
    // The debt is the invoice's total, 2 x 60, not the price of one case.
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM supplier_payments WHERE entry_type = 'debt' "
                             "AND amount = 120")),
        1);

    // The same receipt id marks this as a retry: it succeeds and answers with the invoice already
    // booked. Booking it again would take the stock to 29 + 24 = 53, and the counts below would
    // show a second movement, debt, supplier or invoice.
    const Result<Invoice> again = receive(entry);
    ASSERT_TRUE(again.isSuccess());
    EXPECT_EQ(again.value(), invoice);
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("p1")), 29);
    EXPECT_EQ(movements(QStringLiteral("p1")).size(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM supplier_payments")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM suppliers")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM invoices")), 1);
}

TEST_F(StockEntryTest, DebtNeedsASupplierAndACost)
{
    addProduct(QStringLiteral("p1"), QStringLiteral("Un"), 0);
    // The line has a cost of 50, so the missing supplier is the sole reason for the refusal.
    const Result<Invoice> noSupplier = receive({ .invoiceId = QStringLiteral("inv-1"),
        .lines = { line(QStringLiteral("p1"), 1, QStringLiteral("adet"), 50) },
        .writeDebt = true });
    ASSERT_TRUE(noSupplier.isFailure());
    EXPECT_EQ(noSupplier.failure().code(),
        std::optional<QString>(QStringLiteral("supplier_required_for_debt")));
    EXPECT_EQ(
        noSupplier.failure().message(), QStringLiteral("Borç yazmak için toptancı seçilmeli"));

    // Here the supplier is named but the line has no price, so the total is 0 and there is no
    // amount to owe.
    const Result<Invoice> noCost = receive({ .invoiceId = QStringLiteral("inv-2"),
        .lines = { line(QStringLiteral("p1"), 1, QStringLiteral("adet")) },
        .supplierName = QStringLiteral("Yeni Toptancı"),
        .writeDebt = true });
    ASSERT_TRUE(noCost.isFailure());
    EXPECT_EQ(
        noCost.failure().code(), std::optional<QString>(QStringLiteral("cost_required_for_debt")));

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM invoices")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM stock_movements")), 0);
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("p1")), 0);
    // The supplier row survives the refusal for the missing cost, unlike the refusal for an
    // unmatched line further down, which leaves no supplier behind.
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM suppliers WHERE name = 'Yeni Toptancı'")), 1)
        << "a supplier named once is kept";
}

TEST_F(StockEntryTest, ConvertsUnitsWhereItCanAndCountsLenientlyElsewhere)
{
    struct Case
    {
        const char *productUnit;
        qint64 unitsPerBox;
        double quantity;
        const char *lineUnit;
        // The quantity expected in the product's own unit, which is also what the stock must grow
        // by.
        double added;
    };
    // Boxes use the product's box size (2 x 12 = 24), a dozen is 12 whatever the box size (3 x 12
    // = 36), and grams or millilitres are divided by 1000 for a product kept in kg or lt (500 gr =
    // 0.5 kg). Where the units have nothing in common, such as grams on a product counted in
    // pieces, the quantity is added as it stands: 500 stays 500. "Düzine" also shows that a
    // capital letter in the unit does not matter.
    const Case cases[] = {
        { "adet", 12, 2, "koli", 24 },
        { "adet", 1, 3, "Düzine", 36 },
        { "kg", 1, 500, "gr", 0.5 },
        { "lt", 1, 250, "ml", 0.25 },
        { "adet", 1, 500, "gr", 500 },
        { "adet", 1, 2, "koli", 2 },
        { "kg", 1, 4, "adet", 4 },
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.lineUnit) + " on " + c.productUnit);
        // A new product for each case, p1 to p7, so no stock carries over from the case before.
        const QString id = QStringLiteral("p%1").arg(++n);
        addProduct(
            id, id, 1, { .unit = QString::fromUtf8(c.productUnit), .unitsPerBox = c.unitsPerBox });
        // No receipt id is given, and the retry guard does not take these receipts for repeats of
        // one another.
        ASSERT_TRUE(receive({ .lines = { line(id, c.quantity, QString::fromUtf8(c.lineUnit)) } })
                        .isSuccess());
        // The product starts at 1, so the check also shows that the receipt adds to the stock and
        // does not replace it: 500 gr on a kg product gives 1.5.
        EXPECT_DOUBLE_EQ(stock(id), 1 + c.added);
        EXPECT_DOUBLE_EQ(movements(id).first().convertedQuantity, c.added);
    }
}

TEST_F(StockEntryTest, PricesOnlyChangeWithAPriceAndSameProductLinesAddUp)
{
    addProduct(QStringLiteral("p1"), QStringLiteral("Makarna"), 0, { .purchasePrice = 9.0 });
    // Adds 4 to the stock without a price, which must leave the cost at 9 and not set it to 0.
    ASSERT_TRUE(receive({ .lines = { line(QStringLiteral("p1"), 4, QStringLiteral("adet")) } })
                    .isSuccess());
    EXPECT_DOUBLE_EQ(product(QStringLiteral("p1")).purchasePrice, 9) << "no price, no change";

    // One line finds the product by id, the other by its name in lower case; both land on p1. The
    // stock becomes 4 + 2 + 3 = 9, and the cost is the last price, 11, not an average of 10 and
    // 11.
    ASSERT_TRUE(receive({ .lines = { line(QStringLiteral("p1"), 2, QStringLiteral("adet"), 10),
                              named(QStringLiteral("makarna"), 3, 11) } })
                    .isSuccess());
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("p1")), 9);
    EXPECT_DOUBLE_EQ(product(QStringLiteral("p1")).purchasePrice, 11) << "the later line's price";
}

TEST_F(StockEntryTest, ALineWithoutAProductOfTheBusinessRefusesTheWholeReceipt)
{
    // A deleted product of this business and a live one of another business: the first can still
    // be booked by its id, the second cannot.
    addProduct(QStringLiteral("mine"), QStringLiteral("Bulgur"), 0, { .deletedAt = clock.now() });
    addProduct(QStringLiteral("theirs"), QStringLiteral("Mercimek"), 5, {}, QStringLiteral("b2"));
    struct Case
    {
        const char *what;
        QVector<StockEntryLine> lines;
        const char *refusal;
    };
    // The refusal names each line without a product, in the order of the lines and with outer
    // spaces trimmed. "mine" is missing from both texts because its id does match.
    const Case cases[] = {
        { "a name no product has",
            { line(QStringLiteral("mine"), 1, QStringLiteral("adet"), 10),
                named(QStringLiteral("Olmayan ürün"), 3, 30) },
            "«Olmayan ürün» adlı ürün bulunamadı: önce ürünü ekleyin ya da satırı eşleştirin" },
        { "another business's product and a name no product has",
            { line(QStringLiteral("theirs"), 2, QStringLiteral("adet"), 20),
                line(QStringLiteral("mine"), 1, QStringLiteral("adet"), 10),
                named(QStringLiteral(" Olmayan ürün "), 3, 30) },
            "«theirs», «Olmayan ürün» adlı ürün bulunamadı: önce ürünü ekleyin ya da satırı "
            "eşleştirin" },
    };
    for (const Case &c : cases) {
        // Supplier and debt are asked for as well, so the counts after the loop would show a row
        // written ahead of the refusal.
        const Result<Invoice> r = receive({ .invoiceId = QStringLiteral("inv-9"),
            .lines = c.lines,
            .supplierName = QStringLiteral("Toptancı"),
            .writeDebt = true });
        ASSERT_TRUE(r.isFailure()) << c.what;
        EXPECT_EQ(
            r.failure().code(), std::optional<QString>(QStringLiteral("unmatched_stock_line")))
            << c.what;
        EXPECT_EQ(r.failure().message(), QString::fromUtf8(c.refusal)) << c.what;
    }
    // Nothing of the refused receipts is written, the supplier they name included.
    for (const char *table : { "invoices", "stock_movements", "supplier_payments", "suppliers" })
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)), 0) << table;
    // "mine" was a good line in both receipts, yet its stock has not moved: a receipt is booked
    // whole or not at all.
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("mine")), 0);
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("theirs")), 5);

    // The same receipt id then books once its lines all have products: a deleted product of
    // the business is still booked by its id.
    const Result<Invoice> r = receive({ .invoiceId = QStringLiteral("inv-9"),
        .lines = { line(QStringLiteral("mine"), 1, QStringLiteral("adet"), 10) },
        .supplierName = QStringLiteral("Toptancı"),
        .writeDebt = true });
    // Succeeding under "inv-9" shows that a refused receipt does not use up its id; the retry
    // guard answers only for receipts that were booked.
    ASSERT_TRUE(r.isSuccess()) << r.toString().toStdString();
    EXPECT_DOUBLE_EQ(r.value().totalAmount, 10);
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("mine")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM supplier_payments WHERE amount = 10")), 1);
}

TEST_F(StockEntryTest, AProductRemovedWhileTheReceiptIsBookedUndoesAllOfIt)
{
    addProduct(QStringLiteral("p1"), QStringLiteral("Tuz"), 2);
    addProduct(QStringLiteral("p2"), QStringLiteral("Şeker"), 4);
    // The second line's product goes to another business as the first line is booked: the
    // check before the booking found it, the booking does not.
    sync([](SqliteConnection &c) {
        // The trigger runs inside the transaction that books the receipt, so the second line
        // already sees p2 under "b2", and undoing the booking undoes the move as well.
        c.exec(QStringLiteral("CREATE TRIGGER move_p2 AFTER INSERT ON stock_movements "
                              "BEGIN UPDATE products SET business_id = 'b2' WHERE id = 'p2'; END"));
    });
    const Result<Invoice> r
        = receive({ .lines = { line(QStringLiteral("p1"), 1, QStringLiteral("adet"), 5),
                        line(QStringLiteral("p2"), 1, QStringLiteral("adet"), 5) },
            .supplierName = QStringLiteral("Toptancı"),
            .writeDebt = true });
    ASSERT_TRUE(r.isFailure());
    // The same code as when the check ahead of the booking finds no product, so a caller need not
    // tell the two moments apart.
    EXPECT_EQ(r.failure().code(), std::optional<QString>(QStringLiteral("unmatched_stock_line")));
    for (const char *table : { "invoices", "stock_movements", "supplier_payments" })
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)), 0) << table;
    // The first line had been booked, which would have made this 3; back at 2, it was undone with
    // the rest.
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("p1")), 2);
}

TEST_F(StockEntryTest, UnsoundLinesAreRefusedBeforeAnythingIsWritten)
{
    addProduct(QStringLiteral("p1"), QStringLiteral("Yağ"), 2);
    // A quantity that is not a number, a negative quantity and an infinite price. The first needs
    // a test of its own, since NaN compares false with everything and would pass a plain "less
    // than zero" check.
    for (const StockEntryLine &bad :
        { line(QStringLiteral("p1"), std::nan(""), QStringLiteral("adet")),
            line(QStringLiteral("p1"), -1, QStringLiteral("adet")),
            line(QStringLiteral("p1"), 1, QStringLiteral("adet"), INFINITY) }) {
        // The supplier is named so that the empty suppliers table below proves the lines are
        // checked before a supplier is made.
        const Result<Invoice> r
            = receive({ .lines = { bad }, .supplierName = QStringLiteral("X") });
        ASSERT_TRUE(r.isFailure());
        EXPECT_EQ(r.failure().code(), std::optional<QString>(QStringLiteral("invalid_stock_line")));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM invoices")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM suppliers")), 0);
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("p1")), 2);
}

TEST_F(StockEntryTest, AFailureInsideTheBookingUndoesAllOfIt)
{
    addProduct(QStringLiteral("p1"), QStringLiteral("Tuz"), 2);
    sync([](SqliteConnection &c) {
        // RAISE(ABORT) takes back only the failing statement and leaves the transaction open in
        // SQLite, so the invoice and movement go away only if the booking itself rolls back.
        c.exec(QStringLiteral("CREATE TRIGGER no_debt BEFORE INSERT ON supplier_payments "
                              "BEGIN SELECT RAISE(ABORT, 'debt refused'); END"));
    });
    // Price, supplier and writeDebt are all needed here: without any of them no debt row would be
    // tried and the trigger would not fire.
    const Result<Invoice> r
        = receive({ .lines = { line(QStringLiteral("p1"), 1, QStringLiteral("adet"), 5) },
            .supplierName = QStringLiteral("Toptancı"),
            .writeDebt = true });
    ASSERT_TRUE(r.isFailure());
    EXPECT_EQ(r.failure().code(), std::optional<QString>(QStringLiteral("stock_entry_failed")));
    // Compares only the beginning, which carries the trigger's own words; what may follow them is
    // left open.
    EXPECT_TRUE(
        r.failure().message().startsWith(QStringLiteral("Stok girişi yapılamadı: debt refused")))
        << r.failure().message().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM invoices")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM stock_movements")), 0);
    EXPECT_DOUBLE_EQ(stock(QStringLiteral("p1")), 2);
}

TEST_F(StockEntryTest, FindsProductsAndSuppliersByName)
{
    // Names chosen to compete: two teas with the same beginning, "Süt" beside the longer "Süt 1
    // L", a name of two letters, and an inactive product.
    addProduct(QStringLiteral("p1"), QStringLiteral("Çay Kutu 500 g"));
    addProduct(QStringLiteral("p2"), QStringLiteral("Çay Kutu 1000 g"));
    addProduct(QStringLiteral("p3"), QStringLiteral("Süt"));
    addProduct(QStringLiteral("p4"), QStringLiteral("Süt 1 L"));
    addProduct(QStringLiteral("p5"), QStringLiteral("Un"));
    addProduct(QStringLiteral("p6"), QStringLiteral("Pirinç"));
    addProduct(QStringLiteral("p7"), QStringLiteral("Kapalı"), 0, { .isActive = false });

    struct Case
    {
        const char *typed;
        // Empty when no product may be found.
        std::optional<QString> found;
    };
    // Case and outer spaces do not count, for Turkish letters too, which SQLite's built-in LOWER
    // leaves alone. An exact name wins over a longer one ("süt" gives "Süt"), part of a name is
    // enough ("çay"), and so is a product name inside longer text ("pirinç baldo 5 kg"). A single
    // letter, blank text or an inactive product finds nothing.
    const Case cases[] = {
        { "çay", QStringLiteral("Çay Kutu 500 g") },
        { "ÇAY KUTU 1000 G", QStringLiteral("Çay Kutu 1000 g") },
        { " süt ", QStringLiteral("Süt") },
        { "un", QStringLiteral("Un") },
        { "u", std::nullopt },
        { "pirinç baldo 5 kg", QStringLiteral("Pirinç") },
        { "kapalı", std::nullopt },
        { "  ", std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(matchName(QString::fromUtf8(c.typed)), c.found);
    }

    // A receipt without lines is accepted and still creates its supplier. The second name differs
    // in spaces and in İ against i, and must lead to the same row.
    ASSERT_TRUE(receive({ .supplierName = QStringLiteral("İzmir Gıda") }).isSuccess());
    ASSERT_TRUE(receive({ .supplierName = QStringLiteral("  izmir gıda ") }).isSuccess());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM suppliers")), 1);
}

TEST_F(StockEntryTest, HistoryShowsOnlyLiveMovementsOfTheBusiness)
{
    addProduct(QStringLiteral("p1"), QStringLiteral("Bizim"), 0);
    addProduct(QStringLiteral("p2"), QStringLiteral("Onların"), 0, {}, QStringLiteral("b2"));
    ASSERT_TRUE(receive({ .lines = { line(QStringLiteral("p1"), 1, QStringLiteral("adet")) } })
                    .isSuccess());
    clock.advance(60'000);
    ASSERT_TRUE(receive({ .lines = { line(QStringLiteral("p1"), 2, QStringLiteral("adet")) } })
                    .isSuccess());
    // Carries its own business, which receive() leaves in place.
    ASSERT_TRUE(receive({ .businessId = QStringLiteral("b2"),
                            .lines = { line(QStringLiteral("p2"), 3, QStringLiteral("adet")) } })
                    .isSuccess());
    sync([](SqliteConnection &c) {
        // The quantities 1, 2 and 3 tell the three receipts apart, so this marks just the first
        // one's movement as deleted.
        c.execute(QStringLiteral("UPDATE stock_movements SET deleted_at = 1 WHERE quantity = 1"));
    });

    const Result<QVector<StockHistoryItem>> history
        = awaitTask(service->stockHistory(QStringLiteral("b1")));
    ASSERT_TRUE(history.isSuccess());
    // Of three movements one is deleted and one belongs to "b2", which leaves the one of quantity
    // 2.
    ASSERT_EQ(history.value().size(), 1);
    EXPECT_DOUBLE_EQ(history.value()[0].movement.quantity, 2);
    ASSERT_TRUE(history.value()[0].product.has_value());
    EXPECT_EQ(history.value()[0].product->name, QStringLiteral("Bizim"));

    EXPECT_EQ(awaitTask(service->productMovements(QStringLiteral("b1"), QStringLiteral("p1")))
                  .value()
                  .size(),
        1);
    // p2 does have a movement, but asking for it under "b1" gives an empty list, not a failure.
    EXPECT_TRUE(awaitTask(service->productMovements(QStringLiteral("b1"), QStringLiteral("p2")))
                    .value()
                    .isEmpty());
}

// A goods receipt's movements are named by whom the goods came from, in the business's history
// and in the product's own: the supplier, else the invoice's number, else nothing to name.
TEST_F(StockEntryTest, HistoryNamesEachReceiptBySupplierOrInvoiceNumber)
{
    addProduct(QStringLiteral("p1"), QStringLiteral("Un"), 0);
    // The three receipts cover the three ways to name a source: this one has a supplier, "inv-no"
    // gets a number below, and "inv-bare" has neither.
    ASSERT_TRUE(receive({ .invoiceId = QStringLiteral("inv-ege"),
                            .lines = { line(QStringLiteral("p1"), 1, QStringLiteral("adet")) },
                            .supplierName = QStringLiteral("Ege Toptan") })
                    .isSuccess());
    clock.advance(60'000);
    ASSERT_TRUE(receive({ .invoiceId = QStringLiteral("inv-no"),
                            .lines = { line(QStringLiteral("p1"), 2, QStringLiteral("adet")) } })
                    .isSuccess());
    clock.advance(60'000);
    ASSERT_TRUE(receive({ .invoiceId = QStringLiteral("inv-bare"),
                            .lines = { line(QStringLiteral("p1"), 3, QStringLiteral("adet")) } })
                    .isSuccess());
    sync([](SqliteConnection &c) {
        // The entries above carry no invoice number, so it is written straight into the invoice
        // row.
        c.execute(QStringLiteral("UPDATE invoices SET invoice_number = 'A-1207' WHERE id = ?"),
            { QStringLiteral("inv-no") });
    });
    // Keyed by receipt id, which each movement holds as its reference; an empty text means there
    // is no source to name.
    const QHash<QString, QString> expected { { QStringLiteral("inv-ege"),
                                                 QStringLiteral("Ege Toptan") },
        { QStringLiteral("inv-no"), QStringLiteral("A-1207") },
        { QStringLiteral("inv-bare"), QString() } };

    const Result<QVector<StockHistoryItem>> business
        = awaitTask(service->stockHistory(QStringLiteral("b1")));
    const Result<QVector<StockHistoryItem>> product
        = awaitTask(service->productHistory(QStringLiteral("b1"), QStringLiteral("p1")));
    // Both histories must pass the same checks. Items are looked up by their receipt, so the order
    // of the lists does not matter here.
    for (const auto *history : { &business, &product }) {
        ASSERT_TRUE(history->isSuccess());
        ASSERT_EQ(history->value().size(), 3);
        for (const StockHistoryItem &item : history->value()) {
            const QString invoice = item.movement.referenceId.value_or(QString());
            EXPECT_EQ(item.receiptSource, expected.value(invoice)) << invoice.toStdString();
            const StockHistoryRow row = businessHistoryRow(item);
            // With a source the row reads "Fatura: A-1207"; without one it falls back to a general
            // text.
            EXPECT_EQ(row.invoiceText,
                item.receiptSource.isEmpty() ? QStringLiteral("Mal girişi faturası")
                                             : QStringLiteral("Fatura: ") + item.receiptSource);
            EXPECT_FALSE(row.invoiceText.contains(invoice)) << "never the receipt's id";
        }
    }
}
