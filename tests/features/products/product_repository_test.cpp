// Product rows: creation with its refusals, the filtered and paged list, barcode lookup, edits,
// deletion and the favourite mark.

#include "database/database_handle.h"
#include "products_fixture.h"

using namespace kp;
using namespace kp::db;
using kp::test::awaitTask;

namespace {

// Tests seed rows either through the repository with create, which runs its checks, or with the
// base fixture's addProduct, which lets a test choose the id and set states such as deletedAt.
// Reads then go back through names, product or a count in SQL. GoogleTest builds a new fixture
// object for each test, so fields set in one test don't reach the next.
class ProductRepositoryTest : public test::ProductsFixture
{
protected:
    // Fills in business b1 and user u1 only where the test left them empty, so a test names them
    // just when they matter. The result carries the new row's id, or the failure for the caller to
    // check.
    Result<QString> create(NewProduct p)
    {
        if (p.businessId.isEmpty())
            p.businessId = QStringLiteral("b1");
        p.userId = p.userId.isEmpty() ? QStringLiteral("u1") : p.userId;
        // The move has to come last, since p must not be read once it has been handed over.
        return awaitTask(repository->createProduct(std::move(p)));
    }

    // Runs the query and keeps the product names in the order the repository returned them, so
    // comparing with a list checks the filter and the sort together.
    QStringList names(ProductQuery q)
    {
        if (q.businessId.isEmpty())
            q.businessId = QStringLiteral("b1");
        const Result<QVector<Product>> r = awaitTask(repository->getProducts(q));
        // A failed read also ends in an empty list below. Without this check a test that expects
        // no products would pass on a failure.
        EXPECT_TRUE(r.isSuccess()) << r.toString().toStdString();
        QStringList out;
        // value_or returns the vector by value, which keeps it alive for the whole loop although
        // the Result's optional is a temporary.
        for (const Product &p : r.valueOrNull().value_or(QVector<Product> {}))
            out << p.name;
        return out;
    }

    // Inserts the category straight into the table, so the name is passed on as given, outer
    // spaces and letter case included. The category filter test depends on that.
    void addCategory(const QString &id, const QString &name, int sortOrder)
    {
        // The lambda copies its arguments, so it holds no reference to the caller's strings.
        sync([=](SqliteConnection &c) {
            AppDatabase::insertCategory(c,
                CategoriesCompanion { .id = id,
                    .userId = QStringLiteral("owner"),
                    .businessId = QStringLiteral("b1"),
                    .name = name,
                    .sortOrder = sortOrder });
        });
    }
};

} // namespace

// Covers both what is cleaned on the way in (barcode, sku, category) and what is filled in when
// the caller leaves it out.
TEST_F(ProductRepositoryTest, CreatesTheRowWithItsDefaults)
{
    const Result<QString> r = create({ .name = QStringLiteral("Çay 1 kg"),
        .salePrice = 120,
        .unit = QStringLiteral("kg"),
        .taxRate = 1,
        .stockQuantity = 5,
        .barcode = QStringLiteral("  8690000000011 "),
        .sku = QStringLiteral(" CAY-1 "),
        .categoryId = QStringLiteral("missing-category") });
    // This must stop the test on a failure, because the next line reads the value of the result.
    ASSERT_TRUE(r.isSuccess()) << r.toString().toStdString();
    const Product p = product(r.value());
    // The id comes from the fixture's predictable source, and the first product created in a test
    // gets the number ending in 1. Other tests rely on this when they name the row directly.
    EXPECT_EQ(p.id, QStringLiteral("00000000-0000-4000-8000-000000000001"));
    EXPECT_EQ(p.barcode, std::optional<QString>(QStringLiteral("8690000000011")));
    EXPECT_EQ(p.sku, std::optional<QString>(QStringLiteral("CAY-1")));
    // The product is still created: a category id that has no row is stored as no category instead
    // of failing the call.
    EXPECT_EQ(p.categoryId, std::nullopt) << "an unknown category is dropped";
    EXPECT_DOUBLE_EQ(p.purchasePrice, 0);
    EXPECT_TRUE(p.isActive);
    EXPECT_FALSE(p.isFavorite);
    EXPECT_TRUE(p.needsSync);
    // Exact equality works because the repository takes its time from the fixture's clock, which
    // nothing moves in this test.
    EXPECT_EQ(p.createdAt, clock.now());
    // The sale unit given above was kg, so this shows that the purchase unit has its own default
    // and doesn't follow the sale unit.
    EXPECT_EQ(p.purchaseUnit, QStringLiteral("adet"));

    // The same call under the local guest user: the row is written as usual, but it is not marked
    // for sync, while the row of u1 above is.
    const Result<QString> guest = create({ .userId = QStringLiteral("guest-local-user"),
        .name = QStringLiteral("Misafir ürünü"),
        .barcode = QStringLiteral("   ") });
    ASSERT_TRUE(guest.isSuccess());
    EXPECT_FALSE(product(guest.value()).needsSync);
    // A barcode of three spaces is trimmed to an empty text and stays set; it doesn't become
    // nullopt. A null QString compares equal to an empty one in Qt, so this checks for a present
    // but empty value.
    EXPECT_EQ(product(guest.value()).barcode, std::optional<QString>(QString()));
}

