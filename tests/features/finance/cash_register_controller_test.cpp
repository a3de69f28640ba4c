// The counter's cart: barcodes into lines, the cart's rules, and the sale it records.

#include "features/ledger/ledger_fixture.h"

#include "features/auth/guest_mode_service.h"
#include "features/finance/cash_register_controller.h"

#include <gmock/gmock.h>

#include <limits>

using namespace kp;
using namespace kp::db;
using kp::test::awaitTask;

namespace {

class CashRegisterControllerTest : public test::LedgerFixture
{
protected:
    // The controller is a member with an initialiser, so it already exists when these rows are
    // inserted; it finds them because lookups happen at scan time. Stock starts at 10 for each
    // product. The code of p3 holds an inner blank and "free" has a price of 0, both for the
    // refusal cases.
    CashRegisterControllerTest()
    {
        addBusiness(QStringLiteral("b1"));
        addBusiness(QStringLiteral("b2"));
        addCustomer(QStringLiteral("c1"), QStringLiteral("b1"), 40, QStringLiteral("Ayşe"));
        addProduct(QStringLiteral("p1"), QStringLiteral("b1"), 10, QStringLiteral("adet"), 1, 12.5);
        addProduct(QStringLiteral("p2"), QStringLiteral("b1"), 10, QStringLiteral("kg"), 1, 30);
        addProduct(QStringLiteral("p3"), QStringLiteral("b1"), 10, QStringLiteral("adet"), 1, 5);
        addProduct(QStringLiteral("free"), QStringLiteral("b1"), 10, QStringLiteral("adet"), 1, 0);
        setBarcode(QStringLiteral("p1"), QStringLiteral("111"));
        setBarcode(QStringLiteral("p2"), QStringLiteral("222"));
        setBarcode(QStringLiteral("p3"), QStringLiteral("3 3"));
        setBarcode(QStringLiteral("free"), QStringLiteral("000"));
    }

    // Writes the column directly, which lets a test replace a code or give two products the same
    // one.
    void setBarcode(const QString &product, const QString &code)
    {
        exec(QStringLiteral("UPDATE products SET barcode = ? WHERE id = ?"), { code, product });
    }

    // The callbacks capture the fixture and read currentBusiness and currentUser when called, not
    // now. A test can therefore switch business or user while a cart is open and see the
    // controller notice it, since the session itself stays bound to b1 and the given user.
    RegisterSession session(const QString &user = QStringLiteral("u1"))
    {
        return { QStringLiteral("b1"), user, [this] { return currentBusiness == "b1"; },
            [this]() -> std::optional<QString> { return currentUser; }, accessor(), &clock, &ids };
    }

    // Waits until the whole delivery has been worked through, so the cart and message can be
    // checked on the next line.
    void scan(const QString &text) { awaitTask(controller.submitTypedBarcode(text)); }
    bool sell(bool credit, std::optional<SelectedCustomer> customer, const QString &method)
    {
        return awaitTask(controller.completeSale(credit, customer, std::nullopt, method));
    }

    // Renders each line as product id, x, quantity, in cart order, so one comparison covers
    // products, amounts and positions: three scans of p1 read "p1x3".
    QStringList cart() const
    {
        QStringList out;
        for (const CartLine &l : controller.lines())
            out << QStringLiteral("%1x%2").arg(l.product.productId).arg(l.quantity);
        return out;
    }

    QString currentBusiness = QStringLiteral("b1");
    std::optional<QString> currentUser = QStringLiteral("u1");
    // Must stay below currentBusiness and currentUser: members are built in order of declaration,
    // and the callbacks handed over here read those two.
    CashRegisterController controller { session() };
};

} // namespace

