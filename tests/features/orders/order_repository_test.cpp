/*
 * Runs the order repository against the fixture's database: creating, moving between statuses,
 * editing, listing and looking up earlier prices. Tests build an order with createOrder, then
 * often write a column with raw SQL to reach a state directly. Results are checked through the
 * returned value or failure code and through the stored rows. The clock is moved by hand between
 * orders where the answer depends on which one is newest.
 */
#include "features/orders/order_fixture.h"

#include <gmock/gmock.h>

using namespace kp;
using kp::test::awaitTask;

namespace {

class OrderRepositoryTest : public test::OrderFixture
{
};

} // namespace

TEST_F(OrderRepositoryTest, CreatingTwiceWithOneIdWritesOnce)
{
    // The caller picks the id, which is how a repeated save can be recognised.
    const QString id = QStringLiteral("11111111-1111-4111-8111-111111111111");
    EXPECT_EQ(createOrder(
                  { line(QStringLiteral("Çay"), 5, 40), line(QStringLiteral("Şeker"), 2, 30) }, id),
        id);
    // A second save of the same form, also after the order was deleted, writes nothing.
    exec(QStringLiteral("UPDATE orders SET deleted_at = 1 WHERE id = ?"), { id });
    // The second call brings other lines, yet reports the same id as a success, and the item count
    // stays at the first call's 2. Looking only at undeleted orders would miss the row and try to
    // insert it again.
    EXPECT_EQ(createOrder({ line(QStringLiteral("Başka"), 1, 1) }, id), id);
    EXPECT_EQ(count(QStringLiteral("orders")), 1);
    EXPECT_EQ(count(QStringLiteral("order_items")), 2);

    const auto order = rows<db::Order>().first();
    EXPECT_EQ(order.status, QStringLiteral("draft"));
    EXPECT_EQ(order.orderNumber, QStringLiteral("SIP-") + QString::number(clock.nowMs()));
    // 5 × 40 + 2 × 30 = 260, summed from the lines.
    EXPECT_DOUBLE_EQ(order.totalAmount, 260);
    EXPECT_TRUE(order.needsSync);

    // An omitted item list is empty, and an order without lines comes back as a failure rather
    // than an id.
    auto empty = awaitTask(repo.createOrder(NewOrder { .businessId = QStringLiteral("b1"),
        .customerId = QStringLiteral("d1"),
        .userId = QStringLiteral("u1") }));
    ASSERT_TRUE(empty.isFailure());
    EXPECT_EQ(empty.failure().message(), QStringLiteral("Siparişte en az bir kalem olmalı"));
}

TEST_F(OrderRepositoryTest, StatusChangesFollowTheRuleWithTheirCodes)
{
    struct Case
    {
        QString from;
        OrderStatus to;
        std::optional<QString> code; // none: the move is made
    };
    // The rows cover moves forward and back and both closed statuses. Cancelling twice is refused,
    // so a caller cannot treat it as harmless repetition. Going from ready to delivered has a code
    // of its own, because a plain status change would skip the debt and stock that a delivery
    // writes.
    const Case cases[] = {
        { QStringLiteral("draft"), OrderStatus::ready, std::nullopt },
        { QStringLiteral("draft"), OrderStatus::shipped, QStringLiteral("invalid_transition") },
        { QStringLiteral("ready"), OrderStatus::draft, std::nullopt },
        { QStringLiteral("shipped"), OrderStatus::ready, std::nullopt },
        { QStringLiteral("shipped"), OrderStatus::draft, QStringLiteral("invalid_transition") },
        { QStringLiteral("shipped"), OrderStatus::cancelled, std::nullopt },
        { QStringLiteral("cancelled"), OrderStatus::cancelled,
            QStringLiteral("invalid_transition") },
        { QStringLiteral("delivered"), OrderStatus::ready, QStringLiteral("invalid_transition") },
        { QStringLiteral("ready"), OrderStatus::delivered, QStringLiteral("use_deliver_flow") },
    };
    for (const Case &c : cases) {
        const QString id = createOrder({ line(QStringLiteral("Çay"), 1, 1) });
        // The starting status is written straight into the row, since changeStatus refuses to go
        // to delivered. Setting the version to 3 gives the success branch a known base: one move
        // must make it 4.
        exec(QStringLiteral("UPDATE orders SET status = ?, version = 3 WHERE id = ?"),
            { c.from, id });
        auto result = awaitTask(repo.changeStatus(id, c.to));
        if (c.code) {
            ASSERT_TRUE(result.isFailure()) << c.from;
            EXPECT_EQ(result.failure().code(), c.code) << c.from;
            // A refused move must leave the stored status as it was.
            EXPECT_EQ(statusOf(id), c.from);
        } else {
            ASSERT_TRUE(result.isSuccess()) << c.from << " " << result.failure().message();
            EXPECT_EQ(statusOf(id), orderStatusText(c.to));
            EXPECT_EQ(scalar(QStringLiteral("SELECT version FROM orders WHERE id = ?"), { id }), 4);
        }
    }
    // The target delivered would be refused as well, so this code shows that a missing order is
    // reported before the target is judged.
    auto unknown = awaitTask(repo.changeStatus(QStringLiteral("nope"), OrderStatus::delivered));
    ASSERT_TRUE(unknown.isFailure());
    EXPECT_EQ(unknown.failure().code(), QStringLiteral("order_not_found"));
}