// The order of steps matters: the count in the middle relies on both refusals having left no row,
// and the last create relies on the delete before it.
TEST_F(ProductRepositoryTest, RefusesABarcodeOrSkuTakenInTheSameBusinessOnly)
{
    ASSERT_TRUE(create({ .name = QStringLiteral("A"),
                           .barcode = QStringLiteral("111"),
                           .sku = QStringLiteral("S1") })
                    .isSuccess());

    // The spaces show that the barcode is trimmed before it is compared: \" 111 \" collides with
    // the stored 111.
    const Result<QString> barcode
        = create({ .name = QStringLiteral("B"), .barcode = QStringLiteral(" 111 ") });
    ASSERT_TRUE(barcode.isFailure());
    EXPECT_EQ(
        barcode.failure().code(), std::optional<QString>(QStringLiteral("barcode_already_exists")));
    EXPECT_EQ(barcode.failure().message(), QStringLiteral("Bu barkod zaten kayıtlı"));
    // A refusal is the repository's own decision, so there is no underlying error to carry. A
    // failed insert, tested next, does have a cause.
    EXPECT_FALSE(barcode.failure().cause().isValid());

    const Result<QString> sku
        = create({ .name = QStringLiteral("C"), .sku = QStringLiteral("S1") });
    ASSERT_TRUE(sku.isFailure());
    EXPECT_EQ(sku.failure().code(), std::optional<QString>(QStringLiteral("sku_already_exists")));

    // The same barcode 111 is accepted in b2, because uniqueness is kept per business.
    EXPECT_TRUE(create({ .businessId = QStringLiteral("b2"),
                           .name = QStringLiteral("D"),
                           .barcode = QStringLiteral("111") })
                    .isSuccess());
    // Two rows are A in b1 and D in b2; the refused B and C wrote nothing.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM products")), 2);

    // This id is product A, the first one created in this test. Deleting it frees barcode 111
    // within b1.
    ASSERT_TRUE(
        awaitTask(repository->deleteProduct(QStringLiteral("00000000-0000-4000-8000-000000000001")))
            .isSuccess());
    EXPECT_TRUE(
        create({ .name = QStringLiteral("E"), .barcode = QStringLiteral("111") }).isSuccess())
        << "a deleted product's barcode may be used again";
}

// A name of 201 characters gets past the barcode and sku checks and makes the insert itself fail.
// The caller sees a general code and message, with the original error kept as the cause, and the
// table stays empty.
TEST_F(ProductRepositoryTest, AFailedInsertIsReportedWithItsCause)
{
    const Result<QString> r = create({ .name = QString(201, QLatin1Char('x')) });
    ASSERT_TRUE(r.isFailure());
    EXPECT_EQ(r.failure().code(), std::optional<QString>(QStringLiteral("create_product_failed")));
    EXPECT_EQ(r.failure().message(), QStringLiteral("Ürün eklenirken bir hata oluştu"));
    EXPECT_TRUE(r.failure().cause().isValid());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM products")), 0);
}

