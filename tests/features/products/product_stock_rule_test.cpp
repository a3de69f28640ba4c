// A product's stock is the sum of its live movements: every writer of stock writes the
// movement of its change, a change of stock alone is no edit of the product, and the rebuild
// gives back the figure the writers kept.

#include "database/database_handle.h"
#include "features/products/product_stock_rule.h"
#include "products_fixture.h"

using namespace kp;
using namespace kp::db;
using kp::test::awaitTask;

namespace {

class ProductStockRuleTest : public test::ProductsFixture
{
protected:
    /// Sum of the product's live movements as the rule reads them.
    double movementSum(const QString &id)
    {
        double sum = 0;
        for (const StockMovement &m : movements(id))
            if (!m.deletedAt)
                sum += m.movementType == QStringLiteral("IN") ? m.convertedQuantity
                                                              : -m.convertedQuantity;
        return sum;
    }

    /// The stock the rebuild writes, after the stored figure was spoiled.
    double rebuilt(const QString &id)
    {
        sync([id](SqliteConnection &c) {
            c.execute(
                QStringLiteral("UPDATE products SET stock_quantity = -999 WHERE id = ?"), { id });
            rebuildProductStocks(c, { id });
        });
        return product(id).stockQuantity;
    }
};

} // namespace

TEST_F(ProductStockRuleTest, EveryStockWriterLeavesTheStockEqualToItsMovements)
{
    const Result<QString> made = awaitTask(repository->createProduct({ .businessId = "b1",
        .userId = "u1",
        .name = QStringLiteral("Çay 1 kg"),
        .salePrice = 120,
        .stockQuantity = 50 }));
    ASSERT_TRUE(made.isSuccess()) << made.toString().toStdString();
    const QString id = made.value();
    // The first stock is the movement from nothing to it.
    ASSERT_EQ(movements(id).size(), 1);
    EXPECT_EQ(movements(id).first().movementType, QStringLiteral("IN"));
    EXPECT_EQ(movements(id).first().notes, std::optional<QString>("Elle düzeltme: 0 → 50"));

    // A sale, a count on the stock screen and a stock typed into the product form.
    sync([&](SqliteConnection &c) {
        ProductRepository::applyStockChange(c,
            StockChange { .productId = id, .change = -3, .referenceType = "sale" }, clock.now(),
            ids);
    });
    ASSERT_TRUE(awaitTask(repository->updateStockQuantity(id, 40, "u1")).isSuccess());
    Product p = product(id);
    ASSERT_TRUE(
        awaitTask(repository->updateProduct(
                      { .productId = id, .name = p.name, .salePrice = 130, .stockQuantity = 44 }))
            .isSuccess());

    EXPECT_DOUBLE_EQ(product(id).stockQuantity, 44);
    EXPECT_DOUBLE_EQ(movementSum(id), 44);
    EXPECT_EQ(movements(id).size(), 4);
    EXPECT_DOUBLE_EQ(rebuilt(id), 44);
    EXPECT_DOUBLE_EQ(product(id).salePrice, 130);
}

TEST_F(ProductStockRuleTest, AChangeOfStockAloneIsNoEditOfTheProduct)
{
    const QString id = addProduct(QStringLiteral("p1"), QStringLiteral("Şeker"), 0,
        { .needsSync = false, .updatedAt = clock.now().addSecs(-600) });
    sync([&](SqliteConnection &c) {
        ProductRepository::applyStockChange(
            c, StockChange { .productId = id, .change = 12 }, clock.now(), ids);
    });
    const Product p = product(id);
    EXPECT_DOUBLE_EQ(p.stockQuantity, 12);
    EXPECT_FALSE(p.needsSync) << "the movement travels, not the product row";
    EXPECT_EQ(p.updatedAt, clock.now().addSecs(-600));
    ASSERT_EQ(movements(id).size(), 1);
    EXPECT_TRUE(movements(id).first().needsSync);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_edit_versions WHERE record_id = "
                                   "'p1'")),
        0);
}

TEST_F(ProductStockRuleTest, TheRebuildCountsLiveMovementsByType)
{
    struct Case
    {
        const char *what;
        QStringList movements; // "type quantity [deleted]"
        double stock;
    };
    const Case cases[] = {
        { "none", {}, 0 },
        { "in and out", { "IN 10", "OUT 3", "OUT 2.5" }, 4.5 },
        { "a deleted movement counts for nothing", { "IN 10", "OUT 4 deleted" }, 10 },
        { "any other type goes out", { "IN 10", "out 1", "SAYIM 2" }, 7 },
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString id = addProduct(QStringLiteral("p%1").arg(++n), QStringLiteral("Un"), 55);
        for (const QString &m : c.movements) {
            const QStringList parts = m.split(' ');
            sync([&](SqliteConnection &conn) {
                conn.execute(QStringLiteral("INSERT INTO stock_movements (id, user_id, "
                                            "business_id, product_id, movement_type, quantity, "
                                            "converted_quantity, deleted_at) VALUES (?, 'owner', "
                                            "'b1', ?, ?, ?, ?, ?)"),
                    { ids.newId(), id, parts[0], parts[1].toDouble(), parts[1].toDouble(),
                        parts.size() > 2 ? QVariant(qint64(1)) : QVariant() });
            });
        }
        EXPECT_DOUBLE_EQ(rebuilt(id), c.stock);
    }
    // The business's rebuild writes only the products that are off their movements.
    const int changed = sync([](SqliteConnection &c) {
        c.execute(QStringLiteral("UPDATE products SET stock_quantity = 1 WHERE id = 'p2'"));
        return rebuildBusinessProductStocks(c, QStringLiteral("b1"));
    });
    EXPECT_EQ(changed, 1);
    EXPECT_DOUBLE_EQ(product(QStringLiteral("p2")).stockQuantity, 4.5);
}
