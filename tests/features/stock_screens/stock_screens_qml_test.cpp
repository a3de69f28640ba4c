// The stock screens offscreen: what a click or a key in the window reaches in the holders.

#include "core/money_input_rules.h"
#include "core/state_holders.h"
#include "features/business/team_service.h"
#include "features/products/goods_receipt_state.h"
#include "features/products/price_check_state.h"
#include "features/products/shop_stock_service.h"
#include "features/products/shop_stock_state.h"
#include "stock_fixture.h"
#include "support/money_field_cases.h"
#include "support/qml_harness.h"
#include "ui/snack_bars.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

using namespace kp;
using kp::test::awaitTask;
using kp::test::QmlHarness;

namespace {

// The fixture seeds one product and registers its own repository and stock holder with the app's
// process-wide lookups, so a screen loaded from QML text works on the test's data. A test then
// finds the screen's state object by type in the item tree, gives it sources built on the
// fixture's ledger, clock and ids, and awaits its flow. Only after that does it click or type in
// the window and compare what the state object holds. TearDown undoes the registrations, because
// they would otherwise outlast the fixture.
class StockScreensQml : public kp::test::StockFixture
{
protected:
    void SetUp() override
    {
        ProductRepository::setInstance(repository);
        // The lambda captures this, so it may run only while the fixture is alive; the reset in
        // TearDown belongs to this registration.
        StateHolders::instance().setFactory(
            QStringLiteral("StockProvider"), [this](StateHolders &) {
                auto *p = new StockProvider(repository, entries);
                p->setBackupUploader(nullptr);
                return p;
            });
        // The barcode 111 is what the price check test types key by key, so the two must change
        // together.
        addProduct("tea", "Çay", 4, [](auto &r) { r.barcode = QStringLiteral("111"); });
    }
    void TearDown() override
    {
        ProductRepository::setInstance(nullptr);
        StateHolders::instance().reset();
    }
    /// Opens the receipt for the product, books its line and waits for the result sheet.
    GoodsReceiptState *bookAndShowResult(QmlHarness &h)
    {
        // EXPECT, not ASSERT: gtest's ASSERT macros return without a value, which a helper
        // returning a pointer can't do.
        EXPECT_TRUE(h.load("QuickStockEntryScreen { anchors.fill: parent; productId: \"tea\" }"));
        auto *receipt = h.root()->findChild<GoodsReceiptState *>();
        // The sources go in before startFlow, so the line and the booking both come from the
        // fixture's ledger.
        receipt->setSources(repository,
            std::make_shared<GoodsReceiptRepository>(f.ledger.handle(), f.clock, f.ids));
        awaitTask(receipt->startFlow());
        // Nothing is typed before this save: the line that startFlow prepares for the product in
        // productId has to be bookable as it stands.
        awaitTask(receipt->saveFlow());
        // The sheet is looked up again at each poll, as it may not exist at first. Qt Quick popups
        // report opened only once the opening transition is over, so later clicks meet a sheet at
        // rest.
        EXPECT_TRUE(h.waitFor([&] {
            QObject *sheet
                = h.root()->findChild<QObject *>(QStringLiteral("stockEntryResultSheet"));
            return sheet && sheet->property("opened").toBool();
        }));
        return receipt;
    }
};

} // namespace

TEST_F(StockScreensQml, TheResultSheetsButtonsReachTheReceipt)
{
    struct Case
    {
        const char *button;
        bool closes;
    };
    for (const Case &c : { Case { "resultClose", true }, Case { "resultAgain", false } }) {
        // Each button gets a new window and a new booking, while the ledger is shared: the second
        // round books on top of the first.
        QmlHarness h;
        GoodsReceiptState *receipt = bookAndShowResult(h);
        // The spy is attached after the booking, so it counts only what the button causes.
        QSignalSpy closed(receipt, &ScreenStateBase::closeRequested);
        QQuickItem *button = h.findByObjectName(QString::fromUtf8(c.button));
        ASSERT_NE(button, nullptr) << c.button;
        h.click(button);
        // For resultAgain the expected count is 0, and an absence can't be waited for: pending
        // events must run first, or a late close would go unnoticed.
        h.settle();
        EXPECT_EQ(closed.count(), c.closes ? 1 : 0) << c.button;
    }
}

