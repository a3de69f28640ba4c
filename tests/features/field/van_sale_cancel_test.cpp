// A sale from the van cancelled or deleted afterwards: its goods go back into the van day they
// left while that day is open, never into the shop, so the evening count agrees again; a day
// closed since keeps its count. A delivered order's sale counts the same, and a van that cannot
// take the goods back keeps the sale as it was.

#include "features/field/field_fixture.h"

#include "features/field/order_van_stock_adapter.h"
#include "features/field/van_register_adapter.h"
#include "features/field/van_stock_repository.h"
#include "features/finance/register_repository.h"
#include "features/finance/register_van_stock.h"
#include "features/ledger/sale_van_stock.h"
#include "features/ledger/transaction_repository.h"
#include "features/orders/order_delivery.h"

namespace kp::test {
namespace {

const QString b1 = QStringLiteral("b1");
const QString u1 = QStringLiteral("u1");

class VanSaleCancelTest : public FieldFixture
{
protected:
    VanSaleCancelTest()
    {
        addBusiness(b1);
        addProduct(QStringLiteral("cay"), b1, 40, QStringLiteral("adet"), 12);
        addProduct(QStringLiteral("su"), b1, 20);
        addCustomer(QStringLiteral("d1"), b1, 100, QStringLiteral("Bayi"));
        RegisterVanStock::setInstance(std::make_shared<VanRegisterAdapter>(clock, ids));
        SaleVanStock::setInstance(std::make_shared<VanSaleCancelAdapter>(clock, ids));
        ledgerRepository.setSignedInUser([] { return std::optional<QString>(u1); });
    }
    ~VanSaleCancelTest() override
    {
        RegisterVanStock::setInstance(nullptr);
        SaleVanStock::setInstance(nullptr);
    }

    QString openDay()
    {
        const Result<QString> day = awaitTask(vans.openVanDay(b1, u1));
        EXPECT_TRUE(day.isSuccess()) << day.toString().toStdString();
        return day.isSuccess() ? day.value() : QString();
    }
    void load(const QString &product, double quantity)
    {
        ASSERT_TRUE(
            awaitTask(vans.loadVan(b1, { { product, {}, QStringLiteral("adet"), quantity } }, u1))
                .isSuccess());
    }

    /// A counter sale of `quantity` `unit` of çay, on credit to the dealer or for cash.
    QString sell(bool fromVan, bool credit, double quantity = 3,
        const QString &unit = QStringLiteral("adet"))
    {
        RegisterSale sale;
        sale.businessId = b1;
        sale.userId = u1;
        sale.movementUserId = u1;
        sale.lines = { SaleLineInput {
            QStringLiteral("cay"), QStringLiteral("Ürün cay"), quantity, 10, unit } };
        sale.isCredit = credit;
        if (credit)
            sale.customerId = QStringLiteral("d1");
        sale.paymentMethod = QStringLiteral("cash");
        sale.fromVan = fromVan;
        const RegisterRepository repository(accessor(), clock, ids);
        const Result<QString> sold = awaitTask(repository.recordSale(sale));
        EXPECT_TRUE(sold.isSuccess()) << sold.toString().toStdString();
        return sold.isSuccess() ? sold.value() : QString();
    }
    Result<> undo(const QString &saleId, bool remove)
    {
        return remove ? awaitTask(ledgerRepository.deleteSale(saleId))
                      : awaitTask(ledgerRepository.cancelSale(saleId));
    }

    /// What the movements of the day leave of the product in the van, summed here from the
    /// rows by the stored types (not through the van's own stock code).
    double remainingOf(const QString &dayId, const QString &product)
    {
        return scalar(QStringLiteral("SELECT COALESCE(SUM(CASE type WHEN 'load' THEN quantity "
                                     "WHEN 'sale' THEN -quantity WHEN 'return' THEN quantity "
                                     "WHEN 'adjust' THEN (CASE WHEN notes LIKE '%(eksi)%' "
                                     "THEN -quantity ELSE quantity END) END), 0) FROM "
                                     "van_movements WHERE van_day_id = ? AND product_id = ? "
                                     "AND deleted_at IS NULL"),
            { dayId, product })
            .toDouble();
    }
    QString saleNumber(const QString &saleId)
    {
        return scalar(QStringLiteral("SELECT sale_number FROM sales WHERE id = ?"), { saleId })
            .toString();
    }
    /// Every van row as text.
    QString vanRows() { return snapshotOf({ "van_days", "van_movements" }); }