TEST_F(OrderRepositoryTest, EditingRefusesClosedOrdersAndADiscountAboveTheLines)
{
    const QString id = createOrder({ line(QStringLiteral("Çay"), 5, 10) });
    // The lines come to 50, and the edits below have to respect this discount of 30 although they
    // are not given it.
    exec(QStringLiteral("UPDATE orders SET discount_amount = 30 WHERE id = ?"), { id });
    // Taken after the discount is written, so the comparison below sees changes made by the
    // refused edit alone.
    const QString before = snapshot();

    // The discount 30 over new lines of 20 would store −10, an order no delivery can write.
    auto negative = awaitTask(
        repo.updateOrder(std::nullopt, { line(QStringLiteral("Çay"), 2, 10) }, std::nullopt, id));
    ASSERT_TRUE(negative.isFailure());
    EXPECT_EQ(negative.failure().code(), QStringLiteral("invalid_discount"));
    EXPECT_EQ(negative.failure().message(), QStringLiteral("Sipariş indirimini kontrol edin"));
    EXPECT_EQ(snapshot(), before);

    auto edited = awaitTask(repo.updateOrder(std::nullopt,
        { line(QStringLiteral("Çay"), 4, 10), line(QStringLiteral("Un"), 1, 50) },
        QStringLiteral("kapıya"), id));
    ASSERT_TRUE(edited.isSuccess());
    auto loaded = awaitTask(repo.getOrderWithItems(id));
    ASSERT_TRUE(loaded.isSuccess());
    EXPECT_EQ(loaded.value().items.size(), 2);
    // 4 × 10 + 1 × 50 = 90, less the discount of 30, which survives the edit.
    EXPECT_DOUBLE_EQ(loaded.value().order.totalAmount, 60);
    // One step for the one edit that succeeded; the refused one added none.
    EXPECT_EQ(loaded.value().order.version, 2);
    EXPECT_EQ(count(QStringLiteral("order_items")), 3); // the old line kept, soft-deleted

    // The new line of 10 is also below the discount of 30, so order_closed has to win over
    // invalid_discount.
    for (const char *closed : { "delivered", "cancelled" }) {
        exec(QStringLiteral("UPDATE orders SET status = ? WHERE id = ?"),
            { QString::fromLatin1(closed), id });
        auto refused = awaitTask(repo.updateOrder(
            std::nullopt, { line(QStringLiteral("Çay"), 1, 10) }, std::nullopt, id));
        ASSERT_TRUE(refused.isFailure());
        EXPECT_EQ(refused.failure().code(), QStringLiteral("order_closed"));
    }
}

TEST_F(OrderRepositoryTest, ListsInDeliveryDayOrderAndFindsThePreviousOrder)
{
    const QString late = createOrder({ line(QStringLiteral("A"), 1, 10) });
    // Gives the orders distinct creation times, which the search for the newest one further down
    // depends on.
    clock.advance(1000);
    const QString undated = createOrder({ line(QStringLiteral("B"), 1, 20) });
    clock.advance(1000);
    const QString early = createOrder({ line(QStringLiteral("C"), 1, 30) });
    clock.advance(1000);
    const QString cancelled = createOrder({ line(QStringLiteral("D"), 1, 40) });
    // The first order made is due last and the third is due first, so sorting by creation time in
    // either direction would fail the check below.
    exec(QStringLiteral("UPDATE orders SET delivery_date = ? WHERE id = ?"), { 2000000000, late });
    exec(QStringLiteral("UPDATE orders SET delivery_date = ? WHERE id = ?"), { 1900000000, early });
    exec(QStringLiteral("UPDATE orders SET status = 'cancelled' WHERE id = ?"), { cancelled });

    auto open = awaitTask(repo.queryOrders(QStringLiteral("b1"), openOrderStatuses()));
    ASSERT_TRUE(open.isSuccess());
    QStringList ids;
    for (const db::Order &o : open.value())
        ids << o.id;
    // Orders without a delivery day come first, then the earliest day.
    EXPECT_EQ(ids, (QStringList { undated, early, late }));
    // An empty status list means no filter, so the cancelled order is back among the 4.
    auto all = awaitTask(repo.queryOrders(QStringLiteral("b1"), QList<OrderStatus> {}));
    EXPECT_EQ(all.value().size(), 4);

    auto summary = awaitTask(repo.loadOrderSummary(QStringLiteral("b1"), QStringLiteral("d1")));
    // 10 + 20 + 30: the cancelled 40 is in neither the count nor the sum.
    EXPECT_EQ(summary.value(), (OrderSummary { 3, 60 }));

    // The previous order is the newest one not cancelled.
    auto previous = awaitTask(repo.findOrderWithItems(QStringLiteral("b1"), QStringLiteral("d1")));
    // The result holds an optional, so success alone does not mean that an order was found; both
    // are checked before it is dereferenced.
    ASSERT_TRUE(previous.isSuccess() && previous.value());
    // The third order made wins because the fourth is cancelled. The latest delivery day belongs
    // to the first order, so creation time decides here.
    EXPECT_EQ(previous.value()->order.id, early);
}

