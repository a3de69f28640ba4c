/*
 * Delivers orders through the repository and checks the rows left behind: the sale, the payment
 * for a partial collection, the dealer's balance, the order for undelivered goods, stock movements
 * and reminders. A fake van stock is plugged into the repository; it remembers the quantities it
 * was given and writes a row through the delivery's own connection. Refusals are checked by
 * comparing a snapshot of the ledger before and after the attempt. The race test leaves the
 * fixture aside and runs the delivery code on two connections to one database file.
 */
#include "features/orders/order_fixture.h"

#include "features/orders/order_delivery.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>

#include <atomic>
#include <latch>
#include <thread>

using namespace kp;
using kp::test::awaitTask;

namespace {

/// Records what a delivery took out of the van; raises when told to.
class FakeVanStock : public OrderVanStock
{
public:
    // Writes a note keyed by the order id, then remembers the quantities. The note lives in the
    // database and follows the transaction, while the list lives in memory and keeps its entry
    // even after a rollback.
    void deductForSale(db::SqliteConnection &c, const QString &, const OrderWithItems &order,
        const QHash<QString, double> &delivered, const QString &userId) override
    {
        if (fail)
            throw AppFailure(QStringLiteral("araç stoğu yazılamadı"));
        // A row of its own, to show the van write commits or rolls back with the delivery.
        c.execute(QStringLiteral("INSERT INTO notes (id, user_id, business_id, title) VALUES "
                                 "(?, ?, 'b1', 'van')"),
            { order.order.id, userId });
        calls << delivered;
    }
    // The answer decides where goods come from: with an open day the delivery calls the van,
    // without one it takes the goods from the shop's stock.
    bool hasOpenVanDay(db::SqliteConnection &, const QString &, const QString &) override
    {
        return open;
    }
    // Open by default, so tests that don't change it deliver from the van and expect no shop stock
    // movements.
    bool open = true;
    bool fail = false;
    QList<QHash<QString, double>> calls;
};

// Adds the fake van to the order fixture, with helpers for a standard two-line order and a
// blocking delivery. The van member is initialised before the constructor body runs, so it is
// ready to be handed to the repository there.
class OrderDeliveryTest : public test::OrderFixture
{
protected:
    OrderDeliveryTest() { repo.setVanStock(van); }

    /// Çay 4 × 20 and Şeker 2 × 10: gross 100.
    QString teaAndSugar(double discount = 0)
    {
        const QString id = createOrder({ line(QStringLiteral("Çay"), 4, 20, QStringLiteral("koli")),
            line(QStringLiteral("Şeker"), 2, 10) });
        // The discount is written straight into the row together with the matching total, since
        // the fixture's order helper takes no discount. A discount of 10 gives a total of 100 - 10
        // = 90.
        exec(QStringLiteral(
                 "UPDATE orders SET discount_amount = ?, total_amount = 100 - ? WHERE id = ?"),
            { discount, discount, id });
        return id;
    }
    // Returns the ids of the order's lines, which are the keys of the delivered quantities.
    // Callers count on the order in which the lines were created: index 0 is Çay and index 1 is
    // Şeker.
    QStringList itemIds(const QString &orderId)
    {
        QStringList out;
        for (const auto &i : rows<db::OrderItem>(QStringLiteral("order_id = ?"), { orderId }))
            out << i.id;
        return out;
    }
    Result<QString> deliver(DeliveryRequest request)
    {
        return awaitTask(repo.deliverOrder(std::move(request)));
    }

    // Shared with the repository, so a test can change the van's answers and read its records
    // while the repository uses the same object.
    std::shared_ptr<FakeVanStock> van = std::make_shared<FakeVanStock>();
};

} // namespace

