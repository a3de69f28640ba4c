// The rules the stock screens show without a window: the stock states and the low-stock list,
// the history cards, the goods receipt's result sheet and the label sheet's pages and symbols.

#include "core/translation_service.h"
#include "features/products/barcode_label_sheet.h"
#include "features/products/goods_receipt_result.h"
#include "features/products/price_check_state.h"
#include "features/products/stock_history_rows.h"
#include "features/products/stock_status_state.h"
#include "stock_fixture.h"

using namespace kp;
using kp::test::StockFixture;

namespace {

// Checks the values and texts the stock screens present, mostly as tables of cases run through one
// state or function. Tests of StockStatusState seed products, load the shared provider and wait
// until it has them before reading rows, since the load finishes later. History cards, result
// sheets and label sheets are computed directly from values built in the test. Many expected texts
// are Turkish, so the language must be back at "tr" after the test that switches it.
class StockRules : public StockFixture
{
};

// Builds a movement in memory, without the ledger. An empty reference type or id leaves that field
// unset, but neither pointer may be null because its first character is read. For notes it is the
// other way round: null leaves them unset, and a blank text is stored.
db::StockMovement movement(const char *type, double quantity, const char *unit, double converted,
    std::optional<double> price, const char *referenceType, const char *referenceId,
    const char *notes)
{
    db::StockMovement m;
    m.id = QStringLiteral("m1");
    m.productId = QStringLiteral("p1");
    m.movementType = QString::fromUtf8(type);
    m.quantity = quantity;
    m.unit = QString::fromUtf8(unit);
    m.convertedQuantity = converted;
    m.unitPrice = price;
    if (*referenceType)
        m.referenceType = QString::fromUtf8(referenceType);
    if (*referenceId)
        m.referenceId = QString::fromUtf8(referenceId);
    if (notes)
        m.notes = QString::fromUtf8(notes);
    // A fixed local time, which the cards must write as 04.03.2026 09:05.
    m.movementDate = QDateTime(QDate(2026, 3, 4), QTime(9, 5));
    return m;
}

} // namespace

TEST_F(StockRules, StockStatesAndTheLowStockListFollowStockAgainstMinimum)
{
    struct Case
    {
        const char *id;
        double stock;
        double minimum;
        bool listedLow;
        bool out;
        const char *badge;
        PriceCheckState::StockStatus counter;
    };
    // The minimum itself still counts as low: 5 of 5 is listed, 6 of 5 is not. Zero or less is out
    // of stock whatever the minimum, so 0 of 0 is listed while 1 of 0 is not.
    const Case cases[] = {
        { "minus2", -2, 5, true, true, "STOKTA YOK", PriceCheckState::Out },
        { "zero", 0, 5, true, true, "STOKTA YOK", PriceCheckState::Out },
        { "three", 3, 5, true, false, "DÜŞÜK STOK", PriceCheckState::Low },
        { "five", 5, 5, true, false, "DÜŞÜK STOK", PriceCheckState::Low },
        { "six", 6, 5, false, false, "", PriceCheckState::InStock },
        { "zeroOfZero", 0, 0, true, true, "STOKTA YOK", PriceCheckState::Out },
        { "oneOfZero", 1, 0, false, false, "", PriceCheckState::InStock },
    };
    // The id doubles as the name, and the minimum is set through the callback because addProduct()
    // takes only the stock.
    for (const Case &c : cases)
        addProduct(c.id, c.id, c.stock, [&](auto &row) { row.minStockLevel = c.minimum; });

    StockStatusState screen;
    screen.setStockProvider(&provider);
    screen.load();
    // Rows and counts are filled by the load, so nothing is read before the provider reports
    // loaded.
    ASSERT_TRUE(settle([&] { return provider.state() == StockProvider::State::loaded; }));

    QStringList lowOrder;
    for (const StockCardRow &row : screen.lowStock()->rows())
        lowOrder << row.id;
    EXPECT_EQ(lowOrder, (QStringList { "minus2", "zero", "zeroOfZero", "three", "five" }))
        << "out of stock first (more negative first), then by quantity";
    EXPECT_EQ(screen.productCount(), 7);
    // Products that are out of stock count as low too: 3 out plus 2 low make 5.
    EXPECT_EQ(screen.lowCount(), 5);
    EXPECT_EQ(screen.outCount(), 3);

    PriceCheckState counter;
    for (const Case &c : cases) {
        const db::Product p = product(c.id);
        const StockCardRow card = screen.cardOf(p);
        EXPECT_EQ(card.badge, QString::fromUtf8(c.badge)) << c.id;
        // A card is marked as an alert exactly when it has a badge text.
        EXPECT_EQ(card.alert, *c.badge != 0) << c.id;
        EXPECT_EQ(lowOrder.contains(c.id), c.listedLow) << c.id;
        const auto item
            = std::find_if(provider.lowStockItems().cbegin(), provider.lowStockItems().cend(),
                [&](const LowStockItem &i) { return i.product.id == c.id; });
        // Products above their minimum need have no entry here, so the out-of-stock flag is
        // compared where one is found.
        if (item != provider.lowStockItems().cend()) {
            EXPECT_EQ(item->isOutOfStock, c.out) << c.id;
        }
    }
}

