// The product list and detail screens' state: who may add or import, the search debounce, the
// category and order choices, paging, what the product area shows, and the detail's stock
// state, category line and purchase price by role.

#include "backend_client/backend_client.h"
#include "features/ledger_screens/screen_fixture.h"
#include "features/products/product_detail_state.h"
#include "features/products/product_list_screen_state.h"

#include <QSemaphore>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::ScreenFixture;

namespace {

// The screen states are tested against a real repository and provider over the fixture's database.
// A test inserts rows directly, acts on a screen state, and then waits with settleUntil, since
// reads finish later. Delays run on the fixture's clock, so a test moves time forward itself. Rows
// inserted here are unknown to the provider until something makes it load again.
class ProductScreensTest : public ::testing::Test
{
protected:
    // This must stay the first member: the repository and provider below are built from its
    // database, clock and ids, and members are initialised in the order they are declared.
    ScreenFixture f;
    std::shared_ptr<ProductRepository> repository
        = std::make_shared<ProductRepository>(f.ledger.handle(), f.clock, f.ids);
    ProductProvider provider { repository, f.clock };

    // Inserts a product of b1 directly, with a stock of 10 unless told otherwise. The optional
    // callback changes the row just before the insert, so it can also override the values set
    // here.
    void addProduct(const QString &id, const QString &name, double price, double stock = 10,
        std::function<void(db::ProductsCompanion &)> more = {})
    {
        // The time is read before the insert is handed over. Advancing the clock between two calls
        // therefore gives the products different creation times.
        const QDateTime at = f.clock.now();
        f.ledger.sync([=](db::SqliteConnection &c) {
            auto row = db::ProductsCompanion::insert(id, "u1", "b1", name, price);
            row.stockQuantity = stock;
            row.createdAt = at;
            // The default is an empty std::function, and calling one throws, so it is tested
            // first.
            if (more)
                more(row);
            db::AppDatabase::insertProduct(c, row);
        });
    }

    // A category marked as deleted keeps its row and name and only gets a deletion time. The
    // detail screen's category line is tested against such a row.
    void addCategory(const QString &id, const QString &name, bool deleted = false)
    {
        const QDateTime at = f.clock.now();
        f.ledger.sync([=](db::SqliteConnection &c) {
            db::CategoriesCompanion row { .id = id,
                .userId = QStringLiteral("u1"),
                .businessId = QStringLiteral("b1"),
                .name = name };
            if (deleted)
                row.deletedAt = at;
            db::AppDatabase::insertCategory(c, row);
        });
    }

    // Waits until the shared provider is idle and the list has left the skeleton. Idle alone isn't
    // enough, because the list also shows the skeleton before its first load. It fits only lists
    // attached to the fixture's own provider.
    bool settled(const ProductListScreenState &list)
    {
        return f.ledger.settleUntil(
            [&] { return !provider.loading() && list.area() != ProductListScreenState::Skeleton; });
    }

    QStringList names() const
    {
        QStringList out;
        for (const auto &p : provider.products())
            out << p.name;
        return out;
    }
};

} // namespace

// Adding follows the right handed to the list, while importing depends on who is signed in: u7 and
// u8 may manage products and still don't see the import.
TEST_F(ProductScreensTest, OnlyProductManagersAddAndOnlyTheOwnerImports)
{
    struct Case
    {
        const char *who;
        bool canManage;
        const char *signedIn;
        bool add;
        bool import;
        const char *emptyMessage;
    };
    // Without a backend there is no shared catalogue to name a scanned product.
    const char *managerText = "Barkodu okutun ya da yazın, ürünü adı ve fiyatıyla ekleyin.";
    const char *staffText = "Ürünler eklendiğinde burada görünür";
    const Case cases[] = {
        { "owner", true, "u1", true, true, managerText },
        { "admin", true, "u7", true, false, managerText },
        { "staff with the product right", true, "u8", true, false, managerText },
        { "staff without it", false, "u9", false, false, staffText },
        { "signed out", false, "", false, false, staffText },
    };
    for (const auto &c : cases) {
        // An empty id stands for nobody being signed in. The session is shared by the cases, so it
        // is set again in each one.
        f.session.setSignedInUserId(QString::fromUtf8(c.signedIn));
        ProductListScreenState list;
        list.setProvider(&provider);
        list.setCanManageProducts(c.canManage);
        // A new spy per case starts from zero. Both addProduct and quickEntry navigate when
        // allowed, hence two signals, and neither does otherwise.
        QSignalSpy navigated(&list, &ScreenStateBase::navigate);
        list.addProduct();
        list.quickEntry();
        EXPECT_EQ(navigated.count(), c.add ? 2 : 0) << c.who;
        EXPECT_EQ(list.showImport(), c.import) << c.who;
        EXPECT_EQ(list.emptyMessage(), QString::fromUtf8(c.emptyMessage)) << c.who;
    }
}

