// The stock writes that the ledger and the product screens share: a product's stock and its
// movement are written together or not at all.

#include "features/products/unit_conversion.h"
#include "products_fixture.h"

using namespace kp;
using namespace kp::db;
using kp::test::awaitTask;

namespace {

// Tests the shared stock write directly on a connection and also through the repository, where
// errors come back as a Result instead of an exception.
class StockChangeTest : public test::ProductsFixture
{
protected:
    // The transaction ties the two writes together: an exception from the change rolls back what
    // was already written, and then reaches the test, where EXPECT_THROW sees it.
    StockChangeOutcome apply(const StockChange &change)
    {
        return sync([&](SqliteConnection &c) {
            return inTransaction(c,
                [&] { return ProductRepository::applyStockChange(c, change, clock.now(), ids); });
        });
    }

    void failEveryMovementInsert()
    {
        // ABORT undoes the refused statement but not earlier ones in the same transaction. A stock
        // already changed therefore goes back only if the whole transaction is rolled back, which
        // is what the test needs to show.
        sync([](SqliteConnection &c) {
            c.exec(QStringLiteral("CREATE TRIGGER no_movements BEFORE INSERT ON stock_movements "
                                  "BEGIN SELECT RAISE(ABORT, 'movement refused'); END"));
        });
    }
};

} // namespace

TEST_F(StockChangeTest, SaleLineInCasesLowersStockAndWritesOneOutMovement)
{
    addProduct(QStringLiteral("p1"), QStringLiteral("Su 0,5 L"), 30,
        { .purchasePrice = 4.0,
            .salePrice = 6.0,
            .unit = QStringLiteral("adet"),
            .unitsPerBox = 12 });
    // The change is given in cases and converted to the product's unit: -2 koli of 12 make -24
    // adet, so a stock of 30 falls to 6.
    const StockChangeOutcome outcome = apply({ .productId = QStringLiteral("p1"),
        .change = -2,
        .unit = QStringLiteral("koli"),
        .note = QStringLiteral("Satış"),
        .referenceType = QStringLiteral("sale"),
        .referenceId = QStringLiteral("s1"),
        .userId = QStringLiteral("u1") });

    EXPECT_DOUBLE_EQ(outcome.convertedChange, -24);
    EXPECT_DOUBLE_EQ(product(QStringLiteral("p1")).stockQuantity, 6);
    // The stock alone is no edit of the product: the movement travels, the row does not.
    EXPECT_FALSE(product(QStringLiteral("p1")).needsSync);
    const QVector<StockMovement> rows = movements(QStringLiteral("p1"));
    ASSERT_EQ(rows.size(), 1);
    const StockMovement &m = rows.first();
    EXPECT_EQ(m.id, *outcome.movementId);
    EXPECT_EQ(m.movementType, QStringLiteral("OUT"));
    // Quantities are stored without a sign, the direction being in the type. Both hold the
    // converted 24 and not the 2 cases of the sale line.
    EXPECT_DOUBLE_EQ(m.quantity, 24);
    EXPECT_DOUBLE_EQ(m.convertedQuantity, 24);
    EXPECT_EQ(m.unit, QStringLiteral("adet"));
    // Goods going out carry the sale price of 6, not the purchase price of 4.
    EXPECT_EQ(m.unitPrice, std::optional<double>(6.0));
    EXPECT_EQ(m.referenceType, std::optional<QString>(QStringLiteral("sale")));
    EXPECT_EQ(m.referenceId, std::optional<QString>(QStringLiteral("s1")));
    EXPECT_EQ(m.notes, std::optional<QString>(QStringLiteral("Satış")));
    EXPECT_EQ(m.userId, QStringLiteral("u1"));
    EXPECT_EQ(m.businessId, QStringLiteral("b1"));
    EXPECT_TRUE(m.needsSync);
    // An exact match is possible because the fake clock stands still during the test.
    EXPECT_EQ(m.movementDate, clock.now());
}

TEST_F(StockChangeTest, ReturnedGoodsComeInAtThePurchasePriceAndStockMayGoNegative)
{
    addProduct(QStringLiteral("p1"), QStringLiteral("Çay"), 1, { .purchasePrice = 40.0 });
    // There is no check against the stock at hand: 1 - 3 gives -2 and the sale goes through.
    apply({ .productId = QStringLiteral("p1"),
        .change = -3,
        .referenceType = QStringLiteral("sale") });
    EXPECT_DOUBLE_EQ(product(QStringLiteral("p1")).stockQuantity, -2);

    // The return brings the stock from -2 back to 1. Coming in, the movement takes the purchase
    // price of 40 rather than the sale price of 10 that the fixture sets.
    apply({ .productId = QStringLiteral("p1"),
        .change = 3,
        .referenceType = QStringLiteral("sale_cancel") });
    const QVector<StockMovement> rows = movements(QStringLiteral("p1"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].movementType, QStringLiteral("IN"));
    EXPECT_EQ(rows[1].unitPrice, std::optional<double>(40.0));
    EXPECT_EQ(rows[1].userId, QStringLiteral("owner")) << "no user given: the product's owner";
    EXPECT_DOUBLE_EQ(product(QStringLiteral("p1")).stockQuantity, 1);
}

