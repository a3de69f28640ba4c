// The price check at the counter: each code looked up once, the rest after a read, the
// business binding, and a retry that releases the scanner of the former start.

#include "features/products/price_check_state.h"
#include "stock_fixture.h"

#include <QPointer>

using namespace kp;
using kp::test::StockFixture;

namespace {

// Starts a price check and waits until it is ready before each test body. As `check` is a member
// of the derived class, it is destroyed before the inherited provider it was given.
class PriceCheck : public StockFixture
{
protected:
    void SetUp() override
    {
        // Stock 3 under the minimum of 5 is what makes this product read as low stock.
        addProduct("p1", "Çay 1 kg", 3, [](auto &r) {
            r.barcode = QStringLiteral("111");
            r.minStockLevel = 5.0;
            r.salePrice = 180.0;
        });
        addProduct("p2", "Şeker", 12, [](auto &r) { r.barcode = QStringLiteral("222"); });
        // Keeps its barcode and a stock of 12, so only `deletedAt` can be the reason a lookup of
        // 333 finds nothing.
        addProduct("gone", "Eski", 12, [&](auto &r) {
            r.barcode = QStringLiteral("333");
            r.deletedAt = f.clock.now();
        });
        check.setStockProvider(&provider);
        // The long second delay keeps the rest from running out during a test, so `answered()` can
        // still see the timer active.
        check.setDelays(0, 60000);
        check.start();
        // A fatal failure in SetUp keeps the test body from running, so every body may count on
        // Ready.
        ASSERT_TRUE(settle([&] { return check.status() == PriceCheckState::Ready; }));
    }
    /// The lookup of the last code has answered: the reader rests.
    bool answered() const { return check.scanner() && check.scanner()->restTimer.isActive(); }

    PriceCheckState check;
};

} // namespace

TEST_F(PriceCheck, ACodeShowsPriceAndStockAndTheSameCodeIsLookedUpOnce)
{
    // The blanks around the code must be dropped: the label below shows a bare 111.
    check.codeRead(QStringLiteral(" 111 "));
    ASSERT_TRUE(settle([&] { return check.found(); }));
    EXPECT_EQ(check.topMessage(), "Ürün bulundu!");
    EXPECT_EQ(check.codeText(), "Barkod: 111");
    EXPECT_EQ(check.productName(), "Çay 1 kg");
    EXPECT_EQ(check.priceText(), "₺180,00");
    EXPECT_EQ(check.stockStatusText(), "Düşük Stok");
    EXPECT_EQ(check.quantityText(), "3 adet");
    EXPECT_FALSE(check.armed()) << "the reader rests after a read";

    check.codeRead(QStringLiteral("222"));
    EXPECT_EQ(check.productName(), "Çay 1 kg") << "a second code while resting is ignored";

    // Ends the rest by hand and clears the result, without waiting for the timer.
    check.scanAnother();
    EXPECT_FALSE(check.found());
    // Still armed afterwards means that no rest began, so the next code is taken at once.
    check.codeRead(QStringLiteral("111"));
    EXPECT_TRUE(check.armed()) << "the same code again is ignored, even after the rest";
    check.codeRead(QStringLiteral("222"));
    ASSERT_TRUE(settle([&] { return check.found(); }));
    EXPECT_EQ(check.productName(), "Şeker");
    EXPECT_EQ(check.stockStatusText(), "Stokta Var");
}

TEST_F(PriceCheck, UnknownAndDeletedCodesAreNotFound)
{
    for (const char *code : { "333", "999" }) {
        // The second pass needs this, since the reader rests after 333 and would ignore 999.
        check.scanAnother();
        check.codeRead(QString::fromUtf8(code));
        // `found()` is false both before and after a failed lookup, so the wait is on the rest
        // timer instead.
        ASSERT_TRUE(settle([&] { return answered(); })) << code;
        EXPECT_FALSE(check.found()) << code;
        EXPECT_EQ(check.topMessage(), "Ürün bulunamadı") << code;
    }
}

TEST_F(PriceCheck, TryAgainReleasesTheFormerScannerAndBindsOnceABusinessIsChosen)
{
    f.session.setBusinessId(QString());
    check.setDelays(0, 60000);
    check.retry();
    // A QPointer turns null when its object is destroyed, which makes the release visible without
    // touching a dead scanner.
    QPointer<PriceCheckScanner> first = check.scanner();
    ASSERT_TRUE(settle([&] { return check.status() == PriceCheckState::Failed; }));
    EXPECT_EQ(check.errorText(), "Lütfen önce bir işletme seçin");

    f.session.setBusinessId(QStringLiteral("b1"));
    check.retry();
    EXPECT_TRUE(first.isNull()) << "the scanner of the former start is released";
    EXPECT_EQ(check.findChildren<PriceCheckScanner *>().size(), 1);
    ASSERT_TRUE(settle([&] { return check.status() == PriceCheckState::Ready; }));
    EXPECT_EQ(provider.businessId(), "b1");
}

TEST_F(PriceCheck, OpeningForAnotherBusinessEmptiesTheHeldLists)
{
    // The provider is bound by hand to a business other than the session's and given one product
    // there, so there is a foreign list to drop.
    provider.setBusiness(QStringLiteral("b2"));
    addProduct("far", "Uzak", 1, {}, QStringLiteral("b2"));
    kp::test::awaitTask(provider.loadProducts());
    ASSERT_EQ(provider.productCount(), 1);
    check.retry();
    ASSERT_TRUE(settle([&] { return check.status() == PriceCheckState::Ready; }));
    // Zero shows that the start empties the list and does not fill it with the products of its own
    // business.
    EXPECT_EQ(provider.productCount(), 0);
}
