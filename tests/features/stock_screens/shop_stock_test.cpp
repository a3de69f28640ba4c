// Shop stock by packs: the booking of cases into pieces, once per operation id, with its
// refusals, and the screen's reading of what was typed.

#include "features/products/shop_stock_service.h"
#include "features/products/shop_stock_state.h"
#include "stock_fixture.h"

using namespace kp;
using kp::test::awaitTask;
using kp::test::StockFixture;

namespace {

// Books stock entries through the service into the fixture's ledger, then reads back the product
// row and the movement that each booking leaves. Most tests build a request with entry(), alter
// the part under test and hand it to book(), which waits for the answer; the last two type into
// ShopStockState instead, so the screen reads the text before a service sees it. The operation id
// links the steps: it becomes the movement's id, a repeat of it books nothing more, and the screen
// holds on to it until a booking succeeds.
class ShopStock : public StockFixture
{
protected:
    // Builds a valid request for a new product, since productId stays unset. Prices are per pack,
    // not per piece. The operation id is the same on each call, so a test that wants several
    // bookings must replace it; otherwise the second one is answered as a repeat of the first.
    ShopStockEntry entry(const char *unit, qint64 packs, qint64 pieces,
        std::optional<double> purchase = std::nullopt, std::optional<double> sale = std::nullopt)
    {
        return { .businessId = QStringLiteral("b1"),
            .productName = QStringLiteral("Ayran 200 ml"),
            .operationId = QStringLiteral("op-1"),
            .packs = packs,
            .packPurchasePrice = purchase,
            .packSalePrice = sale,
            .entryUnit = QString::fromUtf8(unit),
            .piecesPerPack = pieces,
            .userId = QStringLiteral("u1") };
    }
    Result<QString> book(const ShopStockEntry &e) { return awaitTask(service.addStock(e)); }

    // Can use f because the base class and its members are constructed before this one.
    ShopStockService service { f.ledger.handle(), f.clock, f.ids };
};

} // namespace

TEST_F(ShopStock, ThreeCasesOfTwelveAtOneHundredTwentyMakeANewProductOf36Pieces)
{
    const Result<QString> id = book(entry("koli", 3, 12, 120.0));
    // ASSERT leaves the test on failure, so the value() calls below are not made on a refused
    // booking.
    ASSERT_TRUE(id.isSuccess()) << id.failure().message();
    const db::Product p = product(id.value());
    EXPECT_EQ(p.name, "Ayran 200 ml");
    // Stock is kept in pieces: 3 cases of 12 make 36.
    EXPECT_EQ(p.stockQuantity, 36);
    EXPECT_EQ(p.unit, "adet");
    EXPECT_EQ(p.saleUnit, "adet");
    EXPECT_EQ(p.purchaseUnit, "koli");
    EXPECT_EQ(p.unitsPerBox, 12);
    // The price is typed per case but stored per piece: 120 / 12 = 10.
    EXPECT_EQ(p.purchasePrice, 10);
    // No sale price was given, so the new product starts at 0.
    EXPECT_EQ(p.salePrice, 0);
    EXPECT_TRUE(p.needsSync);
    const QVector<db::StockMovement> moves = movementsOf(id.value());
    ASSERT_EQ(moves.size(), 1);
    const db::StockMovement &m = moves.first();
    EXPECT_EQ(m.id, "op-1");
    EXPECT_EQ(m.movementType, "IN");
    // The movement keeps the entry as it was made, 3 koli at 120 each, next to the converted 36
    // pieces. The product row holds the per-piece figures.
    EXPECT_EQ(m.quantity, 3);
    EXPECT_EQ(m.unit, "koli");
    EXPECT_EQ(m.convertedQuantity, 36);
    EXPECT_EQ(m.unitPrice, 120.0);
    EXPECT_EQ(m.referenceType, "manual");
    EXPECT_EQ(m.referenceId, "op-1");
    EXPECT_EQ(m.notes, "Dükkan Stok: 3 koli × 12 adet");
}

TEST_F(ShopStock, TheSameOperationIdBooksOnceAndAnswersTheSameProduct)
{
    const Result<QString> first = book(entry("koli", 3, 12, 120.0));
    const Result<QString> again = book(entry("koli", 3, 12, 120.0));
    ASSERT_TRUE(first.isSuccess());
    ASSERT_TRUE(again.isSuccess());
    EXPECT_EQ(again.value(), first.value());
    EXPECT_EQ(product(first.value()).stockQuantity, 36);
    // Counts whole tables, so a second row under another product id would show up too.
    EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM products"), 1);

    // Reuses op-1, which is already booked for b1, under business b2. It must be refused and not
    // answered with the product of b1.
    ShopStockEntry foreign = entry("koli", 3, 12);
    foreign.businessId = QStringLiteral("b2");
    const Result<QString> mismatch = book(foreign);
    ASSERT_TRUE(mismatch.isFailure());
    EXPECT_EQ(mismatch.failure().message(), "İşletme uyuşmuyor.");
}