TEST_F(CashRegisterControllerTest, DeliveriesBecomeLinesInArrivalOrder)
{
    EXPECT_EQ(controller.message(), "Barkod okutmaya hazır");
    scan(QStringLiteral("111"));
    // The trailing carriage return and line feed only end the code; they neither become part of it
    // nor add an empty second one.
    scan(QStringLiteral("111\r\n"));
    scan(QStringLiteral("111"));
    EXPECT_EQ(cart(), QStringList({ "p1x3" }));
    EXPECT_EQ(controller.message(), "Ürün p1 eklendi · 3 adet");

    // One delivery with a line feed and two tabs between its codes.
    scan(QStringLiteral("222\n111\t\t222"));
    EXPECT_EQ(cart(), QStringList({ "p1x4", "p2x2" })) << "a repeated product keeps its place";

    // Two deliveries handed over at once run one after the other, in order.
    auto first = controller.submitTypedBarcode(QStringLiteral("3 3"));
    // Handed over before the first task is awaited, so the order of the results must come from the
    // controller and not from the test's waiting.
    auto second = controller.submitTypedBarcode(QStringLiteral("111"));
    // A lookup whose answer is already there may finish before the next one is handed over,
    // so the number in flight is at most two; whatever it is, no sale while any is.
    EXPECT_LE(controller.pendingLookups(), 2);
    // Compares the two states instead of expecting a fixed one, so the check holds whether the
    // lookups are still running or have already finished.
    EXPECT_EQ(controller.canComplete(), controller.pendingLookups() == 0)
        << "no sale while lookups are in flight";
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    EXPECT_EQ(controller.pendingLookups(), 0);
    // p3 comes from the first delivery and the fifth p1 from the second. The message belongs to
    // the code handled last.
    EXPECT_EQ(cart(), QStringList({ "p1x5", "p2x2", "p3x1" }));
    EXPECT_EQ(controller.message(), "Ürün p1 eklendi · 5 adet");
}

TEST_F(CashRegisterControllerTest, CodesThatAreRefusedOrUnknown)
{
    // Exactly the longest code accepted. It replaces 222 as the barcode of p2, so within this test
    // p2 is reached only through the long code.
    const QString longCode(128, QLatin1Char('7'));
    setBarcode(QStringLiteral("p2"), longCode);
    struct Case
    {
        const char *name;
        QString delivery;
        QStringList cart;
        QString message;
        bool error;
    };
    // The cases share one cart and run in order, so each expected cart includes what earlier rows
    // added, and a new row in the middle shifts those after it. A refused code does not stop its
    // batch: after 129 characters, 111 is still added and its success message is the one left
    // standing. "33" misses p3 because the stored code is "3 3". The blank delivery still shows
    // the message of the row before it.
    const Case cases[] = {
        { "128 characters are looked up", longCode, { "p2x1" }, "Ürün p2 eklendi · 1 kg", false },
        { "129 refused, the next code still runs", longCode + QLatin1Char('7') + "\n111",
            { "p2x1", "p1x1" }, "Ürün p1 eklendi · 1 adet", false },
        { "129 alone", longCode + QLatin1Char('7'), { "p2x1", "p1x1" },
            "Barkod geçersiz; en fazla 128 karakter kullanın", true },
        { "a control character", QStringLiteral("11\x01"), { "p2x1", "p1x1" },
            "Barkod geçersiz; en fazla 128 karakter kullanın", true },
        { "an inner blank counts", QStringLiteral("33"), { "p2x1", "p1x1" },
            "33 bulunamadı. Ürün kartına bu barkodu ekleyin.", true },
        { "no usable price", QStringLiteral("000"), { "p2x1", "p1x1" },
            "Ürün free: önce ürün kartına geçerli bir satış fiyatı girin.", true },
        { "blank delivery changes nothing", QStringLiteral(" \n\t "), { "p2x1", "p1x1" },
            "Ürün free: önce ürün kartına geçerli bir satış fiyatı girin.", true },
    };
    for (const Case &c : cases) {
        scan(c.delivery);
        EXPECT_EQ(cart(), c.cart) << c.name;
        EXPECT_EQ(controller.message(), c.message) << c.name;
        EXPECT_EQ(controller.messageIsError(), c.error) << c.name;
    }

    // Two live products on one code stop the batch; an inactive or deleted twin does not count.
    addProduct(QStringLiteral("twin"), QStringLiteral("b1"), 1);
    setBarcode(QStringLiteral("twin"), QStringLiteral("111"));
    exec(QStringLiteral("UPDATE products SET is_active = 0 WHERE id = 'twin'"));
    // With the twin inactive, 111 has a single match and p1 goes from 1 to 2.
    scan(QStringLiteral("111"));
    EXPECT_EQ(cart(), QStringList({ "p2x1", "p1x2" }));
    exec(QStringLiteral("UPDATE products SET is_active = 1 WHERE id = 'twin'"));
    // Now both products match, and unlike a refused or unknown code this ends the batch: "3 3"
    // would find p3, yet no line for it appears.
    scan(QStringLiteral("111\n3 3"));
    EXPECT_EQ(
        controller.message(), "Birden fazla ürün aynı barkodu kullanıyor. Sepetiniz korunuyor.");
    EXPECT_EQ(cart(), QStringList({ "p2x1", "p1x2" })) << "the batch's later codes are dropped";
}