TEST_F(OrderDeliveryTest, FullCreditDeliveryClosesTheOrderAndRaisesTheBalance)
{
    const QString id = teaAndSugar(10);
    // The reminder has to be stored successfully first, or the later check that no live reminder
    // remains would prove nothing.
    ASSERT_TRUE(awaitTask(reminders->scheduleReminder({ .body = QStringLiteral("x"),
                              .businessId = QStringLiteral("b1"),
                              .orderId = id,
                              .remindAt = clock.now().addDays(1),
                              .title = QStringLiteral("t"),
                              .userId = QStringLiteral("u1") }))
                    .isSuccess());

    // The order belongs to u1 but u9 delivers it, which lets the test see that the sale is booked
    // to the person delivering. No quantities are given, so the whole order is delivered.
    auto sale = deliver({ .orderId = id, .userId = QStringLiteral("u9"), .isCredit = true });
    ASSERT_TRUE(sale.isSuccess()) << sale.failure().message();

    const auto order = rows<db::Order>(QStringLiteral("id = ?"), { id }).first();
    EXPECT_EQ(order.status, QStringLiteral("delivered"));
    EXPECT_EQ(order.saleId, sale.value());
    EXPECT_EQ(order.version, 2);
    EXPECT_EQ(order.deliveredAt, clock.now());
    const auto s = rows<db::Sale>().first();
    EXPECT_EQ(s.saleType, QStringLiteral("credit"));
    EXPECT_DOUBLE_EQ(s.totalAmount, 90);
    EXPECT_EQ(s.userId, QStringLiteral("u9"));
    EXPECT_EQ(s.notes,
        QStringLiteral("Sipariş ") + order.orderNumber + QStringLiteral(" tesliminden oluştu"));
    // The dealer starts at 0 and the whole discounted total goes on the debt: 0 + 90 = 90.
    EXPECT_DOUBLE_EQ(balanceOf(QStringLiteral("d1")), 90);
    EXPECT_EQ(count(QStringLiteral("stock_movements")), 0);
    EXPECT_EQ(count(QStringLiteral("orders")), 1); // nothing left over
    EXPECT_EQ(van->calls.size(), 1);
    // The reminder is closed and its notification cancelled.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM reminders WHERE deleted_at IS NULL")), 0);
    EXPECT_EQ(notifier->cancelled, notifier->scheduled);
}

TEST_F(OrderDeliveryTest, PartialDeliveryOnCreditLeavesTheRestOpen)
{
    const QString id = teaAndSugar(10);
    const QStringList items = itemIds(id);
    // Quantities are keyed by line id, and a zero marks a line that was not handed over. The
    // payment method belongs to the 20 collected now, not to the amount left on credit.
    auto sale = deliver({ .orderId = id,
        .isCredit = true,
        .paymentMethod = QStringLiteral("card"),
        .partialAmount = 20,
        .deliveredQuantities = QHash<QString, double> { { items[0], 2 }, { items[1], 0 } } });
    ASSERT_TRUE(sale.isSuccess()) << sale.failure().message();

    // Two koli of Çay at 90 %: 36; 20 paid by card, 16 on the debt.
    const auto credit = rows<db::Sale>(QStringLiteral("sale_type = 'credit'")).first();
    EXPECT_DOUBLE_EQ(credit.totalAmount, 36);
    // The note names a line delivered short as given/ordered, here 2/4, and only counts the lines
    // of which nothing was given.
    EXPECT_THAT(credit.notes.value_or(QString()).toStdString(),
        testing::HasSubstr("(eksik teslim — Çay: 2/4 — 1 kalem hiç verilmedi)"));
    const auto payment = rows<db::Sale>(QStringLiteral("sale_type = 'payment'")).first();
    EXPECT_DOUBLE_EQ(payment.totalAmount, 20);
    EXPECT_EQ(payment.paymentMethod, QStringLiteral("card"));
    EXPECT_DOUBLE_EQ(balanceOf(QStringLiteral("d1")), 16);
    // The line with zero is left out of what the van receives, so the van deducts only goods that
    // really left it.
    EXPECT_EQ(van->calls.value(0), (QHash<QString, double> { { items[0], 2 } }));

    // The goods still owed: a new open order of the dealer with the rest and its discount share.
    auto open = awaitTask(repo.queryOrders(QStringLiteral("b1"), openOrderStatuses()));
    ASSERT_EQ(open.value().size(), 1);
    const db::Order rest = open.value().first();
    EXPECT_NE(rest.id, id);
    EXPECT_EQ(rest.customerId, QStringLiteral("d1"));
    // The discount is shared by value. The rest is 2 × 20 + 2 × 10 = 60, which carries 60/100 of
    // the 10 discount, giving 6 and a total of 54. With the 36 already sold this adds up to the
    // original 90.
    EXPECT_DOUBLE_EQ(rest.discountAmount, 6); // 60 of 100 left
    EXPECT_DOUBLE_EQ(rest.totalAmount, 54);
    auto restItems = awaitTask(repo.getOrderWithItems(rest.id)).value().items;
    ASSERT_EQ(restItems.size(), 2);
    EXPECT_EQ(restItems[0].productName, QStringLiteral("Çay"));
    EXPECT_DOUBLE_EQ(restItems[0].quantity, 2);
    EXPECT_EQ(restItems[0].unit, QStringLiteral("koli"));
    // None of the Şeker was given, so its full quantity of 2 moves to the new order.
    EXPECT_DOUBLE_EQ(restItems[1].quantity, 2);
    EXPECT_EQ(statusOf(id), QStringLiteral("delivered"));
}

