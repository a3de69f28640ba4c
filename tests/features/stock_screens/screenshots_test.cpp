// Pictures of every stock screen with fixture data, for a person to look at, at 1280×720 and at
// the smallest window (800×600). They are taken only when KP_SCREENSHOT_DIR names a folder;
// run under Xvfb with QT_QPA_PLATFORM=xcb for the real look:
//   KP_SCREENSHOT_DIR=/tmp/shots QT_QPA_PLATFORM=xcb DISPLAY=:N
//   build/tests/test_features_stock_screens --gtest_filter='StockScreenshots.*'

#include "core/qml_translator.h"
#include "core/state_holders.h"
#include "core/translation_service.h"
#include "features/business/team_service.h"
#include "features/products/barcode_label_sheet.h"
#include "features/products/barcode_label_state.h"
#include "features/products/goods_receipt_state.h"
#include "features/products/price_check_state.h"
#include "features/products/shop_stock_service.h"
#include "features/products/shop_stock_state.h"
#include "features/products/stock_history_product_state.h"
#include "features/products/stock_history_state.h"
#include "features/products/stock_status_state.h"
#include "stock_fixture.h"
#include "support/qml_harness.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

using namespace kp;
using kp::test::awaitTask;
using kp::test::QmlHarness;

namespace {

// Empty when the variable is not set, which is the sign to skip.
QString shotDir()
{
    return qEnvironmentVariable("KP_SCREENSHOT_DIR");
}

// Long enough to show how a screen wraps or cuts a name; used for p3 and typed into the shop stock
// form.
const QString kLongName = QStringLiteral(
    "Çaykur Rize Turist Çayı Siyah Dökme Çay 1000 g Kağıt Paket Büyük Boy Ekonomik Aile Boyu");

// Fills a ledger with five products and two bookings, then gives the tests the means to drive a
// screen and picture it. A test builds a new harness for each window size, loads the screen, sets
// its state holder and calls `save` with a name and the size suffix. The ledger is shared by both
// sizes, so what the first pass books is still there in the second.
class StockScreenshots : public kp::test::StockFixture
{
protected:
    void SetUp() override
    {
        // The skip returns from SetUp and the body does not run, but GoogleTest still calls
        // TearDown, which must therefore work when nothing was set up.
        if (shotDir().isEmpty())
            GTEST_SKIP() << "KP_SCREENSHOT_DIR not set";
        // Creates missing parent folders too, and is content with a folder that exists.
        QDir().mkpath(shotDir());
        // The five products spread over the stock levels: 3 under a minimum of 5, none left, below
        // zero, 50 well over 10, and 24 with no minimum set here.
        addProduct("p1", QStringLiteral("Çay 1 kg"), 3, [](auto &r) {
            r.minStockLevel = 5.0;
            r.barcode = QStringLiteral("8690504000013");
            r.salePrice = 180.0;
            r.sku = QStringLiteral("CAY-1");
        });
        addProduct("p2", QStringLiteral("Şeker 5 kg"), 0, [](auto &r) { r.minStockLevel = 2.0; });
        addProduct("p3", kLongName, -2, [](auto &r) {
            r.minStockLevel = 4.0;
            // A code with letters, beside the 13 digits of p1, so the label pictures show both
            // kinds.
            r.barcode = QStringLiteral("RAF-0042");
        });
        addProduct("p4", QStringLiteral("Ekmek"), 50, [](auto &r) { r.minStockLevel = 10.0; });
        // 24 pieces at 12 to the box are 2 full boxes.
        addProduct("p5", QStringLiteral("Kola 1 L"), 24, [](auto &r) { r.unitsPerBox = 12; });
        // The repository and the holders are process-wide and outlive this test object, so
        // TearDown has to undo what is set here.
        ProductRepository::setInstance(repository);
        StateHolders &holders = StateHolders::instance();
        // The factory captures `this` and reads the fixture's repository and entries, so no
        // provider may be made through it once the fixture is gone.
        holders.setFactory(QStringLiteral("StockProvider"), [this](StateHolders &) {
            auto *p = new StockProvider(repository, entries);
            p->setBackupUploader(nullptr);
            return p;
        });
        holders.get<TeamService>().setGuestOwner(QStringLiteral("b1"));
        // Some history: a goods receipt and a pack booking.
        ShopStockService packs { f.ledger.handle(), f.clock, f.ids };
        // 2 packs of 12 are 24 pieces, and 240 a pack comes to 20 a piece. The wait also matters
        // because `packs` is a local that ends with SetUp.
        awaitTask(packs.addStock({ .businessId = QStringLiteral("b1"),
            .productName = QStringLiteral("Kola 1 L"),
            .operationId = QStringLiteral("op-shot"),
            .packs = 2,
            .productId = QStringLiteral("p5"),
            .packPurchasePrice = 240.0,
            .entryUnit = QStringLiteral("koli"),
            .piecesPerPack = 12,
            .userId = QStringLiteral("u1") }));
        // One minute apart, the two movements have different times, so their order in the history
        // does not hang on a tie.
        f.clock.advance(60 * 1000);
        // The quantity is not whole on purpose of showing decimals in the history: 2.7 at 150
        // comes to 405.
        awaitTask(entries->createStockEntryFromInvoice({ .businessId = QStringLiteral("b1"),
            .date = f.clock.now(),
            .invoiceId = QStringLiteral("fatura-2026-117"),
            .lines = { StockEntryLine { .productId = QStringLiteral("p1"),
                .name = QStringLiteral("Çay 1 kg"),
                .quantity = 2.7,
                .unitPrice = 150 } },
            .note = QStringLiteral("Mal girişi"),
            .userId = QStringLiteral("u1") }));
    }
    // Takes the repository out of its global place and resets the holders while the fixture's
    // members are still alive.
    void TearDown() override
    {
        ProductRepository::setInstance(nullptr);
        StateHolders::instance().reset();
    }
    // Lets the screen settle before the grab, so callers need no wait of their own for bindings
    // and layout. The file type follows from the .png ending, and a picture of the same name is
    // replaced. A failed ASSERT leaves only this helper: the test is marked failed but goes on to
    // its next picture.
    void save(QmlHarness &h, const QString &name)
    {
        h.settle();
        const QImage image = h.grab();
        ASSERT_FALSE(image.isNull());
        ASSERT_TRUE(image.save(shotDir() + u'/' + name + QStringLiteral(".png")));
    }
    /// A sheet or dialog of the screen is open (popups are no items of the scene).
    static bool popupOpen(QmlHarness &h, const char *name)
    {
        // Searches the object tree, not the visual items. A popup that is not made yet gives null
        // and so false, which lets `waitFor` keep asking.
        const QObject *popup = h.root()->findChild<QObject *>(QString::fromUtf8(name));
        return popup && popup->property("opened").toBool();
    }
    /// Scrolls the page to its end, as a user would to reach the lower part.
    static void scrollToEnd(QmlHarness &h)
    {
        QObject *scroller = h.root()->findChild<QObject *>(QStringLiteral("pageScroller"));
        ASSERT_NE(scroller, nullptr);
        // A list with a header starts above 0 (its originY).
        const double origin = scroller->property("originY").toDouble();
        // With an origin of -100, a content height of 900 and a view of 600, the end is at 200.
        const double end = origin + scroller->property("contentHeight").toDouble()
            - scroller->property("height").toDouble();
        // Content shorter than the view would give an end above the origin, so the larger of the
        // two is taken: with a content height of 400 the example gives -300, and the page stays at
        // -100.
        scroller->setProperty("contentY", std::max(origin, end));
    }
    // Gives the first T below the root, or null when there is none, so the screen that makes it
    // must be loaded first. The pointer is good only as long as the harness lives.
    template <typename T> static T *holder(QmlHarness &h) { return h.root()->findChild<T *>(); }
    // Raises the field's `edited` signal with the whole text instead of sending keys, so focus and
    // keyboard layout play no part.
    static void type(QQuickItem *field, const QString &text)
    {
        ASSERT_NE(field, nullptr);
        QMetaObject::invokeMethod(field, "edited", Q_ARG(QString, text));
    }
    static const QList<QSize> &sizes()
    {
        static const QList<QSize> all { QSize(1280, 720), QSize(800, 600) };
        return all;
    }
    // For example "_800x600"; without it the second size would overwrite the pictures of the
    // first.
    static QString suffix(QSize s)
    {
        return QStringLiteral("_%1x%2").arg(s.width()).arg(s.height());
    }
};

} // namespace