TEST_F(StockChangeTest, RefusalsWriteNothing)
{
    addProduct(QStringLiteral("p1"), QStringLiteral("Un"), 5, { .unit = QStringLiteral("kg") });
    EXPECT_THROW(
        apply({ .productId = QStringLiteral("nope"), .change = -1 }), ProductNotFoundError);
    // The product is kept in kg, and there is no conversion to it from lt.
    EXPECT_THROW(
        apply({ .productId = QStringLiteral("p1"), .change = -1, .unit = QStringLiteral("lt") }),
        UnitFormatError);
    // NaN is unequal to 0, so a test for a zero change would not stop it; it needs a refusal of
    // its own.
    EXPECT_THROW(
        apply({ .productId = QStringLiteral("p1"), .change = std::nan("") }), UnitFormatError);
    // A change of 0 is no error, but it leaves no movement either. The two checks below cover the
    // three refusals and this call together.
    apply({ .productId = QStringLiteral("p1"), .change = 0 });
    EXPECT_DOUBLE_EQ(product(QStringLiteral("p1")).stockQuantity, 5);
    EXPECT_TRUE(movements(QStringLiteral("p1")).isEmpty());
}

TEST_F(StockChangeTest, AFailedMovementLeavesTheStockAsItWas)
{
    addProduct(QStringLiteral("p1"), QStringLiteral("Şeker"), 10);
    failEveryMovementInsert();
    // The trigger's error comes out as DbError, and the stock must read 10 again, not 6.
    EXPECT_THROW(apply({ .productId = QStringLiteral("p1"), .change = -4 }), DbError);
    EXPECT_DOUBLE_EQ(product(QStringLiteral("p1")).stockQuantity, 10);

    // The repository's own path has to be just as complete: it reports a failure with a code and a
    // message for the user, keeps the database text as the cause, and leaves the stock at 10.
    const Result<> r = awaitTask(repository->updateStockQuantity(QStringLiteral("p1"), 7));
    ASSERT_TRUE(r.isFailure());
    EXPECT_EQ(r.failure().code(), std::optional<QString>(QStringLiteral("update_stock_failed")));
    EXPECT_EQ(r.failure().message(), QStringLiteral("Stok güncellenirken bir hata oluştu"));
    EXPECT_TRUE(r.failure().cause().toString().contains(QLatin1String("movement refused")));
    EXPECT_DOUBLE_EQ(product(QStringLiteral("p1")).stockQuantity, 10);
}

TEST_F(StockChangeTest, HandCorrectionWritesTheMovementOfTheDifference)
{
    addProduct(
        QStringLiteral("p1"), QStringLiteral("Pirinç"), 10, { .unit = QStringLiteral("kg") });
    // The new figure is a target and not a change; the movement is the difference, 7 - 10 = -3,
    // written as OUT 3.
    ASSERT_TRUE(
        awaitTask(repository->updateStockQuantity(QStringLiteral("p1"), 7, QStringLiteral("u9")))
            .isSuccess());
    ASSERT_TRUE(awaitTask(repository->updateStockQuantity(QStringLiteral("p1"), 7)).isSuccess());
    // An unknown product counts as success here and writes nothing, whereas applyStockChange
    // throws for it.
    ASSERT_TRUE(awaitTask(repository->updateStockQuantity(QStringLiteral("nope"), 7)).isSuccess());

    const QVector<StockMovement> rows = movements(QStringLiteral("p1"));
    ASSERT_EQ(rows.size(), 1) << "7 → 7 writes no movement";
    EXPECT_EQ(rows[0].movementType, QStringLiteral("OUT"));
    EXPECT_DOUBLE_EQ(rows[0].quantity, 3);
    EXPECT_EQ(rows[0].unit, QStringLiteral("kg"));
    EXPECT_EQ(rows[0].referenceType, std::optional<QString>(QStringLiteral("manual")));
    EXPECT_EQ(rows[0].notes, std::optional<QString>(QStringLiteral("Elle düzeltme: 10 → 7")));
    // A correction is neither a sale nor a purchase, so it carries no price.
    EXPECT_EQ(rows[0].unitPrice, std::nullopt);
    EXPECT_EQ(rows[0].userId, QStringLiteral("u9"));
    EXPECT_DOUBLE_EQ(product(QStringLiteral("p1")).stockQuantity, 7);
    // Counts over the whole table, so a movement written for the unknown product would show up
    // too.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM stock_movements")), 1);
}

TEST_F(StockChangeTest, HandCorrectionRoundsTheNoteHalvesAwayFromZero)
{
    addProduct(
        QStringLiteral("p1"), QStringLiteral("Peynir"), 2.5, { .unit = QStringLiteral("kg") });
    // A negative target is accepted. In the note 2.5 becomes 3 and -0.5 becomes -1, where rounding
    // halves to even would give 2 and 0.
    ASSERT_TRUE(awaitTask(repository->updateStockQuantity(QStringLiteral("p1"), -0.5)).isSuccess());
    const QVector<StockMovement> rows = movements(QStringLiteral("p1"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].notes, std::optional<QString>(QStringLiteral("Elle düzeltme: 3 → -1")));
    // The quantity comes from the exact figures, 2.5 - (-0.5) = 3. Taken from the rounded ones in
    // the note it would be 4.
    EXPECT_DOUBLE_EQ(rows[0].quantity, 3);
}
