// The product list state: pages of 20, the business switch, the reload after table changes,
// the writes with their error text, and the background backup.

#include "fake_uploader.h"
#include "features/products/product_provider.h"
#include "products_fixture.h"
#include "support/log_capture.h"

#include <QSignalSpy>

#include <qcoro/qcorotask.h>

using namespace kp;
using namespace kp::db;
using kp::test::awaitTask;

namespace {

// Runs the product list state against the fixture's ledger, with a clock the tests advance by
// hand. Most tests load through helpers that wait for the answer, then read count, page and state
// directly. Where the moment in between matters, a test keeps the task or holds the ledger
// instead. Some changes go through the provider and others straight into the table by SQL, which
// shows both what it writes and how it follows changes made elsewhere.
class ProductProviderTest : public test::ProductsFixture
{
protected:
    void SetUp() override
    {
        ProductsFixture::SetUp();
        shared = std::make_shared<ProductRepository>(ledger.handle(), clock, ids);
        provider = std::make_unique<ProductProvider>(shared, clock);
    }

    // Ids start with the business, so two businesses can hold the same numbers: b1-p1 and b2-p1.
    // Names are padded to two digits so that Ürün 02 sorts before Ürün 10, and the stock equals
    // the number.
    void addProducts(int n, const QString &businessId = QStringLiteral("b1"))
    {
        for (int i = 1; i <= n; ++i) {
            addProduct(businessId + QStringLiteral("-p%1").arg(i),
                QStringLiteral("Ürün %1").arg(i, 2, 10, QLatin1Char('0')), i, {}, businessId);
        }
    }

    void load(const QString &businessId, bool refresh = false)
    {
        QCoro::waitFor(provider->loadProducts(businessId, refresh));
    }
    void loadMore() { QCoro::waitFor(provider->loadMore(QStringLiteral("b1"))); }

    // The trigger aborts every later UPDATE on products until the test ends. It stops a deletion
    // too, because the provider deletes by updating the row. Call it after the writes that should
    // succeed.
    void failEveryProductUpdate()
    {
        sync([](SqliteConnection &c) {
            c.exec(QStringLiteral("CREATE TRIGGER frozen BEFORE UPDATE ON products "
                                  "BEGIN SELECT RAISE(ABORT, 'frozen'); END"));
        });
    }

    std::shared_ptr<ProductRepository> shared;
    std::unique_ptr<ProductProvider> provider;
};

} // namespace

// 45 rows come as 20, 20 and 5; the short third page shows that the list has ended.
TEST_F(ProductProviderTest, LoadsPagesOfTwentyUntilNothingIsLeft)
{
    addProducts(45);
    load(QStringLiteral("b1"));
    EXPECT_EQ(provider->count(), 20);
    EXPECT_TRUE(provider->hasMore());
    EXPECT_EQ(provider->state(), PagedListModel::Loaded);
    loadMore();
    EXPECT_EQ(provider->count(), 40);
    loadMore();
    EXPECT_EQ(provider->count(), 45);
    EXPECT_FALSE(provider->hasMore());
    EXPECT_EQ(provider->page(), 3);
    loadMore();
    EXPECT_EQ(provider->page(), 3) << "nothing more to load";
}

TEST_F(ProductProviderTest, AFullLastPageNeedsOneEmptyPageToEnd)
{
    addProducts(20);
    load(QStringLiteral("b1"));
    // A full page cannot tell whether it was the last, so more is offered although all 20 rows are
    // here.
    EXPECT_TRUE(provider->hasMore());
    loadMore();
    EXPECT_EQ(provider->count(), 20);
    EXPECT_FALSE(provider->hasMore());
    EXPECT_EQ(provider->page(), 1) << "the empty answer added no page";
}

TEST_F(ProductProviderTest, AnotherBusinessStartsOverAndOvertakenAnswersAreDropped)
{
    addProducts(25, QStringLiteral("b1"));
    addProducts(3, QStringLiteral("b2"));
    load(QStringLiteral("b1"));
    loadMore();
    ASSERT_EQ(provider->count(), 25);

    // Both loads are started before either is awaited, so the one for b2 overtakes the one for b1.
    QCoro::Task<> first = provider->loadProducts(QStringLiteral("b1"), true);
    QCoro::Task<> second = provider->loadProducts(QStringLiteral("b2"));
    QCoro::waitFor(std::move(second));
    // The overtaken task must still run to its end; only its rows are dropped.
    QCoro::waitFor(std::move(first));
    EXPECT_EQ(provider->businessId(), QStringLiteral("b2"));
    ASSERT_EQ(provider->count(), 3);
    for (const Product &p : provider->products())
        EXPECT_EQ(p.businessId, QStringLiteral("b2"));
    // The page count starts over with the new business; b1 had reached 2.
    EXPECT_EQ(provider->page(), 1);
    // The overtaken load must not leave the loading flag set either.
    EXPECT_FALSE(provider->loading());
}