TEST_F(StockRules, SearchFindsNameAndBarcodePartsButNeverSkuOrInactiveProducts)
{
    // Name, barcode and SKU share no text, so each query below can match through one field only.
    addProduct("p1", "Şeker 5 kg", 4, [](auto &r) {
        r.barcode = QStringLiteral("8690001234567");
        r.sku = QStringLiteral("SKU-77");
    });
    addProduct("p2", "Çay", 10);
    addProduct("gone", "Şeker Eski", 10, [](auto &r) { r.isActive = false; });
    StockStatusState screen;
    screen.setStockProvider(&provider);
    screen.load();
    ASSERT_TRUE(settle([&] { return provider.state() == StockProvider::State::loaded; }));

    struct Case
    {
        const char *query;
        StockStatusState::Results results;
        QStringList ids;
    };
    // ŞEKER and çay need case folding that handles Turkish letters. 12345 lies inside the barcode,
    // so a part is enough. The word eski occurs only in the inactive product's name, and a blank
    // search is Hidden, which is not the same as NoMatch.
    const Case cases[] = {
        { "", StockStatusState::Hidden, {} },
        { "ŞEKER", StockStatusState::Matches, { "p1" } },
        { "12345", StockStatusState::Matches, { "p1" } },
        { "SKU-77", StockStatusState::NoMatch, {} },
        { "eski", StockStatusState::NoMatch, {} },
        { "çay", StockStatusState::Matches, { "p2" } },
    };
    for (const Case &c : cases) {
        // The matches are read right after the text is set, so the search has to run within this
        // call on the products already loaded.
        screen.setSearchText(QString::fromUtf8(c.query));
        QStringList ids;
        for (const StockCardRow &row : screen.matches()->rows())
            ids << row.id;
        EXPECT_EQ(screen.results(), c.results) << c.query;
        EXPECT_EQ(ids, c.ids) << c.query;
    }
    // The SKU is still printed on the card, although searching for it finds nothing.
    EXPECT_EQ(screen.cardOf(product("p1")).skuText, "SKU: SKU-77");
}

TEST_F(StockRules, AnEmptyShopSaysSoInBothSections)
{
    StockStatusState screen;
    screen.setStockProvider(&provider);
    screen.load();
    ASSERT_TRUE(settle([&] { return provider.state() == StockProvider::State::loaded; }));
    EXPECT_EQ(screen.lowSection(), StockStatusState::NoProducts);
    screen.setSearchText(QStringLiteral("süt"));
    // A search in a shop without products gets its own result instead of NoMatch.
    EXPECT_EQ(screen.results(), StockStatusState::NoProductsAtAll);
}