TEST_F(CashRegisterControllerTest, UnknownCodeAsksTheScreenForAProduct)
{
    QStringList asked;
    // The code arrives by value, so the coroutine owns its copy. The list is captured by reference
    // and has to outlive the scan that calls this. A returned product goes into the cart as if it
    // had been found; an empty answer leaves the code unknown.
    controller.setUnknownBarcodeHandler(
        [&](QString code) -> QCoro::Task<std::optional<CartProduct>> {
            asked << code;
            if (code == QLatin1String("999"))
                co_return CartProduct { QStringLiteral("p3"), QStringLiteral("Yeni"), code, 7,
                    QStringLiteral("adet") };
            co_return std::nullopt;
        });
    scan(QStringLiteral("999\n888"));
    // The handler is asked once for each unknown code, in delivery order, and the answer for 999
    // does not keep 888 from being asked about.
    EXPECT_EQ(asked, QStringList({ "999", "888" }));
    EXPECT_EQ(cart(), QStringList({ "p3x1" }));
    EXPECT_EQ(controller.message(), "888 bulunamadı. Ürün kartına bu barkodu ekleyin.");
}

TEST_F(CashRegisterControllerTest, QuantitiesAndCompleteness)
{
    scan(QStringLiteral("111\n222"));
    // These cases also build on each other: a refused quantity leaves the last accepted one. After
    // 999999 is set, 999999.5, -1 and NaN all leave p1x999999. Fractions are accepted within the
    // range, and 0 takes the line out instead of keeping it at zero.
    const struct
    {
        double quantity;
        QStringList cart;
        const char *message;
    } cases[] = {
        { 999999, { "p1x999999", "p2x1" }, "Sepet güncellendi" },
        { 999999.5, { "p1x999999", "p2x1" }, "Geçerli bir miktar girin (0–999999)" },
        { -1, { "p1x999999", "p2x1" }, "Geçerli bir miktar girin (0–999999)" },
        { std::numeric_limits<double>::quiet_NaN(), { "p1x999999", "p2x1" },
            "Geçerli bir miktar girin (0–999999)" },
        { 1.5, { "p1x1.5", "p2x1" }, "Sepet güncellendi" },
        { 0, { "p2x1" }, "Sepet güncellendi" },
    };
    for (const auto &c : cases) {
        controller.setLineQuantity(QStringLiteral("p1"), c.quantity);
        EXPECT_EQ(cart(), c.cart) << c.quantity;
        EXPECT_EQ(controller.message(), c.message) << c.quantity;
    }

    // canComplete by basket and state.
    EXPECT_TRUE(controller.canComplete());
    controller.clearCart();
    EXPECT_EQ(controller.message(), "Yeni satışa hazır");
    EXPECT_FALSE(controller.canComplete()) << "empty cart";
    // Price and quantity are each above zero, but their product of 1e-600 is too small for a
    // double and becomes 0. Checking the two factors alone would let this cart through, so the
    // total has to be checked as well.
    controller.addToCart({ QStringLiteral("p1"), QStringLiteral("A"), {}, 1e-300, "adet" });
    controller.setLineQuantity(QStringLiteral("p1"), 1e-300);
    EXPECT_FALSE(controller.canComplete()) << "a total of 0";
    // completeSale must refuse by itself, because nothing obliges a caller to ask canComplete
    // first.
    EXPECT_FALSE(sell(false, std::nullopt, QStringLiteral("cash")));
    EXPECT_EQ(count(QStringLiteral("sales")), 0);
}