TEST_F(StockScreensQml, DismissingTheResultSheetActsAsKapat)
{
    QmlHarness h;
    GoodsReceiptState *receipt = bookAndShowResult(h);
    QSignalSpy closed(receipt, &ScreenStateBase::closeRequested);
    // The key goes to the window and touches no button, so this covers the path where the sheet
    // closes by itself.
    QTest::keyClick(h.root()->window(), Qt::Key_Escape);
    ASSERT_TRUE(h.waitFor([&] { return closed.count() == 1; }));
}

TEST_F(StockScreensQml, AReaderTypingACodeAndEnterShowsTheProduct)
{
    StateHolders::instance().get<TeamService>().setGuestOwner(QStringLiteral("b1"));
    QmlHarness h;
    ASSERT_TRUE(h.load("PriceCheckScreen { anchors.fill: parent }"));
    auto *check = h.root()->findChild<PriceCheckState *>();
    ASSERT_TRUE(h.waitFor([&] { return check->status() == PriceCheckState::Ready; }));
    QQuickItem *field = h.findByObjectName(QStringLiteral("codeField"));
    ASSERT_NE(field, nullptr);
    // The cursor is in the field from the start: the first scan needs no click.
    ASSERT_TRUE(h.waitFor([&] { return field->hasActiveFocus(); }));
    // The keys are sent to the window, not to the field: they arrive as a code only because the
    // field holds the focus.
    for (const char key : { '1', '1', '1' })
        QTest::keyClick(h.root()->window(), key);
    QTest::keyClick(h.root()->window(), Qt::Key_Return);
    ASSERT_TRUE(h.waitFor([&] { return check->found(); }));
    EXPECT_EQ(field->property("text").toString(), "") << "the field is ready for the next code";
    EXPECT_NE(h.findText(QStringLiteral("Çay")), nullptr);
}

TEST_F(StockScreensQml, TheReceiptsUnitPriceKeepsTheTypedTextAndReadsTheMoneyTable)
{
    QmlHarness h(QSize(900, 1200));
    ASSERT_TRUE(h.load("QuickStockEntryScreen { anchors.fill: parent; productId: \"tea\" }"));
    auto *receipt = h.root()->findChild<GoodsReceiptState *>();
    receipt->setSources(
        repository, std::make_shared<GoodsReceiptRepository>(f.ledger.handle(), f.clock, f.ids));
    awaitTask(receipt->startFlow());
    ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("linePrice") != nullptr; }));

    // Typed key by key at normal speed: the field once rewrote itself to "7.00" after the 7,
    // and the line total followed (₺7 instead of ₺70).
    QQuickItem *price = h.findByObjectName("linePrice");
    test::typeMoneyText(h, price, "70");
    // The field is found anew for each step, so a row rebuilt after a change of price can't leave
    // an old pointer in use.
    EXPECT_EQ(h.findByObjectName("linePrice")->property("text").toString(), "70");
    // With 70 typed the total is ₺70,00, so the line counts one unit; a price cut to 7 would show
    // here as ₺7,00.
    ASSERT_TRUE(h.waitFor([&] { return receipt->totalText() == QString::fromUtf8("₺70,00"); }))
        << receipt->totalText().toStdString();
    test::typeMoneyText(h, h.findByObjectName("linePrice"), "12,5");
    EXPECT_EQ(h.findByObjectName("linePrice")->property("text").toString(), "12,5");
    // The comma is the decimal sign: "12,5" is stored as 12.5, which a double holds exactly, so
    // plain equality works.
    EXPECT_EQ(receipt->receiptLines()[0].unitPrice, 12.5);

    // The shared table types its cases into the field given by the first lambda and compares them
    // with the second, where nullopt means the text was refused.
    test::expectMoneyFieldFollowsTheTable(
        h, [&] { return h.findByObjectName("linePrice"); },
        [&]() -> std::optional<double> {
            QQuickItem *error = h.findByObjectName("linePriceError");
            // The error item can exist while hidden, so only a visible one counts as a refusal.
            if (error && error->isVisible())
                return std::nullopt;
            return receipt->receiptLines()[0].unitPrice;
        });

    // A refused price books nothing.
    test::typeMoneyText(h, h.findByObjectName("linePrice"), "5,,5");
    awaitTask(receipt->saveFlow());
    EXPECT_EQ(SnackBars::instance().message(), QString::fromUtf8("Çay: birim fiyat okunamadı"));
    EXPECT_TRUE(receipt->hasEntries()) << "the line stays to be mended, nothing was booked";
    EXPECT_EQ(receipt->savedText(), QString());
}

