// The shared stock state: the low-stock list, the business binding, goods receipts through
// the holder, stock corrections and barcode lookups.

#include "core/state_holders.h"
#include "features/products/product_provider.h"
#include "features/products/stock_provider.h"
#include "products_fixture.h"

#include <QSignalSpy>

#include <qcoro/qcorotask.h>

using namespace kp;
using namespace kp::db;

namespace {

// Drives a StockProvider over the fixture's ledger and checks what it holds and announces:
// products, low-stock list, history, state, error text and signals. Each asynchronous call is run
// to its end with QCoro::waitFor, so the held state can be read on the next line. The set-up binds
// business "b1" but no user, and loads nothing; a test that needs products in the holder calls
// load() or an action that fetches them. The last test stands apart, taking its holders from the
// registry with no ledger open.
class StockProviderTest : public test::ProductsFixture
{
protected:
    void SetUp() override
    {
        ProductsFixture::SetUp();
        // The repository and the entry service get the same ledger, clock and ids, so the holder
        // can read back what a receipt has written.
        auto shared = std::make_shared<ProductRepository>(ledger.handle(), clock, ids);
        provider = std::make_unique<StockProvider>(
            shared, std::make_shared<StockEntryService>(ledger.handle(), clock, ids));
        // The holder gets no backup uploader, so changes made here have none to go to.
        provider->setBackupUploader(nullptr);
        provider->setBusiness(QStringLiteral("b1"));
    }

    void load() { QCoro::waitFor(provider->loadProducts()); }

    // Keeps the order of the list, so one comparison checks both which products are in it and how
    // they are sorted.
    QList<double> lowQuantities() const
    {
        QList<double> out;
        for (const LowStockItem &item : provider->lowStockItems())
            out << item.quantity;
        return out;
    }

    std::unique_ptr<StockProvider> provider;
};

} // namespace

TEST_F(StockProviderTest, LowStockPutsOutOfStockFirstThenByQuantity)
{
    // With a minimum of 5, A (3) is low and D (6) is not. E has 1 left and a minimum of 0, so it
    // is not low, while F has the same minimum but nothing left and is listed all the same.
    addProduct(QStringLiteral("a"), QStringLiteral("A"), 3, { .minStockLevel = 5.0 });
    addProduct(QStringLiteral("b"), QStringLiteral("B"), 0, { .minStockLevel = 5.0 });
    addProduct(QStringLiteral("c"), QStringLiteral("C"), -2, { .minStockLevel = 5.0 });
    addProduct(QStringLiteral("d"), QStringLiteral("D"), 6, { .minStockLevel = 5.0 });
    addProduct(QStringLiteral("e"), QStringLiteral("E"), 1, { .minStockLevel = 0.0 });
    addProduct(QStringLiteral("f"), QStringLiteral("F"), 0, { .minStockLevel = 0.0 });
    load();
    EXPECT_EQ(provider->state(), StockProvider::State::loaded);
    EXPECT_EQ(lowQuantities(), (QList<double> { -2, 0, 0, 3 }));
    EXPECT_TRUE(provider->lowStockItems()[0].isOutOfStock);
    EXPECT_FALSE(provider->lowStockItems()[3].isOutOfStock);
    EXPECT_EQ(provider->productCount(), 6);
    // B, C and F: a negative stock counts as out of stock, like zero.
    EXPECT_EQ(provider->outOfStockCount(), 3);
}

TEST_F(StockProviderTest, ListsNeverOutliveTheirBusiness)
{
    addProduct(QStringLiteral("a"), QStringLiteral("A"), 0);
    load();
    // Binding the business it already has keeps the list; only a real change clears it.
    provider->setBusiness(QStringLiteral("b1"));
    EXPECT_EQ(provider->productCount(), 1);
    provider->setBusiness(QStringLiteral("b2"));
    // The list is empty at once, before any load for "b2".
    EXPECT_EQ(provider->productCount(), 0);
    EXPECT_TRUE(provider->lowStockItems().isEmpty());

    provider->setBusiness(QStringLiteral("b1"));
    // A QCoro task starts when it is called, so this load has begun for "b1" before the switch on
    // the next line. Its answer must then be dropped, or "b2" would show the products of "b1".
    QCoro::Task<> late = provider->loadProducts();
    provider->setBusiness(QStringLiteral("b2"));
    QCoro::waitFor(std::move(late));
    EXPECT_EQ(provider->productCount(), 0) << "an answer for b1 arriving after the switch";
}

TEST_F(StockProviderTest, EachPropertyAnnouncesOnlyItsOwnRealChange)
{
    addProduct(QStringLiteral("a"), QStringLiteral("A"), 0);
    // The spies are attached after the set-up, so its first binding to "b1" is not counted.
    QSignalSpy states(provider.get(), &StockProvider::stateChanged);
    QSignalSpy products(provider.get(), &StockProvider::productsChanged);
    QSignalSpy business(provider.get(), &StockProvider::businessIdChanged);
    QSignalSpy errors(provider.get(), &StockProvider::errorMessageChanged);
    QSignalSpy history(provider.get(), &StockProvider::historyLoadingChanged);

    load();
    EXPECT_EQ(states.size(), 2) << "loading, then loaded";
    EXPECT_EQ(products.size(), 1);
    load();
    EXPECT_EQ(products.size(), 1) << "the same rows again change nothing";
    // The second load passes through loading and loaded again, two more changes, although the
    // products stay the same.
    EXPECT_EQ(states.size(), 4);

    provider->setBusiness(QStringLiteral("b1"));
    EXPECT_EQ(business.size(), 0);
    provider->setBusiness(QStringLiteral("b2"));
    EXPECT_EQ(business.size(), 1);
    EXPECT_EQ(products.size(), 2) << "the former business's products are gone";
    EXPECT_EQ(provider->outOfStockCount(), 0);

    QCoro::waitFor(provider->loadStockHistory());
    // The history has a loading flag of its own.
    EXPECT_EQ(history.size(), 2) << "on, then off";
    EXPECT_EQ(errors.size(), 0);
}