TEST_F(ShopStock, ExistingProductsGrowInPiecesAndKeepWhatWasNotGiven)
{
    // The sale price and case size are set here so that the cases below can tell a kept value from
    // an overwritten one.
    addProduct("p1", "Su", 4, [](auto &r) {
        r.salePrice = 15.0;
        r.unitsPerBox = 6;
    });
    struct Case
    {
        const char *what;
        ShopStockEntry e;
        double stock;
        double purchase;
        double sale;
        qint64 unitsPerBox;
        const char *purchaseUnit;
        const char *note;
    };
    // Takes the entry by value and points the copy at p1. Each case needs its own operation id,
    // because a reused one would book nothing and leave the stock where it was.
    auto on = [&](ShopStockEntry e, const char *op) {
        e.productId = QStringLiteral("p1");
        e.productName = QStringLiteral("Su");
        e.operationId = QString::fromUtf8(op);
        return e;
    };
    // The cases build on each other, so their order matters. Stock runs 4 + 36 = 40, then + 5 =
    // 45, then + 2 × 4 = 53. The purchase price becomes 120 / 12 = 10 and stays there, as the
    // later entries give none; the sale price stays 15 until 10 per packet of 4 makes it 2.5.
    const Case cases[] = {
        { "3 cases of 12 with a purchase price", on(entry("koli", 3, 12, 120.0), "op-a"), 40, 10,
            15, 12, "koli", "Dükkan Stok: 3 koli × 12 adet" },
        { "5 pieces keep the case size", on(entry("adet", 5, 1), "op-b"), 45, 10, 15, 12, "adet",
            "Dükkan Stok: 5 adet × 1 adet" },
        { "a sale price per packet", on(entry("paket", 2, 4, std::nullopt, 10.0), "op-c"), 53, 10,
            2.5, 4, "paket", "Dükkan Stok: 2 paket × 4 adet" },
    };
    for (const Case &c : cases) {
        const Result<QString> id = book(c.e);
        ASSERT_TRUE(id.isSuccess()) << c.what;
        const db::Product p = product("p1");
        EXPECT_EQ(p.stockQuantity, c.stock) << c.what;
        EXPECT_EQ(p.purchasePrice, c.purchase) << c.what;
        EXPECT_EQ(p.salePrice, c.sale) << c.what;
        EXPECT_EQ(p.unitsPerBox, c.unitsPerBox) << c.what;
        EXPECT_EQ(p.purchaseUnit, c.purchaseUnit) << c.what;
        // Movements come back in rowid order, so the last one is the booking just made.
        EXPECT_EQ(movementsOf("p1").last().notes, c.note) << c.what;
    }
}