// The same list object is asked twice, which shows that the message is worked out when it is read
// and follows the current backend.
TEST_F(ProductScreensTest, TheCatalogueIsPromisedOnlyWhereABackendServesIt)
{
    // Only isConfigured is overridden; the rest of the unconfigured client's behaviour stays as it
    // is.
    class ConfiguredBackend : public UnconfiguredBackendClient
    {
    public:
        bool isConfigured() const override { return true; }
    } backend;
    ProductListScreenState list;
    list.setCanManageProducts(true);
    EXPECT_EQ(list.emptyMessage(), "Barkodu okutun ya da yazın, ürünü adı ve fiyatıyla ekleyin.");
    BackendClient::setInstance(&backend);
    EXPECT_EQ(list.emptyMessage(),
        "Barkodu okutun, ürün adı kendiliğinden gelsin. 17.000'den fazla market ürünü hazır.");
    // The instance is global and the backend is a local object, so it has to be taken out before
    // the test returns, or later tests would use a dangling pointer. The check before it is an
    // EXPECT, so a mismatch there doesn't skip this line.
    BackendClient::setInstance(nullptr);
}

// Walks the area through its states in the order a user meets them: skeleton before the first
// load, empty catalogue, products, and no result for a search that finds nothing.
TEST_F(ProductScreensTest, TheAreaShowsWhatTheListStateHolds)
{
    ProductListScreenState list;
    list.setProvider(&provider);
    EXPECT_EQ(list.area(), ProductListScreenState::Skeleton);
    list.reload();
    ASSERT_TRUE(settled(list));
    EXPECT_EQ(list.area(), ProductListScreenState::EmptyCatalogue);

    addProduct("p1", "Çay", 50);
    list.reload();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return provider.count() == 1; }));
    EXPECT_EQ(list.area(), ProductListScreenState::Products);

    // The text alone doesn't start the search; moving the clock by the whole delay does.
    list.typeSearch("kahve");
    f.clock.advance(ProductListScreenState::kSearchDelayMs);
    // The count is already 0 when the old list is cleared or the new one is empty, so the provider
    // must also have finished loading.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return provider.count() == 0 && !provider.loading(); }));
    // The list is empty again, but with a search in force it must say \"no result\" and not claim
    // that the catalogue is empty.
    EXPECT_EQ(list.area(), ProductListScreenState::NoResult);
    EXPECT_EQ(list.searchQuery(), "kahve");

    // Without a business nothing loads: the empty list, never a skeleton for ever.
    f.session.setBusinessId(QString());
    // The fixture's provider has already loaded for a business, so a new one is needed to see the
    // state of a first load without one.
    ProductProvider fresh(repository, f.clock);
    ProductListScreenState orphan;
    orphan.setProvider(&fresh);
    orphan.reload();
    // There is no waiting here: with no business the answer has to be in place as soon as reload
    // returns.
    EXPECT_EQ(orphan.area(), ProductListScreenState::EmptyCatalogue);
}

// Each key restarts the delay, so only the text standing at the end is searched.
TEST_F(ProductScreensTest, TheSearchWaitsForTheLastKeyAndAnEmptyTextRemovesIt)
{
    addProduct("p1", "Çay", 50);
    addProduct("p2", "Çaydanlık", 400);
    addProduct("p3", "Şeker", 40);
    ProductListScreenState list;
    list.setProvider(&provider);
    list.reload();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return provider.count() == 3; }));

    // After the loop 100 ms have passed since the last key. The test needs kSearchDelayMs to be
    // longer than 100; otherwise a search would start between two keys.
    for (const char *typed : { "ç", "ça", "çay" }) {
        list.typeSearch(QString::fromUtf8(typed));
        f.clock.advance(100);
    }
    EXPECT_FALSE(provider.searchText().has_value());
    // Adds the rest of the delay, so exactly kSearchDelayMs has passed since \"çay\" was typed.
    f.clock.advance(ProductListScreenState::kSearchDelayMs - 100);
    EXPECT_EQ(provider.searchText(), std::optional<QString>(QStringLiteral("çay")));
    ASSERT_TRUE(f.ledger.settleUntil([&] { return provider.count() == 2; }));
    EXPECT_EQ(names(), QStringList({ "Çay", "Çaydanlık" }));

    list.typeSearch(QString());
    f.clock.advance(ProductListScreenState::kSearchDelayMs);
    // Clearing the field removes the search altogether: the provider holds no value, not an empty
    // text.
    EXPECT_FALSE(provider.searchText().has_value());
    ASSERT_TRUE(f.ledger.settleUntil([&] { return provider.count() == 3; }));
}