TEST_F(CashRegisterControllerTest, CardCashAndCreditSalesWriteTheirRows)
{
    // A card sale: a "cash" sale paid by card, stock out, no customer.
    scan(QStringLiteral("111\n111\n222"));
    ASSERT_TRUE(sell(false, std::nullopt, QStringLiteral("card")));
    // A recorded sale empties the cart; the refused ones further down must keep it.
    EXPECT_TRUE(controller.lines().isEmpty());
    EXPECT_EQ(controller.message(), "Kredi kartı satışı kaydedildi. Yeni satışa hazır.");
    auto sales = rows<Sale>();
    ASSERT_EQ(sales.size(), 1);
    EXPECT_EQ(sales[0].saleType, "cash");
    EXPECT_EQ(sales[0].paymentMethod, "card");
    EXPECT_DOUBLE_EQ(sales[0].totalAmount, 55);
    EXPECT_EQ(rows<SaleItem>().size(), 2);
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("p1")), 8);
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("p2")), 9);

    // A cash sale naming a customer: the customer is on the sale, the balance stays.
    scan(QStringLiteral("3 3"));
    ASSERT_TRUE(sell(false, SelectedCustomer { QStringLiteral("c1"), QStringLiteral("Ayşe") },
        QStringLiteral("cash")));
    EXPECT_EQ(controller.message(), "Nakit satış kaydedildi. Yeni satışa hazır.");
    // The filter skips the card sale above, which has no customer.
    sales = rows<Sale>(QStringLiteral("customer_id = 'c1'"));
    ASSERT_EQ(sales.size(), 1);
    EXPECT_EQ(sales[0].paymentMethod, "cash");
    // Naming a customer on a paid sale adds no debt, so the starting balance of 40 is unchanged.
    EXPECT_DOUBLE_EQ(balanceOf(QStringLiteral("c1")), 40);

    // On credit: no customer is refused before anything is written.
    scan(QStringLiteral("222"));
    EXPECT_FALSE(sell(true, std::nullopt, QStringLiteral("cash")));
    EXPECT_EQ(controller.message(), "Veresiye için müşteri seçin");
    // Still the card sale and the cash sale only. The cart keeps its p2 line, which is why the
    // next call can sell it without another scan.
    EXPECT_EQ(count(QStringLiteral("sales")), 2);

    // The same cart on credit raises the balance and writes the credit.
    ASSERT_TRUE(sell(true, SelectedCustomer { QStringLiteral("c1"), QStringLiteral("Ayşe") },
        QStringLiteral("card")));
    EXPECT_EQ(controller.message(), "Ayşe için veresiye kaydedildi. Yeni satışa hazır.");
    sales = rows<Sale>(QStringLiteral("sale_type = 'credit'"));
    ASSERT_EQ(sales.size(), 1);
    EXPECT_EQ(sales[0].customerId, QStringLiteral("c1"));
    EXPECT_EQ(rows<Credit>().size(), 1);
    // 40 owed before plus one p2 at 30. Stock falls on credit too, from 9 to 8.
    EXPECT_DOUBLE_EQ(balanceOf(QStringLiteral("c1")), 70);
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("p2")), 8);
}