TEST_F(StockRules, AddStockAmountsReadADecimalCommaAndRefuseNothingOrLess)
{
    struct Case
    {
        const char *text;
        std::optional<double> amount;
    };
    // Spaces around the number are ignored. Zero, negative numbers and text give no amount, and
    // neither does inf, which number parsers may accept but which is no quantity to book.
    const Case cases[] = {
        { "2,5", 2.5 },
        { " 3 ", 3.0 },
        { "0", std::nullopt },
        { "-1", std::nullopt },
        { "iki", std::nullopt },
        { "", std::nullopt },
        { "inf", std::nullopt },
    };
    for (const Case &c : cases)
        EXPECT_EQ(StockStatusState::amountOf(QString::fromUtf8(c.text)), c.amount) << c.text;
}

TEST_F(StockRules, AddingStockFromACardRaisesItAndNamesTheProduct)
{
    addProduct("p1", "Un", 2, [](auto &r) { r.unit = QStringLiteral("kg"); });
    StockStatusState screen;
    screen.setStockProvider(&provider);
    screen.load();
    ASSERT_TRUE(settle([&] { return provider.productCount() == 1; }));
    // An amount that cannot be booked is refused at once with false.
    EXPECT_FALSE(screen.addStock("p1", "0"));
    // The snack bar is one shared instance that may still hold an older message. Noting its serial
    // after the refused call lets the wait below recognise the new message.
    const int shown = SnackBars::instance().serial();
    ASSERT_TRUE(screen.addStock("p1", "2,5"));
    // addStock() returns true before the booking is done, so the message is the signal that the
    // new stock can be read: 2 + 2.5 = 4.5.
    ASSERT_TRUE(settle([&] { return SnackBars::instance().serial() != shown; }));
    EXPECT_EQ(product("p1").stockQuantity, 4.5);
    EXPECT_EQ(snack(), "Un: +2,5 kg eklendi");
}

TEST_F(StockRules, HistoryCardsWriteDirectionQuantityPriceAndOptionalLines)
{
    struct Case
    {
        const char *what;
        db::StockMovement m;
        bool productKnown;
        const char *title;
        const char *quantity;
        const char *unit;
        const char *price;
        const char *invoice;
        const char *productTitle;
        const char *unitPrice;
        const char *notes;
    };
    // With a known product the card shows the converted quantity in the product's unit, and the
    // price follows: 2 koli at 240 are 480 for 24 units, so 20 each. Without the product it falls
    // back to the movement's own 2 koli. A type other than IN gets a minus sign here, ADJUST
    // included. Blank notes are shown as none.
    const Case cases[] = {
        { "an incoming receipt", movement("IN", 2.7, "kg", 2.7, 12.5, "invoice", "inv-1", nullptr),
            true, "Un", "+2,7", "kg", "₺12,50", "Mal girişi faturası", "+2,7 kg",
            "Birim fiyat: ₺12,50", "" },
        { "a sale", movement("OUT", 1, "kg", 1, std::nullopt, "sale", "s-1", "Satış"), true, "Un",
            "-1", "kg", "", "", "-1 kg", "", "Satış" },
        { "cases counted in the product's unit",
            movement("IN", 2, "koli", 24, 240.0, "manual", "op", "Dükkan Stok: 2 koli × 12 adet"),
            true, "Un", "+24", "kg", "₺20,00", "", "+24 kg", "Birim fiyat: ₺20,00",
            "Dükkan Stok: 2 koli × 12 adet" },
        { "a gone product: the movement's own pair",
            movement("ADJUST", 2, "koli", 24, std::nullopt, "manual", "x", "  "), false,
            "Bilinmeyen Ürün", "-2", "koli", "", "", "-2 koli", "", "" },
    };
    db::Product un;
    un.id = QStringLiteral("p1");
    un.name = QStringLiteral("Un");
    un.unit = QStringLiteral("kg");
    for (const Case &c : cases) {
        // An unknown product is passed as nullopt, which gives the title for unknown products and
        // the movement's own unit.
        const StockHistoryRow business = businessHistoryRow(
            { c.m, c.productKnown ? std::optional<db::Product>(un) : std::nullopt });
        EXPECT_EQ(business.incoming, c.m.movementType == "IN") << c.what;
        EXPECT_EQ(business.title, QString::fromUtf8(c.title)) << c.what;
        EXPECT_EQ(business.quantityText, QString::fromUtf8(c.quantity)) << c.what;
        EXPECT_EQ(business.unitText, QString::fromUtf8(c.unit)) << c.what;
        EXPECT_EQ(business.priceText, QString::fromUtf8(c.price)) << c.what;
        EXPECT_EQ(business.invoiceText, QString::fromUtf8(c.invoice)) << c.what;
        EXPECT_EQ(business.notesText, QString::fromUtf8(c.notes)) << c.what;
        EXPECT_EQ(business.dateText, "04.03.2026 09:05") << c.what;
        // Takes just the product's unit, not the product: this list belongs to one product, so the
        // title holds quantity and unit instead of a name.
        const StockHistoryRow own = productHistoryRow(
            c.m, c.productKnown ? std::optional<QString>(un.unit) : std::nullopt);
        EXPECT_EQ(own.title, QString::fromUtf8(c.productTitle)) << c.what;
        EXPECT_EQ(own.unitPriceText, QString::fromUtf8(c.unitPrice)) << c.what;
        EXPECT_EQ(own.invoiceText, business.invoiceText) << c.what;
    }
}