// The clock moves between the inserts, so by age the order is Ayran, Zeytin, Bal. The prices 15,
// 90 and 300 rise in that same order.
TEST_F(ProductScreensTest, CategoriesAndTheMenuOrdersReloadFromTheFirstPage)
{
    addCategory("c1", "İçecek");
    addProduct("p1", "Ayran", 15, 10, [](auto &r) { r.categoryId = QStringLiteral("c1"); });
    f.clock.advance(1000);
    addProduct("p2", "Zeytin", 90);
    f.clock.advance(1000);
    addProduct("p3", "Bal", 300, 10, [](auto &r) { r.categoryId = QStringLiteral("c1"); });
    ProductListScreenState list;
    list.setProvider(&provider);
    list.reload();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return provider.count() == 3; }));
    // A label's position is the number passed to chooseSort, so the order of these labels and the
    // sort numbers in the cases below must change together.
    EXPECT_EQ(list.sortLabels(),
        QStringList({ "İsim (A-Z)", "En Yeni", "En Eski", "Fiyat (Düşük-Yüksek)" }));

    struct Case
    {
        const char *category;
        int sort;
        ProductSortOption option;
        QStringList names;
    };
    // The oldest-first and lowest-price cases expect the same three names, so the names can't tell
    // them apart; the check of sortOption does.
    const Case cases[] = {
        { "", 0, ProductSortOption::nameAsc, { "Ayran", "Bal", "Zeytin" } },
        { "", 1, ProductSortOption::newest, { "Bal", "Zeytin", "Ayran" } },
        { "", 2, ProductSortOption::oldest, { "Ayran", "Zeytin", "Bal" } },
        { "", 3, ProductSortOption::priceAsc, { "Ayran", "Zeytin", "Bal" } },
        { "c1", 3, ProductSortOption::priceAsc, { "Ayran", "Bal" } },
        { "c1", 1, ProductSortOption::newest, { "Bal", "Ayran" } },
    };
    for (const auto &c : cases) {
        list.chooseCategory(QString::fromUtf8(c.category));
        list.chooseSort(c.sort);
        // Category and order are chosen one after the other, so the list may pass through an
        // intermediate state. Waiting for the final names with nothing loading steps over it.
        ASSERT_TRUE(f.ledger.settleUntil([&] { return !provider.loading() && names() == c.names; }))
            << c.category << " " << c.sort << " got " << names().join(",").toStdString();
        EXPECT_EQ(provider.sortOption(), c.option);
        EXPECT_EQ(list.sortIndex(), c.sort);
        EXPECT_EQ(list.categoryFilter(), QString::fromUtf8(c.category));
        EXPECT_EQ(provider.page(), 1) << "a choice starts again from the first page";
    }
    // "Tümü" removes the filter rather than keeping an empty one.
    list.chooseCategory(QString());
    // The last case left the filter on c1, so there really was a filter to remove.
    EXPECT_FALSE(provider.categoryFilter().has_value());
}

// 45 products in pages of 20 give 20, 40 and then 45 loaded rows, the last page being short.
TEST_F(ProductScreensTest, PagesFollowTheScrollUntilTheLastOne)
{
    for (int i = 0; i < 45; ++i)
        addProduct(QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')),
            QStringLiteral("Ürün %1").arg(i, 2, 10, QLatin1Char('0')), 10);
    ProductListScreenState list;
    list.setProvider(&provider);
    list.reload();
    const int expected[] = { 20, 40, 45 };
    ASSERT_TRUE(f.ledger.settleUntil([&] { return provider.count() == expected[0]; }));
    for (int step = 1; step < 3; ++step) {
        EXPECT_TRUE(provider.hasMore());
        // The database thread is held while the page starts, so its read cannot end before the
        // second request (on a busy machine it otherwise can, and the second one is no longer
        // made while the page loads).
        QSemaphore release;
        // The 20000 ms limit lets the database go on even if the release is never reached.
        const QFuture<void> held = f.ledger.executor().run(
            [&release](db::SqliteConnection &) { release.tryAcquire(1, 20000); });
        list.loadMore();
        // A second request while the page loads asks for nothing more.
        list.loadMore();
        release.release();
        ASSERT_TRUE(f.ledger.settleUntil([&] {
            return !provider.loading() && provider.count() == expected[step];
        })) << step;
    }
    EXPECT_FALSE(provider.hasMore());
    // Asking again after the last page must leave the list as it is; settling first gives a wrong
    // extra read the time to show up.
    list.loadMore();
    f.ledger.settle();
    EXPECT_EQ(provider.count(), 45);

    QSignalSpy navigated(&list, &ScreenStateBase::navigate);
    // The argument is the zero-based position in the loaded list. Ids and names are padded alike,
    // so position 44 is the last product, p44.
    list.openProduct(44);
    ASSERT_EQ(navigated.count(), 1);
    EXPECT_EQ(navigated.at(0).at(0).toString(), "/products/detail");
    EXPECT_EQ(navigated.at(0).at(1).toString(), "p44");
}