TEST_F(StockScreensQml, TheShopStockPricesAndTheManualLinePriceReadTheMoneyTable)
{
    {
        // The inner block destroys this window before the receipt's window is made below.
        QmlHarness h(QSize(1000, 1200));
        ASSERT_TRUE(h.load("ShopStockScreen { anchors.fill: parent }"));
        auto *shop = h.root()->findChild<ShopStockState *>();
        ASSERT_NE(shop, nullptr);
        shop->setService(std::make_shared<ShopStockService>(f.ledger.handle(), f.clock, f.ids));
        awaitTask(shop->reloadList());
        ASSERT_TRUE(h.waitFor([&] { return shop->status() == ShopStockState::Ready; }));
        shop->setCanManageProducts(true); // the owner's right, as the team gives it
        for (const char *name : { "purchaseField", "saleField" }) {
            SCOPED_TRACE(name);
            QQuickItem *field = h.findByObjectName(QString::fromLatin1(name));
            ASSERT_NE(field, nullptr);
            const bool purchase = std::string(name) == "purchaseField";
            // Here the named item is a wrapper: the keys go to its input item and a refusal shows
            // in its errorText.
            test::expectMoneyFieldFollowsTheTable(
                h, [&] { return field->property("input").value<QQuickItem *>(); },
                [&]() -> std::optional<double> {
                    if (!field->property("errorText").toString().isEmpty())
                        return std::nullopt;
                    // The holder keeps the price as text, so it is read with the app's own money
                    // rule before the comparison.
                    return readMoneyInput(purchase ? shop->purchaseText() : shop->saleText());
                });
            // The field is emptied after its cases, so a leftover purchase price can't affect the
            // sale field's round.
            test::typeMoneyText(h, field->property("input").value<QQuickItem *>(), QString());
        }
    }
    QmlHarness h(QSize(900, 1200));
    ASSERT_TRUE(h.load("QuickStockEntryScreen { anchors.fill: parent; productId: \"tea\" }"));
    auto *receipt = h.root()->findChild<GoodsReceiptState *>();
    receipt->setSources(
        repository, std::make_shared<GoodsReceiptRepository>(f.ledger.handle(), f.clock, f.ids));
    awaitTask(receipt->startFlow());
    ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("openManualSheet") != nullptr; }));
    h.click(h.findByObjectName("openManualSheet"));
    QQuickItem *price = nullptr;
    // The last poll leaves the visible field in price, which the lambdas below go on using.
    ASSERT_TRUE(h.waitFor([&] {
        price = h.findByObjectName("sheetPrice");
        return price && price->isVisible();
    }));
    test::expectMoneyFieldFollowsTheTable(
        h, [&] { return price->property("input").value<QQuickItem *>(); },
        [&]() -> std::optional<double> {
            if (!price->property("errorText").toString().isEmpty())
                return std::nullopt;
            return readMoneyInput(receipt->sheetPrice());
        });
}