TEST_F(StockScreenshots, StockStatusWithSearchAndTheAddDialog)
{
    for (const QSize size : sizes()) {
        QmlHarness h(size);
        ASSERT_TRUE(h.load("StockScreen { anchors.fill: parent }"));
        // The name of a product on screen shows that the list has loaded; a picture taken before
        // could be of an empty page.
        ASSERT_TRUE(h.waitFor([&] { return h.findText("Şeker 5 kg") != nullptr; }));
        save(h, "stock_status" + suffix(size));
        holder<StockStatusState>(h)->setSearchText(QStringLiteral("çay"));
        save(h, "stock_search" + suffix(size));
        // No product of the fixture contains this text, so the picture shows the empty result. The
        // search is not cleared afterwards, so the add dialog opens over it.
        holder<StockStatusState>(h)->setSearchText(QStringLiteral("zzz"));
        save(h, "stock_search_none" + suffix(size));
        h.click(h.findByObjectName("addStockButton"));
        ASSERT_TRUE(h.waitFor([&] { return popupOpen(h, "addStockDialog"); }));
        save(h, "stock_add_dialog" + suffix(size));
    }
}

TEST_F(StockScreenshots, StockHistoriesOfTheBusinessAndOfOneProduct)
{
    for (const QSize size : sizes()) {
        {
            // The inner block destroys this harness before the next screen is loaded.
            QmlHarness h(size);
            ASSERT_TRUE(h.load("StockHistoryScreen { anchors.fill: parent }"));
            // The two bookings of SetUp. The opening stock given to `addProduct` does not count as
            // a movement.
            ASSERT_TRUE(
                h.waitFor([&] { return holder<StockHistoryState>(h)->movements()->count() == 2; }));
            save(h, "stock_history" + suffix(size));
        }
        QmlHarness h(size);
        ASSERT_TRUE(
            h.load("ProductStockHistoryScreen { anchors.fill: parent; productId: \"p5\" }"));
        auto *own = holder<ProductStockHistoryState>(h);
        // Gives the holder the fixture's own repository and entries, then waits for the load, so
        // the picture has the pack booking of p5 in it.
        own->setSources(repository, entries);
        awaitTask(own->load());
        save(h, "product_stock_history" + suffix(size));
    }
}