TEST_F(StockRules, TheResultSheetShowsWhatTheReceiptBookedAndWhereToGo)
{
    struct Case
    {
        const char *what;
        StockEntryOutcome outcome;
        const char *newStock;
        const char *itemCount;
        const char *debt;
        bool offersProduct;
        bool offersSupplier;
    };
    // The product is offered in the one-item receipt that has a product id, but not in the one
    // with three items, although that has an id as well. The supplier is offered when there is a
    // debt, even without a supplier name, as in the euro case. Without a unit the stock text keeps
    // its space, "3 ". Lira stand before the amount and are the default; euros follow it after a
    // non-breaking space.
    const Case cases[] = {
        { "for one product, found again",
            { .itemCount = 1,
                .productName = QStringLiteral("Çay"),
                .newStock = 12.0,
                .unit = QStringLiteral("adet"),
                .hasProductId = true },
            "12 adet", "", "", true, false },
        { "a fractional stock",
            { .itemCount = 1,
                .productName = QStringLiteral("Un"),
                .newStock = 2.5,
                .unit = QStringLiteral("adet") },
            "2,5 adet", "", "", false, false },
        { "no unit", { .itemCount = 1, .productName = QStringLiteral("Un"), .newStock = 3.0 }, "3 ",
            "", "", false, false },
        { "a free receipt with debt",
            { .itemCount = 3,
                .supplierName = QStringLiteral("Toptancı Ali"),
                .supplierDebt = 1250.5,
                .hasProductId = true },
            "", "3", "₺1.250,50", false, true },
        { "a debt in euros", { .itemCount = 2, .supplierDebt = 10.0, .currency = "EUR" }, "", "2",
            "10,00\u00a0€", false, true },
    };
    for (const Case &c : cases) {
        const StockEntryResultView view = stockEntryResultView(c.outcome);
        EXPECT_EQ(view.title, QStringLiteral("%1 kalem stoka eklendi").arg(c.outcome.itemCount))
            << c.what;
        EXPECT_EQ(view.newStockText, QString::fromUtf8(c.newStock)) << c.what;
        EXPECT_EQ(view.itemCountText, QString::fromUtf8(c.itemCount)) << c.what;
        EXPECT_EQ(view.debtText, QString::fromUtf8(c.debt)) << c.what;
        EXPECT_EQ(view.offersProduct, c.offersProduct) << c.what;
        EXPECT_EQ(view.offersSupplier, c.offersSupplier) << c.what;
        // A missing supplier name becomes an empty string in the view.
        EXPECT_EQ(view.supplierName, c.outcome.supplierName.value_or(QString())) << c.what;
    }
    // The headline counts in the words of the language: one item, two items.
    struct Headline
    {
        const char *language;
        int count;
        const char *title;
    };
    // Turkish keeps the noun unchanged after a number, while English needs a singular and a
    // plural, so the count has to choose the wording.
    for (const Headline &h : { Headline { "tr", 1, "1 kalem stoka eklendi" },
             Headline { "en", 1, "1 item added to stock" },
             Headline { "en", 2, "2 items added to stock" } }) {
        TranslationService::instance().setCurrentLanguage(QString::fromLatin1(h.language));
        EXPECT_EQ(stockEntryResultView({ .itemCount = h.count }).title, QString::fromUtf8(h.title))
            << h.language << " " << h.count;
    }
    // The translation service is shared by the whole process, so the language is put back for the
    // tests that run later. The checks above are EXPECTs, which do not leave the test, so this
    // line is reached when one fails.
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
}