// A stored status word the rule does not know reads as a draft, so the lists asked for drafts
// or open orders hold it, and the open summary counts it.
TEST_F(OrderRepositoryTest, AnOrderWithAStatusTheRuleDoesNotKnowIsListedWithTheDrafts)
{
    const QString unknown = createOrder({ line(QStringLiteral("A"), 1, 10) });
    clock.advance(1000);
    const QString ready = createOrder({ line(QStringLiteral("B"), 1, 20) });
    exec(QStringLiteral("UPDATE orders SET status = 'pending' WHERE id = ?"), { unknown });
    exec(QStringLiteral("UPDATE orders SET status = 'ready' WHERE id = ?"), { ready });
    struct Case
    {
        const char *name;
        QList<OrderStatus> statuses;
        QStringList listed;
    };
    // Neither order has a delivery day, so the ready one, made 1000 ms later, is listed ahead
    // wherever both appear.
    const Case cases[] {
        { "drafts", { OrderStatus::draft }, { unknown } },
        { "ready", { OrderStatus::ready }, { ready } },
        { "open", openOrderStatuses(), { ready, unknown } },
        { "closed", { OrderStatus::delivered, OrderStatus::cancelled }, {} },
        { "every status", {}, { ready, unknown } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto orders = awaitTask(repo.queryOrders(QStringLiteral("b1"), c.statuses));
        ASSERT_TRUE(orders.isSuccess());
        QStringList ids;
        for (const db::Order &o : orders.value())
            ids << o.id;
        EXPECT_EQ(ids, c.listed);
    }
    auto summary = awaitTask(repo.loadOrderSummary(QStringLiteral("b1")));
    EXPECT_EQ(summary.value(), (OrderSummary { 2, 30 }));
}

TEST_F(OrderRepositoryTest, LastUnitPriceIsTheDealersNewestPriceAboveZero)
{
    // One product gets three prices under two spellings: 40, then 42, then 99 on an order that is
    // cancelled straight away.
    createOrder({ line(QStringLiteral("Çay Filiz"), 1, 40) });
    clock.advance(1000);
    createOrder({ line(QStringLiteral("çay filiz"), 1, 42) });
    clock.advance(1000);
    const QString cancelled = createOrder({ line(QStringLiteral("Çay Filiz"), 1, 99) });
    exec(QStringLiteral("UPDATE orders SET status = 'cancelled' WHERE id = ?"), { cancelled });
    createOrder({ line(QStringLiteral("Bedava"), 1, 0), line(QStringLiteral("ŞEKER"), 1, 25) });

    // Case and outer spaces are ignored, so both spellings match; 99 drops out with its cancelled
    // order, and 42 is newer than 40.
    EXPECT_EQ(awaitTask(repo.lastUnitPrice(
                  QStringLiteral("b1"), QStringLiteral("d1"), QStringLiteral("  çay filiz "))),
        42.0);
    // A price of 0 counts as no price, although the product itself was ordered.
    EXPECT_EQ(awaitTask(repo.lastUnitPrice(
                  QStringLiteral("b1"), QStringLiteral("d1"), QStringLiteral("bedava"))),
        std::nullopt);
    // Stored as ŞEKER: matching has to fold letters beyond ASCII, which SQLite's built-in lower()
    // leaves alone by default.
    EXPECT_EQ(awaitTask(repo.lastUnitPrice(
                  QStringLiteral("b1"), QStringLiteral("d1"), QStringLiteral("şeker"))),
        25.0);
    // An empty name finds nothing instead of matching some arbitrary line.
    EXPECT_EQ(awaitTask(repo.lastUnitPrice(QStringLiteral("b1"), QStringLiteral("d1"), QString())),
        std::nullopt);
}