TEST_F(ShopStock, RefusalsWriteNothingAndSayWhatToFix)
{
    // Four products are seeded, three of them unfit for booking by pieces in b1: one kept in kg,
    // one deleted, one of business b2. The fourth is there for its name.
    addProduct("kg", "Peynir", 2, [](auto &r) { r.unit = QStringLiteral("kg"); });
    addProduct("old", "Eski", 2, [&](auto &r) { r.deletedAt = f.clock.now(); });
    addProduct("far", "Başka", 2, {}, QStringLiteral("b2"));
    addProduct("ayran", "Ayran 200 ml", 2);
    const QString check = QStringLiteral("Ürün, miktar ve fiyatları kontrol edin.");
    const QString pick = QStringLiteral("Bu işletmeden adet ile tutulan bir ürün seçin.");
    // An otherwise valid entry of one case of 6 with a filled name, so that the product id is the
    // sole reason for a refusal.
    auto withProduct = [&](const char *id) {
        ShopStockEntry e = entry("koli", 1, 6);
        e.productId = QString::fromUtf8(id);
        e.productName = QStringLiteral("x");
        return e;
    };
    auto named = [&](ShopStockEntry e, const char *name) {
        e.productName = QString::fromUtf8(name);
        return e;
    };
    struct Case
    {
        const char *what;
        ShopStockEntry e;
        QString message;
    };
    // Counts, unit, name and prices share one message, and an unusable product has another. A pack
    // of the unit adet must hold exactly 1 piece, so 3 × 2 is refused. The last case names no
    // product id and differs from the live product only in letter case, which still counts as the
    // same name.
    const Case cases[] = {
        { "zero pieces per case", entry("koli", 3, 0), check },
        { "zero packs", entry("koli", 0, 12), check },
        { "pieces counted in pieces of 2", entry("adet", 3, 2), check },
        { "an unknown unit", entry("kasa", 3, 12), check },
        { "a blank name", named(entry("koli", 3, 12), "   "), check },
        { "a negative price", entry("koli", 3, 12, -1.0), check },
        { "a price that is no number", entry("koli", 3, 12, std::nan("")), check },
        { "a product kept in kg", withProduct("kg"), pick },
        { "a deleted product", withProduct("old"), pick },
        { "another business's product", withProduct("far"), pick },
        { "a missing product", withProduct("nope"), pick },
        { "a new product named like a live one", named(entry("koli", 1, 6), "AYRAN 200 ML"),
            QStringLiteral("Bu ürün zaten var. Listeden mevcut ürünü seçin.") },
    };
    for (const Case &c : cases) {
        const Result<QString> id = book(c.e);
        ASSERT_TRUE(id.isFailure()) << c.what;
        EXPECT_EQ(id.failure().message(), c.message) << c.what;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements"), 0);
    // The four seeded products, that of b2 included; a refused entry must not leave a new product
    // behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM products"), 4);
    EXPECT_EQ(product("kg").stockQuantity, 2);
}

TEST_F(ShopStock, TheScreenReadsWholeCountsAndCommaPricesAndKeepsItsIdAfterAFailure)
{
    addProduct("kg", "Peynir", 2, [](auto &r) { r.unit = QStringLiteral("kg"); });
    ShopStockState screen;
    // The screen gets a service of its own over the same ledger, so the fixture's helpers see what
    // it books.
    screen.setService(std::make_shared<ShopStockService>(f.ledger.handle(), f.clock, f.ids));
    screen.setCanManageProducts(true);
    screen.start();
    // start() finishes later, so the choices are read once the screen reports Ready.
    ASSERT_TRUE(settle([&] { return screen.status() == ShopStockState::Ready; }));
    // The kg product is the ledger's only one, so the single choice counted here is not a product
    // of the shop.
    EXPECT_EQ(screen.choices()->count(), 1) << "a product kept in kg is not offered";
    screen.selectProduct("kg");
    EXPECT_TRUE(screen.newProduct()) << "tapping a kg product selects nothing";

    screen.setProductName(QStringLiteral("Kola 1 L"));
    screen.setEntryUnit(QStringLiteral("koli"));
    // A fraction is refused while the text is read. The message differs from the service's, which
    // shows where the entry stopped.
    screen.setQuantityText(QStringLiteral("2,5"));
    screen.setPiecesText(QStringLiteral("6"));
    awaitTask(screen.submitFlow());
    EXPECT_EQ(screen.errorText(), "Miktarı tam sayı, fiyatı geçerli bir sayı olarak girin.");

    screen.setQuantityText(QStringLiteral("2"));
    // Zero is a whole number, so it passes the reading and previews as 2 × 0 = 0; this time the
    // refusal carries the service's message.
    screen.setPiecesText(QStringLiteral("0"));
    EXPECT_EQ(screen.previewText(), "Stoğa eklenecek: 0 adet");
    // Taken before submitting, to compare with the id after the refusal and after the booking.
    const QString operation = screen.operationId();
    awaitTask(screen.submitFlow());
    EXPECT_EQ(screen.errorText(), "Ürün, miktar ve fiyatları kontrol edin.");
    EXPECT_EQ(screen.operationId(), operation) << "a retry books under the same id";

    screen.setPiecesText(QStringLiteral("6"));
    // The comma is the decimal sign: 90,60 for a case of 6 is stored as 15.1 per piece.
    screen.setPurchaseText(QStringLiteral("90,60"));
    EXPECT_TRUE(screen.hasEntries()) << "leaving asks first";
    EXPECT_EQ(screen.previewText(), "Stoğa eklenecek: 12 adet");
    awaitTask(screen.submitFlow());
    EXPECT_EQ(screen.errorText(), "");
    EXPECT_NE(screen.operationId(), operation) << "the next entry is a new operation";
    // A successful booking resets the form: the quantity goes back to 1, not to blank, and the
    // price is cleared.
    EXPECT_EQ(screen.quantityText(), "1");
    EXPECT_EQ(screen.purchaseText(), "");
    EXPECT_FALSE(screen.hasEntries()) << "a booked entry leaves nothing unsaved";
    // The movement's id is the operation id, so the id saved before the booking finds it.
    const db::StockMovement m = f.ledger.sync([&](db::SqliteConnection &c) {
        return *db::findRecordById<db::StockMovement>(c, operation);
    });
    EXPECT_EQ(m.convertedQuantity, 12);
    EXPECT_EQ(product(m.productId).purchasePrice, 15.1);
    EXPECT_FALSE(screen.newProduct()) << "the booked product becomes the selected one";
}

TEST_F(ShopStock, StaffWithoutTheProductRightCannotBook)
{
    // setCanManageProducts() is left out on purpose here; the test depends on the screen
    // withholding the right until it is granted.
    ShopStockState screen;
    screen.setService(std::make_shared<ShopStockService>(f.ledger.handle(), f.clock, f.ids));
    screen.start();
    ASSERT_TRUE(settle([&] { return screen.status() == ShopStockState::Ready; }));
    screen.setProductName(QStringLiteral("Kola"));
    awaitTask(screen.submitFlow());
    EXPECT_EQ(count("SELECT COUNT(*) FROM products"), 0);
}