TEST_F(StockRules, LabelSheetsHold24LabelsAPageAndPickTheRightSymbol)
{
    struct Pages
    {
        int copies;
        int pages;
        int onLast;
    };
    // With 24 labels a page, 25 copies need 2 pages with 1 on the last, and 100 need 5 with 100 -
    // 4 × 24 = 4. Counts outside the range are pulled in: 0 gives the sheet of 1 copy and 250 that
    // of 100.
    for (const Pages &c : { Pages { 1, 1, 1 }, Pages { 24, 1, 24 }, Pages { 25, 2, 1 },
             Pages { 100, 5, 4 }, Pages { 0, 1, 1 }, Pages { 250, 5, 4 } }) {
        EXPECT_EQ(BarcodeLabelSheet::pageCount(c.copies), c.pages) << c.copies;
        // Pages are numbered from 0, so the last one is pages - 1.
        EXPECT_EQ(BarcodeLabelSheet::labelsOnPage(c.copies, c.pages - 1), c.onLast) << c.copies;
        if (c.pages > 1) {
            EXPECT_EQ(BarcodeLabelSheet::labelsOnPage(c.copies, 0), 24) << c.copies;
        }
    }
    using S = BarcodeLabelSheet::Symbology;
    struct Symbol
    {
        const char *code;
        S symbology;
    };
    // EAN-13 needs 13 digits and a matching check digit. For 869050400001 the weighted sum is 26 +
    // 3 × 7 = 47, so the digit is 3; ending in 9, or with 12 digits, the code becomes Code 128. Ç
    // is outside ASCII, so that code gets no symbol, and neither does an empty one.
    for (const Symbol &c : { Symbol { "8690504000013", S::ean13 },
             Symbol { "8690504000019", S::code128 }, Symbol { "869050400001", S::code128 },
             Symbol { "ABC-12", S::code128 }, Symbol { "Çay1", S::none }, Symbol { "", S::none } })
        EXPECT_EQ(BarcodeLabelSheet::symbologyOf(QString::fromUtf8(c.code)), c.symbology) << c.code;

    db::Product p;
    p.id = QStringLiteral("id-9");
    // Without a barcode the label carries the product's id; once a barcode is set, it takes the
    // place of the id.
    EXPECT_EQ(BarcodeLabelSheet::payload(p), "PRODUCT:id-9");
    p.barcode = QStringLiteral("8690504000013");
    EXPECT_EQ(BarcodeLabelSheet::payload(p), "PRODUCT:8690504000013");
}