// The product is inserted behind the provider's back, so the count can change only if closing a
// page triggers a reload.
TEST_F(ProductScreensTest, TheAddFormClosingReloadsTheList)
{
    ProductListScreenState list;
    list.setProvider(&provider);
    list.setCanManageProducts(true);
    list.reload();
    ASSERT_TRUE(settled(list));
    addProduct("p1", "Çay", 50);
    list.routeClosed("/products/detail", QVariant());
    // Pending work is finished before the count is checked; without this, 0 could just mean that a
    // reload was still on its way.
    f.ledger.settle();
    EXPECT_EQ(provider.count(), 0) << "only the pages that add products reload";
    list.routeClosed("/products/add", QStringLiteral("p1"));
    ASSERT_TRUE(f.ledger.settleUntil([&] { return provider.count() == 1; }));
}

// Stock at the minimum is already critical (5 against 5), and one above it is not (6 against 5).
// Zero or less is out of stock whatever the minimum, so 0 against 0 and -2 against 5 agree.
// Fractions count as they are: 0.5 against 1 is critical.
TEST(ProductStockState, ThresholdsAgainstTheMinimum)
{
    struct Case
    {
        double stock;
        double minimum;
        ProductDetailState::StockState state;
    };
    const Case cases[]
        = { { 5, 5, ProductDetailState::Critical }, { 6, 5, ProductDetailState::InStock },
              { 0, 0, ProductDetailState::OutOfStock }, { 3, 0, ProductDetailState::InStock },
              { -2, 5, ProductDetailState::OutOfStock }, { 0.5, 1, ProductDetailState::Critical } };
    for (const auto &c : cases)
        EXPECT_EQ(stockStateOf(c.stock, c.minimum), c.state) << c.stock << "/" << c.minimum;
}

// The same product is opened twice, first as an owner or admin and then as neither, and only the
// purchase price may differ.
TEST_F(ProductScreensTest, ThePurchasePriceShowsOnlyToOwnersAndAdmins)
{
    addProduct("p1", "Çay", 25, 6, [](auto &r) {
        r.purchasePrice = 18.5;
        r.barcode = QStringLiteral("8690000000001");
        r.taxRate = 8.5;
        r.minStockLevel = 5.0;
        r.unitsPerBox = 24;
    });
    for (const bool manager : { true, false }) {
        f.session.setOwnerOrAdmin(manager);
        // A new detail state per role, so nothing loaded under the first role can carry over to
        // the second.
        ProductDetailState detail;
        detail.setSources(repository, &provider);
        detail.setProductId("p1");
        detail.reload();
        ASSERT_TRUE(
            f.ledger.settleUntil([&] { return detail.status() == ProductDetailState::Loaded; }));
        EXPECT_EQ(detail.showPurchasePrice(), manager);
        // The text itself is empty for other roles, so the price doesn't leak even if a view
        // ignores showPurchasePrice.
        EXPECT_EQ(detail.purchasePriceText(), manager ? "₺18,50" : "") << manager;
        EXPECT_EQ(detail.salePriceText(), "₺25,00");
        // The rate stored is 8.5, and the line shows it without its fraction.
        EXPECT_EQ(detail.taxText(), "KDV: %8");
        EXPECT_EQ(detail.barcode(), "8690000000001");
        // Stock 6 is just above the minimum of 5, so it is not critical.
        EXPECT_EQ(detail.stockStateText(), "Stokta");
        EXPECT_EQ(detail.stockText(), "6 adet");
        EXPECT_EQ(detail.caseText(), "1 koli = 24 adet");
        EXPECT_EQ(detail.categoryText(), "") << "no category, no line";
    }
}