TEST_F(StockScreenshots, GoodsReceiptFromFormToResult)
{
    for (const QSize size : sizes()) {
        QmlHarness h(size);
        ASSERT_TRUE(h.load("QuickStockEntryScreen { anchors.fill: parent; productId: \"p3\" }"));
        auto *receipt = holder<GoodsReceiptState>(h);
        // The receipt repository works on the fixture's ledger, so it finds the products made in
        // SetUp. It must be in place before the flow is started.
        receipt->setSources(repository,
            std::make_shared<GoodsReceiptRepository>(f.ledger.handle(), f.clock, f.ids));
        awaitTask(receipt->startFlow());
        // Opening the screen with a product puts that product in as the first line, index 0.
        ASSERT_TRUE(h.waitFor([&] { return receipt->lines()->count() == 1; }));
        save(h, "goods_receipt_product" + suffix(size));

        receipt->setNewSupplierText(QStringLiteral("Merkez Toptan Gıda"));
        // Below the fold of the small window: scrolled to, as a user would.
        h.scrollIntoView(h.findByObjectName("openManualSheet"));
        h.click(h.findByObjectName("openManualSheet"));
        ASSERT_TRUE(h.waitFor([&] { return popupOpen(h, "manualLineSheet"); }));
        // Only the start of a name, to picture the sheet in the middle of typing.
        type(h.findByObjectName("sheetName"), QStringLiteral("ça"));
        save(h, "goods_receipt_manual_sheet" + suffix(size));
        // Sent to the window as a real key press, so it goes through the popup's own handling; the
        // picture after it shows what is left on the page.
        QTest::keyClick(h.root()->window(), Qt::Key_Escape);
        h.settle();
        save(h, "goods_receipt_after_escape" + suffix(size));

        // From here the sheet is driven through its state and not by clicks.
        receipt->openSheet();
        receipt->setSheetName(QStringLiteral("Bilinmeyen Gazoz"));
        // Not a number, so this first try must add no line: the steps further down take the
        // unknown product to be index 1, right after p3.
        receipt->setSheetQuantity(QStringLiteral("abc"));
        receipt->addManualLine();
        // Only the quantity, unit and price are set for the second try. The name is the one
        // entered before, which the refused try has to leave in the sheet.
        receipt->setSheetQuantity(QStringLiteral("3"));
        receipt->setSheetUnit(QStringLiteral("koli"));
        receipt->setSheetPrice(QStringLiteral("85"));
        receipt->addManualLine();
        // A decimal comma, as a Turkish user types it: twelve and a half.
        receipt->setLinePrice(0, QStringLiteral("12,5"));
        receipt->setDebtWanted(true);
        h.settle();
        scrollToEnd(h);
        save(h, "goods_receipt_lines" + suffix(size));
        // The unknown line refuses the receipt with its name; left out, the rest books.
        awaitTask(receipt->saveFlow());
        ASSERT_TRUE(SnackBars::instance().message().startsWith(
            QStringLiteral("«Bilinmeyen Gazoz» adlı ürün bulunamadı")))
            << SnackBars::instance().message().toStdString();
        h.settle();
        save(h, "goods_receipt_unmatched" + suffix(size));
        // Index 1 is the unknown product, so p3 is the one line left to book.
        receipt->setLineSelected(1, false);
        awaitTask(receipt->saveFlow());
        // The result sheet opens after a booking, so this is also the check that the second save
        // went through. The next size starts on a ledger that already holds this receipt.
        ASSERT_TRUE(h.waitFor([&] { return popupOpen(h, "stockEntryResultSheet"); }));
        save(h, "goods_receipt_result" + suffix(size));
    }
}