TEST_F(CashRegisterControllerTest, RefusedSaleKeepsTheCartAndWritesNothing)
{
    scan(QStringLiteral("111\n222"));
    controller.setLineQuantity(QStringLiteral("p1"), 2);
    const QStringList kept = cart();
    // arrange breaks one condition after the cart is filled and undo restores it, so each case
    // fails for its own reason alone.
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        std::function<void()> undo;
        const char *message;
    };
    // The first two cases change what the session's callbacks report. The product cases change
    // rows behind the cart's back: its lines were copied at scan time, so the sale has to read the
    // products again before it writes.
    const Case cases[] = {
        { "another business selected", [&] { currentBusiness = "b2"; },
            [&] { currentBusiness = "b1"; },
            "Hesap veya işletme değişti. Kasayı yeniden açın · Sepetiniz korunuyor." },
        { "another user signed in", [&] { currentUser = QStringLiteral("u2"); },
            [&] { currentUser = QStringLiteral("u1"); },
            "Hesap veya işletme değişti. Kasayı yeniden açın · Sepetiniz korunuyor." },
        { "a product deactivated after the scan",
            [&] { exec(QStringLiteral("UPDATE products SET is_active = 0 WHERE id = 'p2'")); },
            [&] { exec(QStringLiteral("UPDATE products SET is_active = 1 WHERE id = 'p2'")); },
            "Ürün p2 artık satışa açık değil · Sepetiniz korunuyor." },
        { "a product deleted after the scan",
            [&] { exec(QStringLiteral("UPDATE products SET deleted_at = 5 WHERE id = 'p2'")); },
            [&] { exec(QStringLiteral("UPDATE products SET deleted_at = NULL WHERE id = 'p2'")); },
            "Ürün p2 artık satışa açık değil · Sepetiniz korunuyor." },
        // The stock write of the last line fails after the sale and its first line were
        // written: everything rolls back.
        { "the stock write fails",
            [&] { exec(QStringLiteral("UPDATE products SET unit = 'kg' WHERE id = 'p1'")); },
            [&] { exec(QStringLiteral("UPDATE products SET unit = 'adet' WHERE id = 'p1'")); },
            "Satış kaydedilemedi · Sepetiniz korunuyor." },
    };
    for (const Case &c : cases) {
        c.arrange();
        // Taken after arrange, so the case's own change to the database is not mistaken for a
        // trace of the sale.
        const QString before = snapshot();
        EXPECT_FALSE(sell(false, std::nullopt, QStringLiteral("cash"))) << c.name;
        EXPECT_EQ(controller.message(), c.message) << c.name;
        EXPECT_TRUE(controller.messageIsError()) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name << ": nothing of the sale remains";
        EXPECT_EQ(cart(), kept) << c.name;
        // The flag has to be cleared on the way out of a refusal as well as after a success.
        EXPECT_FALSE(controller.submitting()) << c.name;
        c.undo();
    }
    // A customer who left the business.
    exec(QStringLiteral("UPDATE customers SET deleted_at = 5 WHERE id = 'c1'"));
    EXPECT_FALSE(sell(true, SelectedCustomer { QStringLiteral("c1"), QStringLiteral("Ayşe") },
        QStringLiteral("cash")));
    EXPECT_EQ(controller.message(), "Müşteri artık bu işletmede bulunmuyor · Sepetiniz korunuyor.");
    // Counts over the whole test: none of the attempts above left a sale.
    EXPECT_EQ(count(QStringLiteral("sales")), 0);
}

TEST_F(CashRegisterControllerTest, WithoutASessionNothingIsLookedUpOrSold)
{
    // Built without a session, so it has no ledger to read from or write to. Each entry point has
    // to answer with a message instead.
    CashRegisterController bare;
    awaitTask(bare.submitTypedBarcode(QStringLiteral("111")));
    EXPECT_EQ(
        bare.message(), "Önce hesabınızla giriş yapıp bir işletme seçin veya deneme modunu açın.");
    // A picked product arrives complete with its price and unit and needs no lookup, so it enters
    // the cart even without a session. Only the sale is refused, and the line stays.
    bare.addFromPicker({ QStringLiteral("p1"), QStringLiteral("A"), {}, 3, "adet" });
    EXPECT_FALSE(awaitTask(bare.completeSale(false, std::nullopt, std::nullopt, "cash")));
    EXPECT_EQ(bare.message(), "Kasa bağlantısı hazır değil · Sepetiniz korunuyor.");
    EXPECT_EQ(bare.lines().size(), 1);
}

TEST_F(CashRegisterControllerTest, PriceIsTheOneScannedUntilScannedAgain)
{
    scan(QStringLiteral("111"));
    exec(QStringLiteral("UPDATE products SET sale_price = 20 WHERE id = 'p1'"));
    // Two at the scanned 12.5 make 25, although the product row already says 20.
    controller.setLineQuantity(QStringLiteral("p1"), 2);
    EXPECT_DOUBLE_EQ(controller.total(), 25) << "a quantity change keeps the scanned price";
    // The third scan reprices the whole line, not just the added piece: 3 × 20 = 60, where mixed
    // prices would give 45.
    scan(QStringLiteral("111"));
    EXPECT_DOUBLE_EQ(controller.total(), 60) << "scanning again takes the new price";
    ASSERT_TRUE(sell(false, std::nullopt, QStringLiteral("cash")));
    // The item is stored at the price the cart showed. value(0) gives a default item when the list
    // is empty, so a missing row fails the comparison instead of crashing.
    EXPECT_DOUBLE_EQ(rows<SaleItem>().value(0).unitPrice, 20);
}