// A deleted category still gives its name, because its row is there; a category with no row gives
// a fixed text. A product of another business is reported as not found, just like an id that
// doesn't exist.
TEST_F(ProductScreensTest, TheCategoryLineAndProductsThatAreNotThisShops)
{
    addCategory("c-live", "İçecek");
    addCategory("c-soft", "Eski raf", true);
    addProduct("p1", "Ayran", 15, 10, [](auto &r) { r.categoryId = QStringLiteral("c-live"); });
    addProduct("p2", "Gazoz", 15, 10, [](auto &r) { r.categoryId = QStringLiteral("c-soft"); });
    // A product whose category row never arrived (a sync that brought the product alone).
    f.ledger.sync(
        [](db::SqliteConnection &c) { c.execute(QStringLiteral("PRAGMA foreign_keys = OFF")); });
    addProduct("p3", "Soda", 15, 10, [](auto &r) { r.categoryId = QStringLiteral("c-gone"); });
    // Switched back on so that later writes on this connection are checked again.
    f.ledger.sync(
        [](db::SqliteConnection &c) { c.execute(QStringLiteral("PRAGMA foreign_keys = ON")); });
    // Written without the helper, which puts products in b1; this one belongs to user u2 and
    // business b2.
    f.ledger.sync([](db::SqliteConnection &c) {
        db::AppDatabase::insertProduct(c, db::ProductsCompanion::insert("p4", "u2", "b2", "Su", 5));
    });
    struct Case
    {
        const char *id;
        ProductDetailState::Status status;
        const char *category;
    };
    const Case cases[] = { { "p1", ProductDetailState::Loaded, "İçecek" },
        { "p2", ProductDetailState::Loaded, "Eski raf" },
        { "p3", ProductDetailState::Loaded, "Silinmiş kategori" },
        { "p4", ProductDetailState::NotFound, "" }, { "none", ProductDetailState::NotFound, "" } };
    for (const auto &c : cases) {
        ProductDetailState detail;
        detail.setSources(repository, &provider);
        detail.setProductId(c.id);
        detail.reload();
        // The category line may still show its loading text after the product has arrived, so
        // waiting for the status alone would make the category check depend on timing.
        ASSERT_TRUE(f.ledger.settleUntil([&] {
            return detail.status() != ProductDetailState::Loading
                && !detail.categoryText().startsWith("Kategori yükleniyor");
        })) << c.id;
        EXPECT_EQ(detail.status(), c.status) << c.id;
        EXPECT_EQ(detail.categoryText(), QString::fromUtf8(c.category)) << c.id;
    }
}

// The input follows Turkish notation, where the comma is the decimal sign: \"12,5\" is stored as
// 12.5 and shown again as 12,5.
TEST_F(ProductScreensTest, TheStockDialogTakesACommaAndRefusesLetters)
{
    addProduct("p1", "Peynir", 200, 3, [](auto &r) { r.unit = QStringLiteral("kg"); });
    ProductDetailState detail;
    detail.setSources(repository, &provider);
    detail.setProductId("p1");
    detail.reload();
    ASSERT_TRUE(
        f.ledger.settleUntil([&] { return detail.status() == ProductDetailState::Loaded; }));
    EXPECT_FALSE(detail.setStock("on iki"));
    EXPECT_FALSE(detail.setStock(""));
    // True means that the text was accepted. The write finishes later, so the test waits for the
    // new stock text before it reads the table.
    EXPECT_TRUE(detail.setStock("12,5"));
    ASSERT_TRUE(f.ledger.settleUntil([&] { return detail.stockText() == "12,5 kg"; }));
    EXPECT_EQ(f.ledger.scalar(QStringLiteral("SELECT stock_quantity FROM products WHERE id = 'p1'"))
                  .toDouble(),
        12.5);
    EXPECT_EQ(detail.stockInput(), "12,5");

    // Edit and history go by the product's id; the edit form's own gate decides who may edit.
    QSignalSpy navigated(&detail, &ScreenStateBase::navigate);
    // Both pages are opened from the same loaded detail, so the spy should hold the edit route
    // first and the history route second.
    detail.edit();
    detail.history();
    ASSERT_EQ(navigated.count(), 2);
    EXPECT_EQ(navigated.at(0).at(0).toString(), "/products/edit");
    EXPECT_EQ(navigated.at(1).at(0).toString(), "/stock/product-history");
    EXPECT_EQ(navigated.at(1).at(1).toString(), "p1");
}