TEST_F(OrderDeliveryTest, AFailedPaymentRollsBackEverything)
{
    const QString id = teaAndSugar();
    exec(QStringLiteral("CREATE TRIGGER payment_fails BEFORE INSERT ON sales WHEN "
                        "NEW.sale_type = 'payment' BEGIN SELECT RAISE(ABORT, 'disk dolu'); END"));
    const QString before = snapshot();
    auto result = deliver({ .orderId = id,
        .isCredit = true,
        .partialAmount = 30,
        .deliveredQuantities = QHash<QString, double> { { itemIds(id)[0], 1 } } });
    ASSERT_TRUE(result.isFailure());
    EXPECT_THAT(
        result.failure().message().toStdString(), testing::StartsWith("Teslim kaydedilemedi: "));
    EXPECT_EQ(snapshot(), before); // no sale, no rest order, the order still draft
    EXPECT_EQ(count(QStringLiteral("notes")), 0); // the van write went too
}

// Runs each refusal on a fresh order and requires the exact code and message as well as an
// unchanged ledger. Refusals about the order's state or empty content carry a code and a plain
// message; those about the partial amount carry no code and have the general "Teslim
// kaydedilemedi: " prefix.
TEST_F(OrderDeliveryTest, RefusalsWriteNothing)
{
    struct Case
    {
        const char *name;
        // Puts the order into the state to be refused. It runs before the snapshot, so its own
        // write does not count as a change.
        std::function<void(const QString &)> prepare;
        std::function<DeliveryRequest(const QString &)> request;
        std::optional<QString> code;
        QString message;
    };
    auto credit
        = [](const QString &id) { return DeliveryRequest { .orderId = id, .isCredit = true }; };
    const Case cases[] = {
        { "cancelled",
            [&](const QString &id) {
                exec(QStringLiteral("UPDATE orders SET status = 'cancelled' WHERE id = ?"), { id });
            },
            credit, QStringLiteral("order_already_closed"),
            QStringLiteral("İptal edilmiş sipariş tekrar teslim edilemez") },
        { "delivered",
            [&](const QString &id) {
                exec(QStringLiteral("UPDATE orders SET status = 'delivered' WHERE id = ?"), { id });
            },
            credit, QStringLiteral("order_already_closed"),
            QStringLiteral("Teslim edilmiş sipariş tekrar teslim edilemez") },
        { "deleted",
            [&](const QString &id) {
                exec(QStringLiteral("UPDATE orders SET deleted_at = 5 WHERE id = ?"), { id });
            },
            credit, QStringLiteral("order_deleted"),
            QStringLiteral("Silinmiş sipariş teslim edilemez") },
        { "no live item",
            [&](const QString &id) {
                // Only the lines are marked deleted while the order itself stays live, so the
                // refusal comes from having nothing left to deliver.
                exec(QStringLiteral("UPDATE order_items SET deleted_at = 5 WHERE order_id = ?"),
                    { id });
            },
            credit, QStringLiteral("empty_order"), QStringLiteral("Boş sipariş teslim edilemez") },
        { "all zero", [](const QString &) {},
            [&](const QString &id) {
                // Şeker is absent from the map and Çay is 0, yet nothing counts as delivered. Once
                // a map is given, a missing line therefore means zero, whereas a request with no
                // map delivers everything.
                return DeliveryRequest { .orderId = id,
                    .isCredit = true,
                    .deliveredQuantities = QHash<QString, double> { { itemIds(id)[0], 0 } } };
            },
            QStringLiteral("nothing_delivered"),
            QStringLiteral("Hiçbir ürün teslim edilmedi. Sipariş açık bırakıldı.") },
        { "partial on cash", [](const QString &) {},
            [](const QString &id) { return DeliveryRequest { .orderId = id, .partialAmount = 5 }; },
            std::nullopt,
            QStringLiteral("Teslim kaydedilemedi: Kısmi tahsilat teslim tutarını aşamaz") },
        { "partial above total", [](const QString &) {},
            [](const QString &id) {
                // Just 0.01 above the delivered total of 100. Exactly 100 is accepted in
                // PartialEqualToTheTotalIsAccepted, so the upper limit is inclusive.
                return DeliveryRequest { .orderId = id, .isCredit = true, .partialAmount = 100.01 };
            },
            std::nullopt,
            QStringLiteral("Teslim kaydedilemedi: Kısmi tahsilat teslim tutarını aşamaz") },
        { "negative partial", [](const QString &) {},
            [](const QString &id) {
                // A negative amount gets the same message as one that is too high, as both fall
                // outside the allowed range.
                return DeliveryRequest { .orderId = id, .isCredit = true, .partialAmount = -1 };
            },
            std::nullopt,
            QStringLiteral("Teslim kaydedilemedi: Kısmi tahsilat teslim tutarını aşamaz") },
    };
    for (const Case &c : cases) {
        const QString id = teaAndSugar();
        c.prepare(id);
        // Orders of earlier cases stay in the ledger, so each case is compared with its own
        // starting state rather than with fixed counts.
        const QString before = snapshot();
        auto result = deliver(c.request(id));
        ASSERT_TRUE(result.isFailure()) << c.name;
        EXPECT_EQ(result.failure().code(), c.code) << c.name;
        EXPECT_EQ(result.failure().message(), c.message) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name;
    }
    auto unknown = deliver({ .orderId = QStringLiteral("yok") });
    EXPECT_EQ(unknown.failure().code(), QStringLiteral("order_not_found"));
}