TEST_F(StockScreenshots, ShopStockFormWithWrongInputAndAfterABooking)
{
    for (const QSize size : sizes()) {
        QmlHarness h(size);
        ASSERT_TRUE(h.load("ShopStockScreen { anchors.fill: parent }"));
        auto *shop = holder<ShopStockState>(h);
        // The service is built on the fixture's ledger, clock and ids, and the list is loaded
        // again so that it comes from there.
        shop->setService(std::make_shared<ShopStockService>(f.ledger.handle(), f.clock, f.ids));
        awaitTask(shop->reloadList());
        ASSERT_TRUE(h.waitFor([&] { return shop->status() == ShopStockState::Ready; }));
        save(h, "shop_stock" + suffix(size));
        shop->setEntryUnit(QStringLiteral("koli"));
        shop->setProductName(kLongName);
        // Two and a half packs is the wrong input here: the unit is a pack, and packs are booked
        // whole.
        shop->setQuantityText(QStringLiteral("2,5"));
        shop->setPiecesText(QStringLiteral("12"));
        awaitTask(shop->submitFlow());
        save(h, "shop_stock_wrong_input" + suffix(size));
        // The page can be taller than the window, so a second picture shows its lower part with
        // the same messages.
        scrollToEnd(h);
        save(h, "shop_stock_wrong_input_end" + suffix(size));
        // The size is part of the name, so each pass books a product of its own instead of adding
        // to that of the first. Unit and pieces are kept from the refused try: 3 packs of 12 are
        // 36 pieces.
        shop->setProductName(QStringLiteral("Ayran 200 ml") + suffix(size));
        shop->setQuantityText(QStringLiteral("3"));
        shop->setPurchaseText(QStringLiteral("120"));
        awaitTask(shop->submitFlow());
        save(h, "shop_stock_booked" + suffix(size));
    }
}

TEST_F(StockScreenshots, PriceCheckFoundNotFoundAndWithoutBusiness)
{
    for (const QSize size : sizes()) {
        {
            QmlHarness h(size);
            ASSERT_TRUE(h.load("PriceCheckScreen { anchors.fill: parent }"));
            auto *check = holder<PriceCheckState>(h);
            ASSERT_TRUE(h.waitFor([&] { return check->status() == PriceCheckState::Ready; }));
            save(h, "price_check_ready" + suffix(size));
            // The barcode of p3, so the found picture also shows the long name and a stock below
            // zero.
            check->codeRead(QStringLiteral("RAF-0042"));
            ASSERT_TRUE(h.waitFor([&] { return check->found(); }));
            save(h, "price_check_found" + suffix(size));
            // The reader rests after a read and would ignore the next code without this.
            check->scanAnother();
            check->codeRead(QStringLiteral("000"));
            // There is no state to wait for, as `found()` is false before the answer and after it;
            // settling gives the lookup time to end.
            h.settle();
            save(h, "price_check_not_found" + suffix(size));
        }
        // Emptied between the two harnesses, since the business must be missing when the new
        // screen starts.
        f.session.setBusinessId(QString());
        QmlHarness h(size);
        ASSERT_TRUE(h.load("PriceCheckScreen { anchors.fill: parent }"));
        ASSERT_TRUE(h.waitFor(
            [&] { return holder<PriceCheckState>(h)->status() == PriceCheckState::Failed; }));
        save(h, "price_check_no_business" + suffix(size));
        // Put back for the next size, whose first screen has to reach Ready.
        f.session.setBusinessId(QStringLiteral("b1"));
    }
}