TEST_F(ProductProviderTest, ReloadsWhatWasShown400msAfterTheLastChange)
{
    addProducts(45);
    load(QStringLiteral("b1"));
    loadMore();
    ASSERT_EQ(provider->count(), 40);

    // Written past the provider, so it can learn of the new name only from the table change.
    sync([](SqliteConnection &c) {
        c.execute(QStringLiteral("UPDATE products SET name = 'Ürün 01 yeni' WHERE id = 'b1-p1'"));
    });
    // Delivers the change notice, which starts the quiet time. If the clock moved first, the 399
    // ms would pass before there was anything to wait for.
    QCoreApplication::processEvents();
    clock.advance(399);
    EXPECT_EQ(provider->products().first().name, QStringLiteral("Ürün 01"));
    clock.advance(1);
    ASSERT_TRUE(
        settle([&] { return provider->products().first().name != QStringLiteral("Ürün 01"); }));
    EXPECT_EQ(provider->products().first().name, QStringLiteral("Ürün 01 yeni"));
    // Both pages shown before are read again, 40 rows in all, so the user does not fall back to
    // the first 20.
    EXPECT_EQ(provider->count(), 40);
    EXPECT_EQ(provider->page(), 2);
    EXPECT_TRUE(provider->hasMore());
}

TEST_F(ProductProviderTest, AddAnswersBeforeTheBackupAndRemembersTheNewId)
{
    test::LogCapture log;
    // With no uploader the product is still saved; the backup is skipped and only a log line tells
    // of it.
    provider->setBackupUploader(nullptr);
    ASSERT_TRUE(QCoro::waitFor(provider->addProduct({ .businessId = QStringLiteral("b1"),
        .userId = QStringLiteral("u1"),
        .name = QStringLiteral("Yeni"),
        .salePrice = 5 })));
    const Product p = product(provider->lastCreatedId());
    // The request named neither tax rate nor units per box, so these are the defaults.
    EXPECT_DOUBLE_EQ(p.taxRate, 18.0);
    EXPECT_EQ(p.unitsPerBox, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ Yedekleme atlandı: Kullanıcı oturumu yok")));

    auto uploader = std::make_shared<test::FakeUploader>();
    provider->setBackupUploader(uploader);
    ASSERT_TRUE(QCoro::waitFor(provider->addProduct({ .businessId = QStringLiteral("b1"),
        .userId = QStringLiteral("u1"),
        .name = QStringLiteral("İkinci") })));
    // The add has answered already, and the backup ends later on its own, so its log line has to
    // be waited for.
    ASSERT_TRUE(settle([&] { return log.contains(QStringLiteral("✅ Ürün yedeklendi: 3 kayıt")); }));
    EXPECT_TRUE(log.contains(QStringLiteral("☁️ Ürün yedekleniyor: b1")));

    // An empty name is refused. The remembered id is emptied as well, so a caller cannot take the
    // product added before for this one.
    const bool refused = QCoro::waitFor(provider->addProduct(
        { .businessId = QStringLiteral("b1"), .userId = QStringLiteral("u1"), .name = QString() }));
    EXPECT_FALSE(refused);
    EXPECT_EQ(provider->lastCreatedId(), QString());
    EXPECT_EQ(provider->state(), PagedListModel::Failed);
    provider->clearError();
    // No list was ever loaded in this test, so clearing the error leads back to Initial and not to
    // Loaded.
    EXPECT_EQ(provider->state(), PagedListModel::Initial);
    EXPECT_EQ(provider->errorText(), QString());
}

TEST_F(ProductProviderTest, DeleteTakesTheProductOutAtOnceAndAFailureKeepsTheList)
{
    addProducts(3);
    load(QStringLiteral("b1"));
    ASSERT_TRUE(QCoro::waitFor(provider->deleteProduct(QStringLiteral("b1-p2"))));
    EXPECT_EQ(provider->count(), 2);

    // Set only now, because the deletion above needs its own UPDATE to go through.
    failEveryProductUpdate();
    EXPECT_FALSE(QCoro::waitFor(provider->deleteProduct(QStringLiteral("b1-p1"))));
    // The row leaves the list only when the write succeeds: after the failure p1 is still shown,
    // beside p3.
    EXPECT_EQ(provider->count(), 2);
    EXPECT_EQ(provider->errorText(), QStringLiteral("Ürün silinirken bir hata oluştu"));
    EXPECT_FALSE(provider->loading());
}

// The provider looks the product up among its loaded rows. One from another business is not there,
// so the call answers false and its stored row stays as it was.
TEST_F(ProductProviderTest, FavouriteOnlyForLoadedProducts)
{
    addProducts(1);
    addProduct(
        QStringLiteral("hidden"), QStringLiteral("Yüklenmemiş"), 0, {}, QStringLiteral("b2"));
    load(QStringLiteral("b1"));
    EXPECT_FALSE(QCoro::waitFor(provider->toggleFavorite(QStringLiteral("hidden"))));
    EXPECT_FALSE(product(QStringLiteral("hidden")).isFavorite);
    EXPECT_TRUE(QCoro::waitFor(provider->toggleFavorite(QStringLiteral("b1-p1"))));
    EXPECT_TRUE(product(QStringLiteral("b1-p1")).isFavorite);
}

// Setting a filter or a sort order only stores it; the rows change with the load that follows.
TEST_F(ProductProviderTest, FiltersGoIntoTheNextLoad)
{
    addProducts(5);
    addProduct(QStringLiteral("tea"), QStringLiteral("Çay"), 1);
    provider->setSearchQuery(QStringLiteral("ÇAY"));
    provider->setSortOption(ProductSortOption::priceDesc);
    load(QStringLiteral("b1"), true);
    ASSERT_EQ(provider->count(), 1);
    EXPECT_EQ(provider->products().first().id, QStringLiteral("tea"));
    provider->setSearchQuery(QString());
    // An empty search text is kept as no filter at all. The row from the earlier load stays, since
    // nothing has been reloaded.
    EXPECT_EQ(provider->searchText(), std::nullopt);
    // Finds the role's number by its name, the way a QML delegate reaches the data.
    const auto shown = [&](const QByteArray &role) {
        return provider->data(provider->index(0), provider->roleNames().key(role));
    };
    EXPECT_EQ(shown("name").toString(), QStringLiteral("Çay"));
    EXPECT_EQ(shown("stockLevel").toString(), QStringLiteral("in"));
    EXPECT_EQ(productToVariant(provider->products().first()).value(QStringLiteral("stockLevel")),
        shown("stockLevel"))
        << "the picker's answer and the list row read a product alike";
}

TEST_F(ProductProviderTest, TheListsOwnRefreshAndLoadMoreWorkOnTheHeldBusiness)
{
    addProducts(25);
    addProducts(3, QStringLiteral("b2"));
    // The forms without a business id work on the one held, and do nothing while there is none.
    provider->refresh(); // nothing held yet: nothing to load
    EXPECT_FALSE(provider->loading());
    EXPECT_EQ(provider->state(), PagedListModel::Initial);

    load(QStringLiteral("b1"));
    QSignalSpy inserted(provider.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(provider.get(), &QAbstractItemModel::modelReset);
    // Without the hold the page could arrive before the check, and loadingMore would already be
    // false again.
    ledger.hold(); // the page is certainly still on its way while it is checked
    provider->loadMore(); // as the list view asks near its end
    EXPECT_TRUE(provider->loadingMore());
    ledger.release();
    ASSERT_TRUE(settle([&] { return !provider->loading(); }));
    EXPECT_EQ(provider->count(), 25);
    EXPECT_EQ(inserted.size(), 1) << "a next page is inserted below the rows shown";
    EXPECT_EQ(resets.size(), 0);
    for (const Product &p : provider->products())
        EXPECT_EQ(p.businessId, QStringLiteral("b1"));
}

// Setting the same value twice, or reloading the same business, must stay silent, or bindings
// would run again for nothing.
TEST_F(ProductProviderTest, EachPropertyAnnouncesOnlyItsOwnRealChange)
{
    addProducts(2);
    QSignalSpy business(provider.get(), &ProductProvider::businessIdChanged);
    QSignalSpy search(provider.get(), &ProductProvider::searchQueryChanged);
    QSignalSpy category(provider.get(), &ProductProvider::categoryFilterChanged);
    QSignalSpy created(provider.get(), &ProductProvider::lastCreatedIdChanged);
    QSignalSpy errors(provider.get(), &PagedListModel::errorTextChanged);

    load(QStringLiteral("b1"));
    load(QStringLiteral("b1"), true);
    EXPECT_EQ(business.size(), 1);
    provider->setSearchQuery(QStringLiteral("çay"));
    provider->setSearchQuery(QStringLiteral("çay"));
    provider->setCategoryFilter(QStringLiteral("c1"));
    provider->setCategoryFilter(QStringLiteral("c1"));
    EXPECT_EQ(search.size(), 1);
    EXPECT_EQ(category.size(), 1);
    EXPECT_EQ(provider->categoryFilterText(), QStringLiteral("c1"));
    EXPECT_EQ(created.size(), 0);
    EXPECT_EQ(errors.size(), 0);

    provider->setBackupUploader(nullptr);
    ASSERT_TRUE(QCoro::waitFor(provider->addProduct({ .businessId = QStringLiteral("b1"),
        .userId = QStringLiteral("u1"),
        .name = QStringLiteral("Yeni") })));
    EXPECT_EQ(created.size(), 1);
    // An add that succeeds leaves the error text alone, so nothing is announced for it.
    EXPECT_EQ(errors.size(), 0);
}