// A status word the rule does not know (a newer program's, another copy's spelling) reads as a
// draft everywhere: the order is open, and delivering it writes its sale and closes it, where
// the delivery used to write the sale and then refuse it as already delivered.
TEST_F(OrderDeliveryTest, AnOrderWithAStatusTheRuleDoesNotKnowIsDeliveredAsADraft)
{
    // The second word differs from the real closed status only in its capital letter, which shows
    // that the status is matched exactly and not by ignoring case.
    for (const char *status : { "pending", "Delivered", "" }) {
        SCOPED_TRACE(status);
        const QString id = teaAndSugar();
        exec(QStringLiteral("UPDATE orders SET status = ? WHERE id = ?"),
            { QString::fromUtf8(status), id });
        // Sales of the earlier rounds remain, so the check is for one more than before.
        const int salesBefore = count(QStringLiteral("sales"));
        auto sale = deliver({ .orderId = id, .isCredit = true });
        ASSERT_TRUE(sale.isSuccess()) << sale.failure().message();
        const auto order = rows<db::Order>(QStringLiteral("id = ?"), { id }).first();
        EXPECT_EQ(order.status, QStringLiteral("delivered"));
        EXPECT_EQ(order.saleId, sale.value());
        EXPECT_EQ(count(QStringLiteral("sales")), salesBefore + 1);
    }
    // Three rounds on credit at 100 each, with no discount: 3 × 100 = 300.
    EXPECT_DOUBLE_EQ(balanceOf(QStringLiteral("d1")), 300);
}

TEST_F(OrderDeliveryTest, CardDeliveryWritesACashSaleAndLeavesTheBalance)
{
    const QString id = teaAndSugar(10);
    auto sale = deliver({ .orderId = id, .paymentMethod = QStringLiteral("card") });
    ASSERT_TRUE(sale.isSuccess()) << sale.failure().message();
    const auto s = rows<db::Sale>().first();
    // The sale type says whether the amount was paid at once or goes on the debt, so a card
    // delivery is still a "cash" sale. How it was paid is kept in the payment method.
    EXPECT_EQ(s.saleType, QStringLiteral("cash"));
    EXPECT_EQ(s.paymentMethod, QStringLiteral("card"));
    EXPECT_DOUBLE_EQ(s.totalAmount, 90);
    EXPECT_DOUBLE_EQ(balanceOf(QStringLiteral("d1")), 0);
    EXPECT_EQ(count(QStringLiteral("stock_movements")), 0);
    EXPECT_EQ(statusOf(id), QStringLiteral("delivered"));
}