TEST_F(StockProviderTest, GoodsReceiptThroughTheHolder)
{
    // One case of 12 on a stock of 1 makes 13, the figure expected below.
    addProduct(QStringLiteral("a"), QStringLiteral("Ayçiçek Yağı"), 1, { .unitsPerBox = 12 });
    const QDateTime date = clock.now();
    const QVector<StockEntryLine> lines { { .productId = QStringLiteral("a"),
        .name = QStringLiteral("Ayçiçek Yağı"),
        .quantity = 1,
        .unit = QStringLiteral("koli"),
        .unitPrice = 600 } };

    EXPECT_FALSE(
        QCoro::waitFor(provider->addStockEntry(date, QStringLiteral("e1"), lines, {}, {}, false)));
    EXPECT_EQ(provider->errorMessage(), QStringLiteral("BusinessId veya UserId ayarlanmamış"));
    // Without a user the call stops in the holder and sets only the message; the refusal below,
    // for the missing supplier, also moves the state to error.
    EXPECT_EQ(provider->state(), StockProvider::State::initial);

    provider->setUserId(QStringLiteral("u1"));
    EXPECT_FALSE(
        QCoro::waitFor(provider->addStockEntry(date, QStringLiteral("e1"), lines, {}, {}, true)));
    EXPECT_EQ(provider->errorMessage(), QStringLiteral("Borç yazmak için toptancı seçilmeli"));
    EXPECT_EQ(provider->state(), StockProvider::State::error);

    // The same id "e1" as in the refused tries, which did not use it up. Success also clears the
    // way from error to loaded, and the holder then has the new products and history without a
    // call to load().
    ASSERT_TRUE(QCoro::waitFor(provider->addStockEntry(date, QStringLiteral("e1"), lines,
        QStringLiteral("not"), QStringLiteral("Toptancı"), true)));
    EXPECT_EQ(provider->state(), StockProvider::State::loaded);
    ASSERT_EQ(provider->productCount(), 1);
    EXPECT_DOUBLE_EQ(provider->products().first().stockQuantity, 13);
    ASSERT_EQ(provider->history().size(), 1);
    EXPECT_EQ(provider->history().first().product->id, QStringLiteral("a"));
    ASSERT_TRUE(QCoro::waitFor(provider->addStockEntry(date, QStringLiteral("e1"), lines,
        QStringLiteral("not"), QStringLiteral("Toptancı"), true)));
    // Read from the ledger, not from the holder: a second booking would have made it 25.
    EXPECT_DOUBLE_EQ(product(QStringLiteral("a")).stockQuantity, 13) << "booked once";
}

TEST_F(StockProviderTest, CorrectionsUpdateTheHeldProduct)
{
    addProduct(QStringLiteral("a"), QStringLiteral("A"), 10, { .barcode = QStringLiteral("869") });
    load();
    // The amount is added to the stock, 10 + 5 = 15, and the corrected product also becomes the
    // scanned one.
    ASSERT_TRUE(QCoro::waitFor(provider->addStock(QStringLiteral("a"), 5)));
    EXPECT_DOUBLE_EQ(provider->products().first().stockQuantity, 15);
    ASSERT_TRUE(provider->scannedProduct().has_value());
    EXPECT_DOUBLE_EQ(provider->scannedProduct()->stockQuantity, 15);
    EXPECT_EQ(movements(QStringLiteral("a")).size(), 1);

    EXPECT_FALSE(QCoro::waitFor(provider->addStock(QStringLiteral("missing"), 5)));
    EXPECT_EQ(provider->errorMessage(), QStringLiteral("Ürün bulunamadı"));
    EXPECT_EQ(provider->state(), StockProvider::State::error);

    const std::optional<Product> found
        = QCoro::waitFor(provider->lookupByBarcode(QStringLiteral("869")));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->id, QStringLiteral("a"));
    ASSERT_TRUE(provider->scannedProduct().has_value());
    EXPECT_EQ(provider->scannedProduct()->id, QStringLiteral("a")) << "the answer empties nothing";
    // An unknown barcode empties the scanned product, so the one found before does not linger.
    EXPECT_FALSE(QCoro::waitFor(provider->lookupByBarcode(QStringLiteral("000"))).has_value());
    EXPECT_FALSE(provider->scannedProduct().has_value());
    EXPECT_EQ(QCoro::waitFor(provider->productMovements(QStringLiteral("a"))).size(), 1);
}

TEST(ProductStateHolders, TheRegistryMakesTheRealHolders)
{
    StateHolders &holders = StateHolders::instance();
    // The registry is one instance for the whole program, so it is reset before and after, to keep
    // holders from passing between tests.
    holders.reset();
    // The casts matter: they fail if a name leads to an object of another type.
    EXPECT_NE(
        qobject_cast<ProductProvider *>(holders.get(QStringLiteral("ProductProvider"))), nullptr);
    auto *stock = qobject_cast<StockProvider *>(holders.get(QStringLiteral("StockProvider")));
    ASSERT_NE(stock, nullptr);
    // A business is bound first, so that the load fails for want of a ledger and not of a
    // business.
    stock->setBusiness(QStringLiteral("b1"));
    QCoro::waitFor(stock->loadProducts());
    EXPECT_EQ(stock->state(), StockProvider::State::error) << "no ledger is open in this test";
    EXPECT_EQ(stock->errorMessage(), QStringLiteral("Ürünler yüklenirken bir hata oluştu"));
    holders.reset();
}