// The rows are chosen so that a wrong fold or an unescaped wildcard gives extra or missing names.
// Product p6 is called Çay but belongs to b2, so it must not appear in the searches, which run for
// b1.
TEST_F(ProductRepositoryTest, SearchFoldsTurkishLettersAndTakesWildcardsLiterally)
{
    addProduct(QStringLiteral("p1"), QStringLiteral("Çay Kutu 500 g"));
    addProduct(
        QStringLiteral("p2"), QStringLiteral("şeker"), 0, { .barcode = QStringLiteral("8690001") });
    addProduct(QStringLiteral("p3"), QStringLiteral("IRMAK Pirinç"), 0,
        { .sku = QStringLiteral("PRC-İ") });
    addProduct(QStringLiteral("p4"), QStringLiteral("İnce Bulgur %50"));
    addProduct(QStringLiteral("p5"), QStringLiteral("Ince_Makarna"));
    addProduct(QStringLiteral("p6"), QStringLiteral("Çay"), 0, {}, QStringLiteral("b2"));

    struct Case
    {
        QString search;
        QStringList found;
    };
    const Case cases[] = {
        { QStringLiteral("çay"), { QStringLiteral("Çay Kutu 500 g") } },
        { QStringLiteral("ÇAY"), { QStringLiteral("Çay Kutu 500 g") } },
        { QStringLiteral("ŞEKER"), { QStringLiteral("şeker") } },
        { QStringLiteral("ırmak"), { QStringLiteral("IRMAK Pirinç") } },
        { QStringLiteral("ince"), { QStringLiteral("İnce Bulgur %50") } },
        { QStringLiteral("%"), { QStringLiteral("İnce Bulgur %50") } },
        { QStringLiteral("_"), { QStringLiteral("Ince_Makarna") } },
        { QStringLiteral("0001"), { QStringLiteral("şeker") } },
        { QStringLiteral("prc-i"), { QStringLiteral("IRMAK Pirinç") } },
        { QStringLiteral("kutu 500"), { QStringLiteral("Çay Kutu 500 g") } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.search.toStdString());
        EXPECT_EQ(names({ .search = c.search }), c.found);
    }
}

// Price rises with i while stock falls as 100 - i, so the price, stock and name orders each have a
// known first product.
TEST_F(ProductRepositoryTest, ListsLiveActiveProductsInPagesAndOrders)
{
    for (int i = 1; i <= 45; ++i) {
        // The number is padded to two digits so that text order equals number order; unpadded,
        // \"Ürün 10\" would sort before \"Ürün 2\".
        addProduct(QStringLiteral("p%1").arg(i),
            QStringLiteral("Ürün %1").arg(i, 2, 10, QLatin1Char('0')), 100 - i,
            { .salePrice = double(i) });
    }
    // Neither this inactive row nor the deleted one after it may be counted, which is why the full
    // list below is 45 and not 47.
    addProduct(QStringLiteral("x1"), QStringLiteral("Pasif"), 0, { .isActive = false });
    addProduct(QStringLiteral("x2"), QStringLiteral("Silinmiş"), 0, { .deletedAt = clock.now() });

    EXPECT_EQ(names({}).size(), 45);
    // Offset 40 leaves five of the 45 rows, so a limit of 20 gives a short last page and no error.
    const QStringList third = names({ .limit = 20, .offset = 40 });
    EXPECT_EQ(third, (QStringList { "Ürün 41", "Ürün 42", "Ürün 43", "Ürün 44", "Ürün 45" }));
    EXPECT_EQ(names({ .sort = ProductSortOption::priceDesc, .limit = 2 }),
        (QStringList { "Ürün 45", "Ürün 44" }));
    // Product 45 has the lowest stock, 100 - 45 = 55.
    EXPECT_EQ(
        names({ .sort = ProductSortOption::stockAsc, .limit = 1 }), QStringList { "Ürün 45" });
    EXPECT_EQ(
        names({ .sort = ProductSortOption::nameDesc, .limit = 1 }), QStringList { "Ürün 45" });
}