TEST_F(OrderDeliveryTest, PartialEqualToTheTotalIsAccepted)
{
    const QString id = teaAndSugar();
    // Credit with everything collected on the spot writes two rows, a credit sale of 100 and a
    // payment of 100. They cancel out and the balance stays at 0.
    auto sale = deliver({ .orderId = id, .isCredit = true, .partialAmount = 100 });
    ASSERT_TRUE(sale.isSuccess()) << sale.failure().message();
    EXPECT_DOUBLE_EQ(balanceOf(QStringLiteral("d1")), 0);
    EXPECT_EQ(count(QStringLiteral("sales")), 2);
}

TEST_F(OrderDeliveryTest, AnOrderClosedBetweenReadAndWriteIsNotDeliveredTwice)
{
    // Another writer closes the order while this delivery writes its sale: the status read
    // at the start is stale by the time the order is marked.
    const QString id = teaAndSugar();
    // The id is pasted into the statement because SQLite does not accept bound parameters inside a
    // trigger body.
    exec(QStringLiteral("CREATE TRIGGER other_delivery AFTER INSERT ON sales BEGIN UPDATE "
                        "orders SET status = 'delivered' WHERE id = '")
        + id + QStringLiteral("'; END"));
    const QString before = snapshot();
    auto result = deliver({ .orderId = id, .isCredit = true });
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.failure().code(), QStringLiteral("order_already_closed"));
    // Even the trigger's own status change is gone: it ran inside the delivery's transaction and
    // was rolled back with the sale.
    EXPECT_EQ(snapshot(), before);
    // The fake's list does not roll back, so an empty list means the refusal came before the van
    // was asked to give anything.
    EXPECT_EQ(van->calls.size(), 0);
}

TEST(OrderDeliveryRace, TwoDeliveriesOnTwoConnectionsWriteOneSale)
{
    // The ledger has to be a real file, so that two separate connections can work on the same
    // data.
    test::TempDir dir;
    const QString path = dir.file(QStringLiteral("ledger.db"));
    FakeClock clock;
    const QString orderId = QStringLiteral("race-order");
    {
        // The connection that prepares the data lives only in this block and is closed before the
        // threads open theirs.
        db::SqliteConnection c(path);
        test::prepareLedgerConnection(c);
        db::AppDatabase::insertBusiness(c,
            db::BusinessesCompanion::insert(
                QStringLiteral("b1"), QStringLiteral("u1"), QStringLiteral("B")));
        db::AppDatabase::insertCustomer(c,
            db::CustomersCompanion::insert(QStringLiteral("d1"), QStringLiteral("u1"),
                QStringLiteral("b1"), QStringLiteral("Bayi"), {}));
        db::insertRecord(c,
            db::OrdersCompanion::insert(orderId, QStringLiteral("u1"), QStringLiteral("b1"),
                QStringLiteral("d1"), QStringLiteral("SIP-1"), { .totalAmount = 50.0 }));
        // The single line of 5 × 10 matches the total of 50 stored on the order above, which is
        // also the balance expected at the end.
        OrderRepository::writeItems(c, IdSource::system(), QStringLiteral("u1"),
            QStringLiteral("b1"), orderId, { { std::nullopt, QStringLiteral("Çay"), 5, 10 } },
            clock.now());
    }
    // Both threads open their connections first and are then released together, so the deliveries
    // overlap as closely as possible.
    std::latch start(2);
    std::atomic<int> delivered = 0;
    std::atomic<int> refusedAsClosed = 0;
    // Each thread uses a connection of its own and passes no van stock. The delivery runs inside
    // one transaction, so the loser's refusal leaves none of its writes behind.
    auto attempt = [&] {
        db::SqliteConnection c(path);
        // SQLite keeps this setting per connection, so every connection that should enforce
        // foreign keys has to turn it on.
        c.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        start.arrive_and_wait();
        try {
            db::inTransaction(c, [&] {
                return OrderDelivery(c, clock, IdSource::system(), nullptr)
                    .deliver({ .orderId = orderId, .isCredit = true });
            });
            ++delivered;
        } catch (const AppException &f) {
            // Only the refusal for a closed order is counted. Another application error, such as a
            // failed write, leaves the counter at 0 and fails the test instead of passing for a
            // proper refusal.
            if (f.hasCode(QStringLiteral("order_already_closed")))
                ++refusedAsClosed;
        }
    };
    std::thread first(attempt);
    std::thread second(attempt);
    first.join();
    second.join();

    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(refusedAsClosed, 1);
    db::SqliteConnection check(path);
    EXPECT_EQ(check.scalar(QStringLiteral("SELECT COUNT(*) FROM sales")).toInt(), 1);
    // One delivery on credit raises the balance to 50; if both had been booked it would be 100.
    EXPECT_DOUBLE_EQ(
        check.scalar(QStringLiteral("SELECT balance FROM customers WHERE id = 'd1'")).toDouble(),
        50);
}

