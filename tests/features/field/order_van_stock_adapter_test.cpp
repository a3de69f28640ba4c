// A delivery reaching the van through the orders feature's interface: the delivered items leave
// the deliverer's open van day once, an item not named is not touched, and without an open day
// nothing is written.

#include "features/field/field_fixture.h"

#include "features/field/order_van_stock_adapter.h"
#include "features/field/van_stock_repository.h"

namespace kp::test {
namespace {

// Checks how a delivered order is taken off the van through the adapter. The fixture prepares an
// order of three items, one of them without a product id; deliver() runs the deduction inside a
// transaction, and open() asks whether the member has an open van day. The day itself is opened
// through the van stock repository, and the results are read from the van_movements rows.
class OrderVanStockAdapterTest : public FieldFixture
{
protected:
    void SetUp() override
    {
        addBusiness(QStringLiteral("b1"));
        addProduct(QStringLiteral("cay"), QStringLiteral("b1"), 0);
        addProduct(QStringLiteral("su"), QStringLiteral("b1"), 0);
        addDealer({ .id = "d1" });
        addOrder(QStringLiteral("o1"), QStringLiteral("d1"),
            { { "i1", "cay", "Çay", 5 }, { "i2", {}, "Simit", 2 }, { "i3", "su", "Su", 4 } });
    }

    OrderWithItems order()
    {
        return { rows<db::Order>(QStringLiteral("id = 'o1'")).first(),
            rows<db::OrderItem>(QStringLiteral("order_id = 'o1'")) };
    }

    /// The delivery's transaction: the adapter's deduction inside it.
    void deliver(const QHash<QString, double> &delivered)
    {
        const OrderWithItems o = order();
        // The deduction gets the caller's connection and transaction, so it is written or undone
        // together with the rest of a delivery.
        run([&](db::SqliteConnection &c) {
            db::inTransaction(c, [&] {
                adapter.deductForSale(c, QStringLiteral("b1"), o, delivered, QStringLiteral("u1"));
            });
        });
    }
    bool open()
    {
        return run([&](db::SqliteConnection &c) {
            return adapter.hasOpenVanDay(c, QStringLiteral("b1"), QStringLiteral("u1"));
        });
    }

    OrderVanStockAdapter adapter { clock, ids };
};

TEST_F(OrderVanStockAdapterTest, DeliveredItemsLeaveTheOpenVanDayOnce)
{
    // i3 is left out on purpose, and i1 is delivered in part, 3 of 5.
    const QHash<QString, double> delivered { { QStringLiteral("i1"), 3 },
        { QStringLiteral("i2"), 2 } };
    EXPECT_FALSE(open());
    deliver(delivered);
    EXPECT_EQ(count(QStringLiteral("van_movements")), 0);

    VanStockRepository van(accessor(), clock, ids);
    ASSERT_TRUE(awaitTask(van.openVanDay(QStringLiteral("b1"), QStringLiteral("u1"))).isSuccess());
    EXPECT_TRUE(open());
    deliver(delivered);
    // The same delivery again adds nothing: still two movements, not four.
    deliver(delivered);
    const QVector<db::VanMovement> moved = rows<db::VanMovement>();
    ASSERT_EQ(moved.size(), 2);
    EXPECT_EQ(moved[0].productId, QStringLiteral("cay"));
    EXPECT_EQ(moved[0].quantity, 3);
    // i2 has no product id, so its movement is known only by the name.
    EXPECT_EQ(moved[1].productId, std::nullopt);
    EXPECT_EQ(moved[1].productName, QStringLiteral("Simit"));
    EXPECT_EQ(moved[1].quantity, 2);
    for (const db::VanMovement &m : moved) {
        EXPECT_EQ(m.type, QStringLiteral("sale"));
        EXPECT_EQ(m.orderId, QStringLiteral("o1"));
    }
}

} // namespace
} // namespace kp::test