// Paging by offset is stable only if the order has a unique last key; with ties left open, the
// database may arrange equal rows differently from one page to the next.
TEST_F(ProductRepositoryTest, PagesOfEqualPricesStocksAndDatesNeitherRepeatNorSkipAProduct)
{
    // Thirty products of three prices, two stocks, one name in three and one creation time: in
    // every order, pages of seven read by offset give each product once.
    for (int i = 0; i < 30; ++i)
        addProduct(QStringLiteral("p%1").arg(i), QStringLiteral("Çay %1").arg(i % 3), i % 2,
            { .salePrice = double(i % 3) });
    // The orders are walked by their enum numbers from 0 up to oldest, so a value declared after
    // oldest would not be tested until this bound is moved.
    for (int order = 0; order <= int(ProductSortOption::oldest); ++order) {
        SCOPED_TRACE(order);
        QStringList seen;
        // The offsets are 0, 7, 14, 21 and 28: four full pages and a last one of two, 30 in total.
        for (int offset = 0; offset < 35; offset += 7) {
            const Result<QVector<Product>> page
                = awaitTask(repository->getProducts({ .businessId = QStringLiteral("b1"),
                    .sort = ProductSortOption(order),
                    .limit = 7,
                    .offset = offset }));
            ASSERT_TRUE(page.isSuccess());
            for (const Product &p : page.value())
                seen << p.id;
        }
        // Both checks are needed. If one product were repeated and another skipped, the list would
        // still hold 30 ids but the set only 29.
        EXPECT_EQ(seen.size(), 30);
        EXPECT_EQ(QSet<QString>(seen.begin(), seen.end()).size(), 30);
    }
}

// Categories c1 and c2 differ only in letter case and outer spaces, so they count as one name.
// Filtering by either id has to bring the products of both.
TEST_F(ProductRepositoryTest, CategoryFilterJoinsCategoriesOfTheSameName)
{
    addCategory(QStringLiteral("c1"), QStringLiteral("İçecek"), 0);
    addCategory(QStringLiteral("c2"), QStringLiteral(" içecek "), 1);
    addCategory(QStringLiteral("c3"), QStringLiteral("Temizlik"), 2);
    addProduct(
        QStringLiteral("p1"), QStringLiteral("Ayran"), 0, { .categoryId = QStringLiteral("c1") });
    addProduct(
        QStringLiteral("p2"), QStringLiteral("Kola"), 0, { .categoryId = QStringLiteral("c2") });
    addProduct(
        QStringLiteral("p3"), QStringLiteral("Sabun"), 0, { .categoryId = QStringLiteral("c3") });

    EXPECT_EQ(names({ .categoryId = QStringLiteral("c2") }), (QStringList { "Ayran", "Kola" }));
    EXPECT_EQ(names({ .categoryId = QStringLiteral("c3") }), QStringList { "Sabun" });
    // An id with no category row must give an empty list; it must not fall back to the unfiltered
    // one.
    EXPECT_TRUE(names({ .categoryId = QStringLiteral("unknown") }).isEmpty());
}

// Unlike the list, the lookup also returns inactive products, while a deleted one is treated as
// absent.
TEST_F(ProductRepositoryTest, BarcodeLookupFindsInactiveButNotDeletedProducts)
{
    addProduct(QStringLiteral("p1"), QStringLiteral("Pasif"), 0,
        { .barcode = QStringLiteral("111"), .isActive = false });
    addProduct(QStringLiteral("p2"), QStringLiteral("Silinmiş"), 0,
        { .barcode = QStringLiteral("222"), .deletedAt = clock.now() });

    const Result<std::optional<Product>> inactive
        = awaitTask(repository->getProductByBarcode(QStringLiteral("b1"), QStringLiteral("111")));
    ASSERT_TRUE(inactive.valueOrNull().has_value());
    EXPECT_EQ(inactive.value()->id, QStringLiteral("p1"));
    // A deleted product's code, a code with a leading space and an unknown code all succeed with
    // an empty value. The lookup doesn't trim what it is given, whereas createProduct does.
    for (const char *code : { "222", " 111", "333" }) {
        const Result<std::optional<Product>> r = awaitTask(
            repository->getProductByBarcode(QStringLiteral("b1"), QString::fromUtf8(code)));
        ASSERT_TRUE(r.isSuccess()) << code;
        EXPECT_FALSE(r.value().has_value()) << code;
    }
    // Barcode 111 exists only in b1, so asking for it in b2 finds nothing.
    EXPECT_FALSE(
        awaitTask(repository->getProductByBarcode(QStringLiteral("b2"), QStringLiteral("111")))
            .valueOrNull()
            .has_value());
}