    VanStockRepository vans { accessor(), clock, ids };
    TransactionRepository ledgerRepository { accessor(), clock, ids };
};

TEST_F(VanSaleCancelTest, AnUndoneSaleGivesItsGoodsBackWhereTheyCameFrom)
{
    const QString day = openDay();
    load(QStringLiteral("cay"), 30);
    // The van is loaded from the shop: 10 of its 40 stay in it.
    const double shop = 10;

    struct Case
    {
        const char *what;
        bool fromVan;
        bool credit;
        bool remove;
        double quantity;
        QString unit;
        /// In the product's unit (adet; a koli of çay holds 12).
        double taken;
    };
    const Case cases[] = {
        { "van credit sale cancelled", true, true, false, 3, QStringLiteral("adet"), 3 },
        { "van cash sale cancelled", true, false, false, 2, QStringLiteral("adet"), 2 },
        { "van credit sale deleted", true, true, true, 4, QStringLiteral("adet"), 4 },
        { "van cash sale of a box deleted", true, false, true, 1, QStringLiteral("koli"), 12 },
        { "shop credit sale cancelled", false, true, false, 5, QStringLiteral("adet"), 5 },
        { "shop cash sale deleted", false, false, true, 1, QStringLiteral("adet"), 1 },
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.what);
        const QString saleId = sell(t.fromVan, t.credit, t.quantity, t.unit);
        ASSERT_FALSE(saleId.isEmpty());
        EXPECT_EQ(remainingOf(day, QStringLiteral("cay")), t.fromVan ? 30 - t.taken : 30);
        EXPECT_EQ(stockOf(QStringLiteral("cay")), t.fromVan ? shop : shop - t.taken);
        EXPECT_EQ(balanceOf(QStringLiteral("d1")), t.credit ? 100 + t.quantity * 10 : 100);

        const Result<> undone = undo(saleId, t.remove);
        ASSERT_TRUE(undone.isSuccess()) << undone.toString().toStdString();
        EXPECT_EQ(remainingOf(day, QStringLiteral("cay")), 30);
        EXPECT_EQ(stockOf(QStringLiteral("cay")), shop);
        EXPECT_EQ(balanceOf(QStringLiteral("d1")), 100);
        // The sale's own row stays: the van's history shows the sale and its cancellation.
        const QVector<db::VanMovement> back = rows<db::VanMovement>(
            QStringLiteral("notes = ?"), { QStringLiteral("Satış iptali ") + saleNumber(saleId) });
        if (!t.fromVan) {
            EXPECT_TRUE(back.isEmpty());
            continue;
        }
        ASSERT_EQ(back.size(), 1);
        EXPECT_EQ(back[0].type, QStringLiteral("return"));
        EXPECT_EQ(back[0].vanDayId, day);
        EXPECT_EQ(back[0].productId, QStringLiteral("cay"));
        EXPECT_EQ(back[0].productName, QStringLiteral("Ürün cay"));
        EXPECT_EQ(back[0].unit, QStringLiteral("adet"));
        EXPECT_EQ(back[0].quantity, t.taken);
        EXPECT_EQ(back[0].orderId, std::nullopt);
        EXPECT_EQ(back[0].userId, u1);
        EXPECT_TRUE(back[0].needsSync);
    }
    // The load, the shop's sales and their returns.
    EXPECT_EQ(count(QStringLiteral("stock_movements")), 5);

    // Deleting a sale cancelled before gives nothing back a second time.
    const QString saleId = sell(true, true);
    ASSERT_TRUE(undo(saleId, false).isSuccess());
    ASSERT_TRUE(undo(saleId, true).isSuccess());
    EXPECT_EQ(remainingOf(day, QStringLiteral("cay")), 30);