TEST_F(StockScreenshots, BarcodeLabelsOfALongNamedProduct)
{
    for (const QSize size : sizes()) {
        QmlHarness h(size);
        ASSERT_TRUE(h.load("BarcodeLabelScreen { anchors.fill: parent }"));
        QObject *page = h.root()->findChild<QObject *>(QStringLiteral("barcodeLabelScreen"));
        // `findChild` looks only below the root, so when the root is the screen itself nothing is
        // found and the root is used.
        if (!page)
            page = h.root();
        page->setProperty("product", QVariant::fromValue(product("p3")));
        holder<BarcodeLabelState>(h)->setShowStock(true);
        save(h, "barcode_labels" + suffix(size));
        scrollToEnd(h);
        save(h, "barcode_labels_end" + suffix(size));
        // The same page is given another product, which pictures the 13-digit code and shows that
        // the labels follow the property.
        page->setProperty("product", QVariant::fromValue(product("p1")));
        save(h, "barcode_labels_ean" + suffix(size));
    }
    // The printed sheet itself, first page, for the eye.
    for (const char *id : { "p1", "p3" }) {
        // Built outside the loop over sizes, because the sheet does not depend on a window.
        const Result<QByteArray> pdf = BarcodeLabelSheet::build(product(id), true, 25);
        ASSERT_TRUE(pdf.isSuccess());
        const QString path = shotDir() + QStringLiteral("/label_sheet_%1.pdf").arg(id);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pdf.value());
        // Closing writes out what is still buffered; the converter below opens the file by its
        // path and needs all of it.
        file.close();
        // Waits for the converter to end. The last argument is a prefix, to which the tool adds
        // the page number and .png. The exit code is not looked at, so a machine without the tool
        // still gets the PDF.
        QProcess::execute(QStringLiteral("pdftoppm"),
            { QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"), path,
                shotDir() + QStringLiteral("/label_sheet_%1").arg(id) });
    }
}

TEST_F(StockScreenshots, EnglishStockScreensHaveNoTurkishLeft)
{
    // Language and translator are set before any screen is loaded, so the texts are English from
    // the first binding on.
    TranslationService::instance().setCurrentLanguage(QStringLiteral("en"));
    QmlTranslator::install();
    // The fixture's product names and the movements' stored notes are the shop's own words,
    // kept in the language they were written in.
    const QStringList data { QStringLiteral("Çay"), QStringLiteral("Şeker"),
        QStringLiteral("Ekmek"), QStringLiteral("Kola"), QStringLiteral("RAF-0042"),
        QStringLiteral("fatura"), QStringLiteral("Dükkan Stok:") };
    // The letters catch most Turkish text; the word list adds those written in plain letters, such
    // as "3 adet". The word boundaries keep a listed word from matching inside a longer one.
    static const QRegularExpression turkish(QStringLiteral(
        "[çğıöşüÇĞİÖŞÜ]|\\b(adet|koli|Adet|Koli|Stok|stok|Ürün|ürün|Kaydet|Geri)\\b"));
    const struct
    {
        const char *qml;
        const char *name;
    } screens[] = {
        { "StockScreen { anchors.fill: parent }", "en_stock_status" },
        { "StockHistoryScreen { anchors.fill: parent }", "en_stock_history" },
        { "ProductStockHistoryScreen { anchors.fill: parent; productId: \"p5\" }",
            "en_product_stock_history" },
        { "QuickStockEntryScreen { anchors.fill: parent; productId: \"p1\" }", "en_goods_receipt" },
        { "ShopStockScreen { anchors.fill: parent }", "en_shop_stock" },
    };
    for (const auto &screen : screens) {
        // Names the screen in the failure output, which would otherwise show only the text.
        SCOPED_TRACE(screen.name);
        QmlHarness h(QSize(1280, 720));
        ASSERT_TRUE(h.load(QString::fromUtf8(screen.qml))) << h.errors().toStdString();
        save(h, QString::fromLatin1(screen.name)); // waits for the screen to settle
        for (const QString &text : h.visibleTexts()) {
            // One word of the shop's data excuses the whole text, so "Çay 1 kg" passes although it
            // has a Turkish letter.
            const bool isData = std::any_of(data.cbegin(), data.cend(),
                [&](const QString &name) { return text.contains(name); });
            if (!isData) {
                // EXPECT and not ASSERT, so one run reports all leftover texts of all screens.
                EXPECT_FALSE(text.contains(turkish)) << text.toStdString();
            }
        }
    }
    // The service is shared by the whole process, and the other tests here look for Turkish texts.
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
}