// A barcode left out of the edit means \"keep it\", so leaving out the image can't mean \"remove
// it\"; removal needs its own flag.
TEST_F(ProductRepositoryTest, EditKeepsWhatIsLeftOutAndCanRemoveTheImage)
{
    addProduct(QStringLiteral("p1"), QStringLiteral("Eski"), 10,
        { .barcode = QStringLiteral("111"), .imageUrl = QStringLiteral("https://x/y.png") });
    ASSERT_TRUE(awaitTask(repository->updateProduct({ .productId = QStringLiteral("p1"),
                              .name = QStringLiteral("Yeni"),
                              .salePrice = 12,
                              .purchasePrice = 8,
                              .stockQuantity = 3,
                              .unit = QStringLiteral("kg"),
                              .removeImage = true }))
                    .isSuccess());
    const Product p = product(QStringLiteral("p1"));
    EXPECT_EQ(p.name, QStringLiteral("Yeni"));
    EXPECT_EQ(p.barcode, std::optional<QString>(QStringLiteral("111")));
    EXPECT_EQ(p.imageUrl, std::nullopt);
    EXPECT_DOUBLE_EQ(p.stockQuantity, 3);
    // A stock typed into the form is a count: the movement of the difference travels with it.
    ASSERT_EQ(movements(QStringLiteral("p1")).size(), 1);
    EXPECT_EQ(movements(QStringLiteral("p1")).first().referenceType,
        std::optional<QString>(QStringLiteral("manual")));
    EXPECT_EQ(movements(QStringLiteral("p1")).first().movementType, QStringLiteral("OUT"));
    // Stock goes from 10 to 3, so the movement holds the difference, 7. The quantity is positive,
    // and its direction is in the type OUT.
    EXPECT_DOUBLE_EQ(movements(QStringLiteral("p1")).first().convertedQuantity, 7);
    // Editing an id that has no row is reported as success, not as a failure.
    EXPECT_TRUE(awaitTask(repository->updateProduct(
                              { .productId = QStringLiteral("nope"), .name = QStringLiteral("X") }))
                    .isSuccess());
}

// Deletion marks the row and leaves it in the table: it gets a deletion time and becomes inactive,
// which removes it from the list, while a read by id still returns it.
TEST_F(ProductRepositoryTest, DeleteHidesTheProductButKeepsItReadableById)
{
    addProduct(
        QStringLiteral("p1"), QStringLiteral("Silinecek"), 0, { .barcode = QStringLiteral("111") });
    ASSERT_TRUE(awaitTask(repository->toggleFavorite(QStringLiteral("p1"), true)).isSuccess());
    EXPECT_TRUE(product(QStringLiteral("p1")).isFavorite);
    ASSERT_TRUE(awaitTask(repository->deleteProduct(QStringLiteral("p1"))).isSuccess());

    EXPECT_TRUE(names({}).isEmpty());
    const Result<std::optional<Product>> byId
        = awaitTask(repository->getProductById(QStringLiteral("p1")));
    ASSERT_TRUE(byId.valueOrNull().has_value());
    EXPECT_EQ(byId.value()->deletedAt, std::optional<QDateTime>(clock.now()));
    EXPECT_FALSE(byId.value()->isActive);
    EXPECT_FALSE(
        awaitTask(repository->getProductById(QStringLiteral("nope"))).valueOrNull().has_value());
}

// With a null handle the calls still return a Result. The outer code names the operation that
// failed, and the reason, not_initialized, is found one level down in the cause.
TEST_F(ProductRepositoryTest, WithoutAnOpenDatabaseEveryCallFailsWithItsOwnCode)
{
    ProductRepository closed(nullptr, clock, ids);
    const Result<QVector<Product>> list
        = awaitTask(closed.getProducts({ .businessId = QStringLiteral("b1") }));
    ASSERT_TRUE(list.isFailure());
    EXPECT_EQ(list.failure().code(), std::optional<QString>(QStringLiteral("get_products_failed")));
    EXPECT_EQ(list.failure().message(), QStringLiteral("Ürünler yüklenirken bir hata oluştu"));
    // The cause is stored in a generic form, so it has to be turned back into a failure before its
    // code can be read.
    const auto cause = causeAsFailure(list.failure().cause());
    ASSERT_TRUE(cause.has_value());
    EXPECT_TRUE(cause->hasCode(QStringLiteral("not_initialized")));
    EXPECT_TRUE(awaitTask(closed.toggleFavorite(QStringLiteral("p"), true))
                    .failure()
                    .hasCode(QStringLiteral("toggle_favorite_failed")));
}