    // The evening count of what is in the van agrees with the van's own stock.
    const Result<VanDayCloseResult> closed
        = awaitTask(vans.closeVanDay(b1, { { QStringLiteral("cay|adet"), 30 } }, u1));
    ASSERT_TRUE(closed.isSuccess()) << closed.toString().toStdString();
    EXPECT_TRUE(closed.value().agreed());
    // What was counted went back to the shop.
    EXPECT_EQ(stockOf(QStringLiteral("cay")), 40);
}

TEST_F(VanSaleCancelTest, ASaleOfADayClosedSinceLeavesTheCountedDayAndTheShopAsTheyWere)
{
    const QString monday = openDay();
    load(QStringLiteral("cay"), 10);
    const QString saleId = sell(true, true);
    ASSERT_TRUE(
        awaitTask(vans.closeVanDay(b1, { { QStringLiteral("cay|adet"), 7 } }, u1)).isSuccess());
    const QString tuesday = openDay();
    load(QStringLiteral("cay"), 5);
    const QString vanBefore = vanRows();

    const Result<> cancelled = undo(saleId, false);
    ASSERT_TRUE(cancelled.isSuccess()) << cancelled.toString().toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT status FROM sales WHERE id = ?"), { saleId }),
        QStringLiteral("cancelled"));
    EXPECT_EQ(balanceOf(QStringLiteral("d1")), 100);
    // The closed day keeps the count it was closed with, today's van holds what was loaded
    // today, and the shop's stock, which the van sale never lowered, stays: 40 less Monday's
    // 10, plus the 7 counted back, less Tuesday's 5.
    EXPECT_EQ(vanRows(), vanBefore);
    EXPECT_EQ(remainingOf(monday, QStringLiteral("cay")), 7);
    EXPECT_EQ(remainingOf(tuesday, QStringLiteral("cay")), 5);
    EXPECT_EQ(stockOf(QStringLiteral("cay")), 32);
    EXPECT_EQ(count(QStringLiteral("stock_movements")), 3);
}

TEST_F(VanSaleCancelTest, ACancelledDeliveryFromTheVanPutsOnlyItsOwnGoodsBack)
{
    addDealer({ .id = "d2" });
    addOrder(QStringLiteral("o1"), QStringLiteral("d2"),
        { { "i1", "cay", "Çay", 4 }, { "i2", {}, "Simit", 2 } });
    addOrder(QStringLiteral("o2"), QStringLiteral("d2"), { { "i3", "cay", "Çay", 1 } });
    const QString day = openDay();
    load(QStringLiteral("cay"), 10);
    OrderVanStockAdapter adapter(clock, ids);
    const auto deliver = [&](const QString &orderId) {
        return run([&](db::SqliteConnection &c) {
            return db::inTransaction(c, [&] {
                return OrderDelivery(c, clock, ids, &adapter, u1)
                    .deliver({ .orderId = orderId, .isCredit = true })
                    .saleId;
            });
        });
    };
    const QString first = deliver(QStringLiteral("o1"));
    const QString second = deliver(QStringLiteral("o2"));
    EXPECT_EQ(remainingOf(day, QStringLiteral("cay")), 5);

    ASSERT_TRUE(undo(first, false).isSuccess());
    EXPECT_EQ(remainingOf(day, QStringLiteral("cay")), 9);
    const QVector<db::VanMovement> back = rows<db::VanMovement>(QStringLiteral("type = 'return'"));
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].productId, QStringLiteral("cay"));
    EXPECT_EQ(back[0].quantity, 4);
    EXPECT_EQ(back[1].productId, std::nullopt);
    EXPECT_EQ(back[1].productName, QStringLiteral("Simit"));
    EXPECT_EQ(back[1].quantity, 2);
    for (const db::VanMovement &m : back)
        EXPECT_EQ(m.notes, QStringLiteral("Satış iptali ") + saleNumber(first));
    // The goods went back into the van, not the shop, which still misses the 10 loaded.
    EXPECT_EQ(stockOf(QStringLiteral("cay")), 30);
    EXPECT_FALSE(second.isEmpty());
}

TEST_F(VanSaleCancelTest, AVanThatCannotTakeTheGoodsBackKeepsTheSale)
{
    openDay();
    load(QStringLiteral("cay"), 10);
    const QString saleId = sell(true, true);
    exec(QStringLiteral("CREATE TRIGGER no_return BEFORE INSERT ON van_movements WHEN "
                        "NEW.type = 'return' BEGIN SELECT RAISE(ABORT, 'van locked'); END"));
    const QString before = snapshot() + vanRows();

    const Result<> cancelled = undo(saleId, false);
    ASSERT_TRUE(cancelled.isFailure());
    EXPECT_EQ(cancelled.failure().code(), QStringLiteral("cancel_sale_failed"));
    EXPECT_EQ(snapshot() + vanRows(), before);
    EXPECT_EQ(balanceOf(QStringLiteral("d1")), 130);
    EXPECT_TRUE(undo(saleId, true).isFailure());
    EXPECT_EQ(snapshot() + vanRows(), before);
}

} // namespace
} // namespace kp::test