// Without an open van day the goods leave the shop: the sale takes each delivered line out of
// the shop's stock with one movement per line, and the van is not touched. With a van day open
// the van gives the goods and the shop's stock stays.
TEST_F(OrderDeliveryTest, WithoutAnOpenVanDayTheDeliveryTakesTheGoodsFromTheShop)
{
    for (const bool vanOpen : { false, true }) {
        SCOPED_TRACE(vanOpen ? "van day open" : "no van day");
        // Both rounds share one ledger, so movements and van calls are cleared to make the totals
        // below belong to this round alone.
        exec(QStringLiteral("DELETE FROM stock_movements"));
        van->calls.clear();
        van->open = vanOpen;
        // The suffix gives each round its own products, "tea-s" and then "tea-v", so the second
        // round starts from untouched stock.
        const QString tea = QStringLiteral("tea-") + (vanOpen ? u'v' : u's');
        const QString sugar = QStringLiteral("sugar-") + (vanOpen ? u'v' : u's');
        addProduct(tea, QStringLiteral("b1"), 50);
        addProduct(sugar, QStringLiteral("b1"), 30);
        // These lines carry product ids, unlike those of teaAndSugar, so the delivery can find the
        // stock to reduce.
        const QString id
            = createOrder({ { tea, QStringLiteral("Çay"), 4, 20, QStringLiteral("adet") },
                { sugar, QStringLiteral("Şeker"), 6, 10, QStringLiteral("adet") } });
        const QStringList items = itemIds(id);
        // A short delivery: 3 of the 4 Çay, all 6 Şeker.
        auto sale = deliver({ .orderId = id,
            .isCredit = true,
            .deliveredQuantities = QHash<QString, double> { { items[0], 3 }, { items[1], 6 } } });
        ASSERT_TRUE(sale.isSuccess()) << sale.failure().message();

        const auto stockOf = [&](const QString &product) {
            return scalar(
                QStringLiteral("SELECT stock_quantity FROM products WHERE id = ?"), { product })
                .toDouble();
        };
        // From the shop the delivered quantity counts, not the ordered one: 50 - 3 = 47 for Çay
        // and 30 - 6 = 24 for Şeker. From the van the shop's figures stay at 50 and 30.
        EXPECT_DOUBLE_EQ(stockOf(tea), vanOpen ? 50 : 47);
        EXPECT_DOUBLE_EQ(stockOf(sugar), vanOpen ? 30 : 24);
        // Movements point to the sale created by the delivery and not to the order, so the sale's
        // id is the key here.
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM stock_movements WHERE "
                                        "reference_id = ? AND reference_type = 'sale'"),
                      { sale.value() })
                      .toInt(),
            vanOpen ? 0 : 2);
        // Counted without a filter, so a movement booked under some other reference would be
        // noticed too.
        EXPECT_EQ(
            scalar(QStringLiteral("SELECT COUNT(*) FROM stock_movements")).toInt(), vanOpen ? 0 : 2)
            << "one movement per line, nothing else";
        EXPECT_EQ(van->calls.size(), vanOpen ? 1 : 0);
    }
}
