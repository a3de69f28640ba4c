// The register and finance screens: their holders over a real ledger, and the register driven
// through its window as a USB reader would (screenshots when KP_SCREENSHOT_DIR names a folder).

#include "support/await_task.h"
#include "support/counting_ids.h"
#include "support/money_field_cases.h"
#include "support/qml_harness.h"
#include "support/qstring_printing.h"
#include "support/test_ledger.h"

#include "core/clock.h"
#include "core/money.h"
#include "core/state_holders.h"
#include "core/translation_service.h"
#include "features/business/team_service.h"
#include "features/finance/cash_register_state.h"
#include "features/finance/finance_screen_state.h"
#include "shell/routes/router.h"
#include "ui/ledger_screen_session.h"
#include "ui/snack_bars.h"

#include "database/record_statements.h"

#include <QDir>
#include <QQuickWindow>
#include <QTest>

#include <tuple>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::awaitTask;

namespace {

// Tests the cash register and finance screens over a test ledger, partly by calling their state
// objects and partly by loading the QML screen and acting on items found by object name. The
// fixture seeds a shop, publishes a session for the screens to read and installs a factory that
// builds their finance provider on the same ledger, clock and ids. Loads and saves finish later
// than the call that starts them, so tests wait with settleUntil or waitFor for a result before
// they check what follows from it. Screenshots are taken when this function returns a folder.
QString shotDir()
{
    return qEnvironmentVariable("KP_SCREENSHOT_DIR");
}

/// One shop "Bakkal" (b1) with three barcoded products, signed in as its owner u1.
class FinanceScreens : public ::testing::Test
{
protected:
    FinanceScreens()
    {
        ledger.sync([](db::SqliteConnection &c) {
            auto shop = db::BusinessesCompanion::insert("b1", "u1", "Bakkal Yıldız");
            db::AppDatabase::insertBusiness(c, shop);
            const struct
            {
                const char *id, *name, *barcode;
                double price;
            } products[] = { { "p1", "Çay 1 kg", "8690001000017", 180 },
                { "p2", "Toz Şeker 5 kg", "8690002000016", 210 },
                { "p3", "Ekmek", "8690003000015", 10 } };
            for (const auto &p : products) {
                auto row = db::ProductsCompanion::insert(p.id, "u1", "b1", p.name, p.price);
                // A stock of 12 gives the sale tests a known start: one piece sold leaves 11.
                row.stockQuantity = 12.0;
                row.barcode = QString::fromLatin1(p.barcode);
                db::AppDatabase::insertProduct(c, row);
            }
            db::AppDatabase::insertCustomer(
                c, db::CustomersCompanion::insert("c1", "u1", "b1", "Ayşe Kaya"));
        });
        // The language is fixed because the tests compare Turkish texts and type amounts with
        // Turkish marks, a comma before the decimals.
        TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
        session.setBusinessId(QStringLiteral("b1"));
        session.setBusinessName(QStringLiteral("Bakkal Yıldız"));
        session.setBusinessOwnerId(QStringLiteral("u1"));
        session.setSignedInUserId(QStringLiteral("u1"));
        session.setOwnerOrAdmin(true);
        session.setClock(&clock);
        session.setIds(&ids);
        // The session is handed the addresses of the fixture's own ledger, clock and ids, so they
        // have to outlive its use of them.
        session.setDatabase(&ledger.database());
        LedgerScreenSession::setInstance(&session);
        // The factory captures the fixture, so it may run only while the fixture is alive. A
        // provider it makes works on the ledger that the tests read with SQL.
        StateHolders::instance().setFactory(QStringLiteral("FinanceProvider"),
            [this](StateHolders &) { return new FinanceProvider(ledger.handle(), clock, ids); });
        // The snack bar is shared by the whole process, so a message left by an earlier test is
        // cleared before this one reads it.
        SnackBars::instance().dismiss();
    }
    ~FinanceScreens() override
    {
        // A destructor's body runs before its members are destroyed. The shared holders are
        // therefore reset while the ledger, clock and ids still exist, and the shared session
        // pointer is cleared before the session goes.
        StateHolders::instance().reset();
        LedgerScreenSession::setInstance(nullptr);
    }

    // Reads the stored quantity, so a check shows what the sale wrote and not what the screen
    // displays.
    double stockOf(const QString &id)
    {
        return ledger
            .scalar(QStringLiteral("SELECT stock_quantity FROM products WHERE id = ?"), { id })
            .toDouble();
    }
    // The window is settled before the grab so that the picture does not catch a half-finished
    // change. A failed ASSERT here leaves this method only: the test is marked as failed, but its
    // body goes on.
    void save(test::QmlHarness &h, const QString &name)
    {
        if (shotDir().isEmpty())
            return;
        QDir().mkpath(shotDir());
        h.settle();
        const QImage image = h.grab();
        ASSERT_FALSE(image.isNull());
        ASSERT_TRUE(image.save(shotDir() + u'/' + name + QStringLiteral(".png")));
    }
    /// Types the text into the focused item and presses Enter, as a keyboard-wedge reader does.
    static void typeCode(test::QmlHarness &h, const QString &code)
    {
        // Keys go to the window, which passes them to the item with the focus, so a caller has to
        // make sure the scan field has it. Characters are cut down to Latin-1, which is enough for
        // the digits of a barcode.
        QQuickWindow *window = h.root()->window();
        for (const QChar ch : code)
            QTest::keyClick(window, ch.toLatin1());
        QTest::keyClick(window, Qt::Key_Return);
    }

    // Members are destroyed in reverse order, so the session, declared last, goes before the
    // ledger, clock and ids it points to. Keep it last.
    test::TestLedger ledger;
    // 20 March 2025, 10:00 local time.
    FakeClock clock { QDateTime(QDate(2025, 3, 20), QTime(10, 0)) };
    test::CountingIds ids;
    LedgerScreenSession session { nullptr };
};

} // namespace

TEST_F(FinanceScreens, TypedAmountsAreReadWithTheLanguagesMarks)
{
    FinanceScreenState finance;
    finance.setSession(&session);
    finance.open();
    // open() starts a load. The provider is fetched once that load has ended.
    ASSERT_TRUE(ledger.settleUntil([&] { return !finance.loading(); }));
    FinanceProvider *provider = finance.provider();
    ASSERT_NE(provider, nullptr);

    const QDateTime noon(QDate(2025, 3, 20), QTime(12, 0));
    // Each save is followed until the provider has read everything again.
    const auto idle = [&] { return provider->state() == FinanceProvider::State::loaded; };
    finance.saveDailyIncome(QStringLiteral("pos"), noon, QStringLiteral("12,50"), QString());
    // The size alone could be right while other loads are still running, so the state is checked
    // with it.
    ASSERT_TRUE(ledger.settleUntil([&] { return provider->dailyIncomes().size() == 1 && idle(); }));
    EXPECT_DOUBLE_EQ(provider->dailyIncomes().first().amount, 12.5) << "a typed comma is kept";

    // In this text the dot groups thousands and the comma starts the decimals, which gives 1250.5.
    finance.saveExpense(QStringLiteral("kira"), noon, QStringLiteral("1.250,50"), QString());
    ASSERT_TRUE(ledger.settleUntil([&] { return provider->expenseList().size() == 1 && idle(); }));
    EXPECT_DOUBLE_EQ(provider->expenseList().first().amount, 1250.5);

    // A refused amount writes nothing and says why.
    finance.saveDailyIncome(QStringLiteral("cash"), noon, QStringLiteral("abc"), QString());
    EXPECT_EQ(SnackBars::instance().message(), "Geçerli bir tutar girin");
    // The refusal shows its message at once, before the database is waited for. Settling
    // afterwards gives a wrongly started write time to reach the table, so the count of 1, the
    // first income, means something.
    ledger.settle();
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM daily_incomes")), 1);

    // The income and the expense of one day share one day card; money in the shop's currency.
    session.setCurrency(QStringLiteral("EUR"));
    ASSERT_EQ(finance.incomeDays()->rowCount(), 1);
    const QModelIndex day = finance.incomeDays()->index(0);
    // The model's role numbers are looked up by name. A name it does not have would give 0, which
    // is Qt's display role, and the text checks below would then fail.
    const auto role
        = [&](const char *name) { return finance.incomeDays()->roleNames().key(QByteArray(name)); };
    EXPECT_EQ(day.data(role("dayKey")).toString(), "2025-03-20");
    // The total counts incomes only: the expense of 1.250,50 has its own text and is not taken off
    // the 12,50. The space before the euro sign is a no-break one, so a plain space would not
    // match.
    EXPECT_EQ(day.data(role("totalText")).toString(), QStringLiteral("Toplam: 12,50\u00a0€"));
    EXPECT_EQ(day.data(role("expenseText")).toString(), QStringLiteral("Gider: 1.250,50\u00a0€"));
    const QVariantList rows = day.data(role("incomes")).toList();
    // Though the totals are apart, the day's list holds both kinds, with the income ahead of the
    // expense.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value<FinanceIncomeRow>().kind, "pos");
    EXPECT_EQ(rows[1].value<FinanceIncomeRow>().kind, "expense");
    EXPECT_EQ(finance.expenseTotalText(), QStringLiteral("1.250,50\u00a0€"));
}

TEST_F(FinanceScreens, RegisterChangeQuantityDialogAndCreditChoice)
{
    CashRegisterState state;
    state.setSession(&session);
    state.open();
    // Goes to the controller directly and waits for its task, so the product is in the cart when
    // the total is read.
    awaitTask(state.controller()->submitTypedBarcode(QStringLiteral("8690001000017")));
    EXPECT_EQ(state.totalText(), QStringLiteral("₺180,00"));

    // The change for the cash handed over, and a shortfall.
    state.setTenderedText(QStringLiteral("200"));
    EXPECT_EQ(state.changeText(), QStringLiteral("Para üstü: ₺20,00"));
    // The total is 180: 200 leaves 20 to give back, while 150,5 is 29,50 too little. A shortfall
    // is shown as a positive amount under another label, so changeShort() is what carries the
    // sign.
    state.setTenderedText(QStringLiteral("150,5"));
    EXPECT_EQ(state.changeText(), QStringLiteral("Eksik: ₺29,50"));
    EXPECT_TRUE(state.changeShort());

    // The quantity dialog: the prefilled text reads back unchanged; out-of-range is refused.
    EXPECT_EQ(state.quantityFieldText(QStringLiteral("p1")), QStringLiteral("1,0"));
    // applyQuantity returns an empty string when it accepts the text and otherwise the reason to
    // show.
    EXPECT_EQ(state.applyQuantity(QStringLiteral("p1"), QStringLiteral("1,0")), QString());
    EXPECT_EQ(state.applyQuantity(QStringLiteral("p1"), QStringLiteral("1000000")),
        QStringLiteral("0 ile 999999 arasında bir miktar girin"));
    // An empty field is refused like a number out of range, not read as zero.
    EXPECT_EQ(state.applyQuantity(QStringLiteral("p1"), QString()),
        QStringLiteral("0 ile 999999 arasında bir miktar girin"));
    EXPECT_EQ(state.applyQuantity(QStringLiteral("p1"), QStringLiteral("2,5")), QString());
    // 2,5 x 180 = 450, so a quantity may have a fraction.
    EXPECT_EQ(state.totalText(), QStringLiteral("₺450,00"));

    // On credit without a customer the button asks for one and records nothing.
    state.setCreditMode(true);
    EXPECT_EQ(state.checkoutLabel(), "Veresiyeye kaydet");
    EXPECT_EQ(state.customerText(), "Müşteri seç · zorunlu");
    state.checkout();
    EXPECT_EQ(state.prompts()->kind(), "customerPicker");
    // The answer carries the id and the name of the customer. The choice takes effect later, so
    // the test waits for the name to appear.
    state.prompts()->answer(QVariantMap { { "id", "c1" }, { "name", "Ayşe Kaya" } });
    ASSERT_TRUE(ledger.settleUntil([&] { return state.customerText() == "Ayşe Kaya"; }));
    // Choosing the customer does not complete the sale that asked for one: nothing is stored until
    // checkout is called again.
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM sales")), 0);
    state.checkout();
    ASSERT_TRUE(ledger.settleUntil([&] { return state.salesRecorded() == 1; }));
    EXPECT_EQ(state.creditNotice(), "Ayşe Kaya adına veresiye yazıldı.");
    // The day's line counts the credit sale as the home's "Bugün" does.
    EXPECT_TRUE(ledger.settleUntil([&] {
        // The day's line is waited for on its own, as it may be read again after the sale has
        // already been counted in salesRecorded().
        return state.todayText() == u"Bugün: 1 kayıt · nakit ₺0,00 · veresiye ₺450,00";
    })) << state.todayText().toStdString();
    EXPECT_FALSE(state.creditMode()) << "the choices return to their start";
    EXPECT_EQ(state.paymentMethod(), "cash");
    // The credit sale is also booked to the customer, whose balance becomes the sale's total of
    // 450.
    EXPECT_DOUBLE_EQ(
        ledger.scalar(QStringLiteral("SELECT balance FROM customers WHERE id = 'c1'")).toDouble(),
        450);
}

TEST_F(FinanceScreens, RegisterSellsThreeScannedProductsForCash)
{
    test::QmlHarness h(QSize(1280, 720));
    ASSERT_TRUE(h.load("CashRegisterScreen { anchors.fill: parent }")) << h.errors().toStdString();
    QQuickItem *field = h.findByObjectName("cash-barcode");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(h.waitFor([&] { return field->hasActiveFocus(); })) << "the scan field is ready";
    // Waiting for the empty day's line means that the first figures have been read before anything
    // is scanned.
    ASSERT_TRUE(h.waitFor(
        [&] { return h.findText("Bugün: 0 kayıt · nakit ₺0,00 · veresiye ₺0,00") != nullptr; }));
    save(h, "register_1_empty");

    for (const char *code : { "8690001000017", "8690002000016", "8690003000015" }) {
        typeCode(h, QString::fromLatin1(code));
        // The field empties itself once it has taken a code, which is the sign that the next one
        // can be typed.
        ASSERT_TRUE(h.waitFor([&] { return field->property("text").toString().isEmpty(); }));
    }
    // The products are looked up after the key presses, and the message names the product added
    // last, so its text shows that the third scan has reached the cart.
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Ekmek eklendi · 1 adet") != nullptr; }));
    EXPECT_TRUE(field->hasActiveFocus()) << "the focus stays in the scan field";
    QQuickItem *total = h.findByObjectName("cash-total");
    ASSERT_NE(total, nullptr);
    // 180 + 210 + 10 = 400.
    EXPECT_EQ(total->property("text").toString(), QStringLiteral("₺400,00"));

    // Take cash: 500 handed over, 100 back.
    QQuickItem *tendered = h.findByObjectName("cashTendered");
    ASSERT_NE(tendered, nullptr);
    tendered->setProperty("text", QStringLiteral("500"));
    // Setting the text from code is not the same as a user's edit, so the field's edited signal is
    // sent by hand to make the register work out the change.
    QMetaObject::invokeMethod(tendered, "edited", Q_ARG(QString, QStringLiteral("500")));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Para üstü: ₺100,00") != nullptr; }));
    save(h, "register_2_cart");

    QMetaObject::invokeMethod(h.findByObjectName("cash-checkout"), "clicked");
    ASSERT_TRUE(h.waitFor([&] {
        return h.findText("Bugün: 1 kayıt · nakit ₺400,00 · veresiye ₺0,00") != nullptr;
    })) << h.visibleTexts().join(QStringLiteral(" | ")).toStdString();
    // The stock notice is waited for before the stocks are read, so the checks below do not run
    // ahead of the sale's last step.
    ASSERT_TRUE(h.waitFor(
        [&] { return !h.findByObjectName("stockNotice")->property("text").toString().isEmpty(); }));
    EXPECT_NE(h.findText("Nakit satış kaydedildi. Yeni satışa hazır."), nullptr);
    // The cart is emptied by the sale, which brings the total back to zero.
    EXPECT_EQ(total->property("text").toString(), QStringLiteral("₺0,00"));
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("p1")), 11);
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("p2")), 11);
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("p3")), 11);
    // Three scanned products make one sale row with the summed amount, not a row for each product.
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM sales WHERE sale_type = 'cash' AND "
                                          "payment_method = 'cash' AND total_amount = 400")),
        1);
    save(h, "register_3_sold");
}

TEST_F(FinanceScreens, RegisterStacksItsPanelsOnNarrowWindows)
{
    // From the window's smallest size (800x600) up the panels stand side by side; a narrower
    // window stacks them.
    for (const QSize size : { QSize(1280, 720), QSize(800, 600), QSize(640, 900) }) {
        // A new window is made for each size, but the ledger stays. The day's figures therefore
        // grow by a sale of 400 per round, and the later sizes are checked with longer numbers.
        test::QmlHarness h(size);
        ASSERT_TRUE(h.load("CashRegisterScreen { anchors.fill: parent }"));
        QQuickItem *panels = h.findByObjectName("registerPanels");
        ASSERT_NE(panels, nullptr);
        QQuickItem *field = h.findByObjectName("cash-barcode");
        ASSERT_TRUE(h.waitFor([&] { return field->hasActiveFocus(); }));
        for (const char *code : { "8690001000017", "8690002000016", "8690003000015" })
            typeCode(h, QString::fromLatin1(code));
        ASSERT_TRUE(h.waitFor([&] { return h.findText("Ekmek eklendi · 1 adet") != nullptr; }));
        EXPECT_EQ(panels->property("wide").toBool(), size.width() >= 800) << size.width();
        QQuickItem *checkout = h.findByObjectName("checkoutPanel");
        ASSERT_NE(checkout, nullptr);
        if (size.width() < 800) {
            // For the 640x900 window this is 900 x 0.55 = 495, with one pixel allowed for
            // rounding.
            EXPECT_LE(checkout->height(), size.height() * 0.55 + 1) << "three lines: 55% at most";
        }
        // The complete button is in reach at every size, also once a sale's notices have taken
        // their room above the cart.
        QMetaObject::invokeMethod(h.findByObjectName("cash-checkout"), "clicked");
        ASSERT_TRUE(h.waitFor([&] {
            return !h.findByObjectName("stockNotice")->property("text").toString().isEmpty();
        }));
        // The first sale emptied the cart, so it is filled again to measure the panels while the
        // notices take up their room.
        for (const char *code : { "8690001000017", "8690002000016", "8690003000015" })
            typeCode(h, QString::fromLatin1(code));
        ASSERT_TRUE(h.waitFor([&] { return h.findText("Ekmek eklendi · 1 adet") != nullptr; }));
        // In the window's sizes the cart shows all three lines whole, also after the sale's
        // notices (stacked under 800x600 it had room for one).
        QQuickItem *cart = h.findByObjectName("cartList");
        ASSERT_NE(cart, nullptr);
        // The measures below are taken once the refilled cart has its three lines, since a shorter
        // list would fit more easily.
        ASSERT_TRUE(h.waitFor([&] { return cart->property("count").toInt() == 3; }));
        const double threeLines = cart->property("contentHeight").toDouble();
        EXPECT_GT(threeLines, 3 * 40.0) << "three lines of a readable height";
        if (size.width() >= 800) {
            // contentHeight is what the lines need and height is what the list has been given. If
            // the second is at least as large, no line is cut off or has to be scrolled to.
            EXPECT_GE(cart->height(), threeLines) << size.width() << "x" << size.height();
        }
        // The day's figures stand whole beside their split, also once they have grown.
        QQuickItem *today = h.findByObjectName("todayText");
        QQuickItem *split = h.findByObjectName("todaySplit");
        ASSERT_TRUE(today && split);
        // implicitWidth is the room the text asks for, so a smaller width would mean that the
        // figures are shortened or wrapped.
        EXPECT_GE(today->width(), today->implicitWidth()) << size.width();
        // Both edges are mapped to the scene because x() is relative to the parent, and the two
        // items need not share one.
        EXPECT_GE(split->mapToScene({ 0, 0 }).x(), today->mapToScene({ today->width(), 0 }).x())
            << size.width();
        QQuickItem *complete = h.findByObjectName("cash-checkout");
        // The button's own position is relative to its panel. In scene coordinates it can be
        // compared with the window's top and bottom.
        const QRectF shown
            = complete->mapRectToScene(QRectF(0, 0, complete->width(), complete->height()));
        EXPECT_TRUE(complete->isVisible());
        EXPECT_GE(shown.top(), 0) << size.width();
        EXPECT_LE(shown.bottom(), size.height()) << size.width() << " " << shown.bottom();
        save(h, QStringLiteral("register_%1x%2").arg(size.width()).arg(size.height()));
        // Every scanned code is looked up before the window goes, so no lookup of this window
        // answers into the next one.
        QObject *state = h.findByObjectName("cashRegisterScreen")
                             ->findChild<QObject *>(QStringLiteral("cashRegisterState"));
        ASSERT_NE(state, nullptr);
        ASSERT_TRUE(h.waitFor([&] { return state->property("idle").toBool(); }));
    }
}

TEST_F(FinanceScreens, FinanceScreenShowsItsTabs)
{
    // The rows are in the ledger before the screen is loaded, so its first load finds them.
    ledger.sync([](db::SqliteConnection &c) {
        db::AppDatabase::insertDailyIncome(c,
            db::DailyIncomesCompanion::insert("i1", "u1", "b1", 1500,
                QDateTime(QDate(2025, 3, 20), QTime(9, 0)),
                { .incomeType = QStringLiteral("pos") }));
        db::AppDatabase::insertDailyIncome(c,
            db::DailyIncomesCompanion::insert("i2", "u1", "b1", 420,
                QDateTime(QDate(2025, 3, 19), QTime(18, 0)),
                { .incomeType = QStringLiteral("cash") }));
        db::AppDatabase::insertExpense(c,
            db::ExpensesCompanion::insert("e1", "u1", "b1", 3500, "kira",
                QDateTime(QDate(2025, 3, 20), QTime(8, 0)),
                { .description = QStringLiteral("Mart kirası") }));
        db::AppDatabase::insertExpense(c,
            db::ExpensesCompanion::insert(
                "e2", "u1", "b1", 640.75, "elektrik", QDateTime(QDate(2025, 3, 18), QTime(8, 0))));
    });
    test::QmlHarness h(QSize(1280, 720));
    ASSERT_TRUE(h.load("FinanceScreen { anchors.fill: parent }")) << h.errors().toStdString();
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Dönem gideri (2 kayıt)") != nullptr; }));
    // 3.500 + 640,75 = 4.140,75, the sum of the two expenses.
    EXPECT_NE(h.findText("₺4.140,75"), nullptr);
    save(h, "finance_expenses");
    QObject *tabs = h.findByObjectName("financeTabs");
    ASSERT_NE(tabs, nullptr);
    tabs->setProperty("currentIndex", 1);
    // The heading's total is that of one day, the 1.500 of the 20th. The 420 of the 19th belongs
    // to another card.
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Toplam: ₺1.500,00") != nullptr; }));
    h.click(h.findByObjectName("dayHeading"));
    save(h, "finance_incomes");
    tabs->setProperty("currentIndex", 3);
    // The summary adds both days: 1.500 + 420 = 1.920.
    ASSERT_TRUE(h.waitFor([&] { return h.findText("₺1.920,00") != nullptr; }));
    EXPECT_EQ(h.findByObjectName("financeAdd")->isVisible(), false)
        << "no add button on the summary";
    save(h, "finance_summary");
}

TEST_F(FinanceScreens, TheRegistersTenderedCashReadsTheMoneyTable)
{
    test::QmlHarness h(QSize(1280, 900));
    ASSERT_TRUE(h.load("CashRegisterScreen { anchors.fill: parent }")) << h.errors().toStdString();
    QQuickItem *field = h.findByObjectName("cash-barcode");
    ASSERT_TRUE(h.waitFor([&] { return field->hasActiveFocus(); }));
    typeCode(h, QStringLiteral("8690003000015")); // Ekmek, ₺10
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Ekmek eklendi · 1 adet") != nullptr; }));
    auto *state = h.root()->findChild<CashRegisterState *>();
    ASSERT_NE(state, nullptr);
    QQuickItem *tendered = h.findByObjectName("cashTendered");
    // The check needs a way to reach the text input inside the field and a way to ask what the
    // screen made of the typed text, where no value means that it was refused. The two lambdas
    // supply these.
    test::expectMoneyFieldFollowsTheTable(
        h, [&] { return tendered->property("input").value<QQuickItem *>(); },
        [&]() -> std::optional<double> {
            // The change the register works out is the screen's reading of the cash handed over.
            if (!tendered->property("errorText").toString().isEmpty())
                return std::nullopt;
            // This text looks like "Para üstü: ₺2,50" or "Eksik: ₺6,00". The amount is what stands
            // after the colon, and a text without a colon means that no change was worked out.
            const QString change = state->changeText();
            const qsizetype colon = change.indexOf(u':');
            if (colon < 0)
                return std::nullopt;
            const std::optional<double> amount = readMoneyInput(change.mid(colon + 1));
            if (!amount)
                return std::nullopt;
            // Goes back from the change to the cash, for a cart of 10: a change of 2,50 means
            // 12,50 was handed over, and a shortfall of 6 means 4. Rounding to kuruş removes the
            // small error that adding doubles can bring in.
            return roundToKurus(10 + (state->changeShort() ? -*amount : *amount));
        });
}

TEST_F(FinanceScreens, TheExpenseSheetsAmountReadsTheMoneyTableAndSavesTwelveFifty)
{
    // A supplier, so the payment sheet offers its amount too.
    ledger.exec(QStringLiteral("INSERT INTO suppliers (id, user_id, business_id, name) "
                               "VALUES ('s1', 'u1', 'b1', 'Merkez Toptan')"));
    test::QmlHarness h(QSize(1000, 900));
    ASSERT_TRUE(h.load("FinanceScreen { anchors.fill: parent }")) << h.errors().toStdString();
    auto *finance = h.root()->findChild<FinanceScreenState *>();
    ASSERT_NE(finance, nullptr);
    // The screen's first load is finished before the sheets are opened, so the supplier inserted
    // above is known to it.
    ASSERT_TRUE(ledger.settleUntil([&] { return !finance->loading(); }));
    // Each sheet is paired with the object name of its amount field, so the same check runs on the
    // three of them.
    const std::pair<const char *, const char *> sheets[]
        = { { "financeExpenseSheet", "expenseAmount" }, { "financeIncomeSheet", "incomeAmount" },
              { "financePaymentSheet", "paymentAmount" } };
    for (const auto &[sheetName, field] : sheets) {
        QObject *sheet = h.root()->findChild<QObject *>(QString::fromLatin1(sheetName));
        ASSERT_NE(sheet, nullptr) << sheetName;
        QMetaObject::invokeMethod(sheet, "open");
        const QString fieldName = QString::fromLatin1(field);
        // The field is searched for again on every try, because it may not exist until its sheet
        // has opened.
        ASSERT_TRUE(h.waitFor([&] {
            QQuickItem *f = h.findByObjectName(fieldName);
            return f && f->isVisible();
        })) << sheetName;
        QQuickItem *amount = h.findByObjectName(fieldName);
        test::expectMoneyFieldFollowsTheTable(
            h, [&] { return amount->property("input").value<QQuickItem *>(); },
            [&]() -> std::optional<double> {
                // An error text takes priority: the text of a refused field is not read as an
                // amount.
                if (!amount->property("errorText").toString().isEmpty())
                    return std::nullopt;
                return readMoneyInput(amount->property("text").toString());
            });
        QMetaObject::invokeMethod(sheet, "close");
        // The sheet has to be gone before the next one opens, so that two sheets do not compete
        // for the keyboard.
        ASSERT_TRUE(h.waitFor([&] { return !sheet->property("visible").toBool(); }));
    }

    // Typed into the sheet and saved: "12.50" is ₺12,50, never ₺1.250,00.
    QObject *sheet = h.root()->findChild<QObject *>(QStringLiteral("financeExpenseSheet"));
    QMetaObject::invokeMethod(sheet, "open");
    ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("expenseAmount")->isVisible(); }));
    // The text is typed by keys, not set as a property, so it passes through the field's own
    // handling of the dot. With two digits after it the dot is read as a decimal mark.
    test::typeMoneyText(h,
        h.findByObjectName("expenseAmount")->property("input").value<QQuickItem *>(),
        QStringLiteral("12.50"));
    QMetaObject::invokeMethod(sheet, "save");
    ASSERT_TRUE(ledger.settleUntil(
        [&] { return ledger.count(QStringLiteral("SELECT COUNT(*) FROM expenses")) == 1; }));
    EXPECT_DOUBLE_EQ(ledger.scalar(QStringLiteral("SELECT amount FROM expenses")).toDouble(), 12.5);
}

TEST_F(FinanceScreens, TheNewProductSheetReadsTheMoneyTableAndAsksForTheStock)
{
    StateHolders::instance().get<TeamService>().setGuestOwner(QStringLiteral("b1"));
    test::QmlHarness h(QSize(1280, 900));
    ASSERT_TRUE(h.load("CashRegisterScreen { anchors.fill: parent }")) << h.errors().toStdString();
    QQuickItem *field = h.findByObjectName("cash-barcode");
    ASSERT_TRUE(h.waitFor([&] { return field->hasActiveFocus(); }));
    typeCode(h, QStringLiteral("2000000000015")); // a code the product list does not have
    // A code without a product opens the sheet for a new one. The price field is checked for null
    // first, since it is not there until then.
    ASSERT_TRUE(h.waitFor([&] {
        QQuickItem *price = h.findByObjectName("newProductPrice");
        return price && price->isVisible();
    }));
    // Typing starts once the sheet has slid in: on opening it gives its first field the
    // keyboard, which would take the keys still to come (a busy machine ends the slide late).
    ASSERT_TRUE(h.waitFor([&] {
        QObject *sheet = h.root()->findChild<QObject *>(QStringLiteral("registerNewProductSheet"));
        return sheet && sheet->property("opened").toBool();
    }));
    QQuickItem *price = h.findByObjectName("newProductPrice");
    test::expectMoneyFieldFollowsTheTable(
        h, [&] { return price->property("input").value<QQuickItem *>(); },
        [&]() -> std::optional<double> {
            if (!price->property("errorText").toString().isEmpty())
                return std::nullopt;
            return readMoneyInput(price->property("text").toString());
        });

    // Name and stock are simply set, while the price is typed by keys, as the reading of typed
    // money is what this test is about.
    h.findByObjectName("newProductName")->setProperty("text", QStringLiteral("Simit"));
    test::typeMoneyText(h, price->property("input").value<QQuickItem *>(), "12.50");
    h.findByObjectName("newProductStock")->setProperty("text", QStringLiteral("20"));
    h.click(h.findByObjectName("saveNewProduct"));
    // The product's row is waited for by name, so the two reads below find exactly the row that
    // the sheet has saved.
    ASSERT_TRUE(ledger.settleUntil([&] {
        return ledger.count(QStringLiteral("SELECT COUNT(*) FROM products WHERE name = 'Simit'"))
            == 1;
    }));
    EXPECT_DOUBLE_EQ(
        ledger.scalar(QStringLiteral("SELECT sale_price FROM products WHERE name = 'Simit'"))
            .toDouble(),
        12.5);
    EXPECT_DOUBLE_EQ(
        ledger.scalar(QStringLiteral("SELECT stock_quantity FROM products WHERE name = 'Simit'"))
            .toDouble(),
        20);
}

TEST_F(FinanceScreens, ASaleBelowTheCountedStockSaysSo)
{
    // The stock is set to zero in the ledger before the register opens, so the sale starts from
    // the counted end of the stock.
    ledger.sync([](db::SqliteConnection &c) {
        c.execute(QStringLiteral("UPDATE products SET stock_quantity = 0 WHERE id = 'p3'"));
    });
    CashRegisterState state;
    state.setSession(&session);
    state.open();
    awaitTask(state.controller()->submitTypedBarcode(QStringLiteral("8690003000015")));
    // An empty stock does not stop the sale. It goes from 0 to -1, and the notice names the
    // product and the new figure.
    state.checkout();
    ASSERT_TRUE(ledger.settleUntil([&] { return !state.stockNotice().isEmpty(); }));
    EXPECT_EQ(state.stockNotice(), "Ekmek · stok eksiye düştü: -1 adet, sayımı güncelleyin");
}

TEST_F(FinanceScreens, ABusyDayOpensItsRowsFiftyAtATime)
{
    // A shop with a POS terminal books every card payment: a day holds hundreds of rows, which
    // are made a page at a time, never all at the day's first click.
    ledger.sync([](db::SqliteConnection &c) {
        // The rows run from 09:00 to 10:59, so they all fall on one day. They are inserted
        // directly because saving through the provider keeps a single row per day and type. 120
        // rows make two full pages of 50 and a last one of 20.
        for (int i = 0; i < 120; ++i)
            db::AppDatabase::insertDailyIncome(c,
                db::DailyIncomesCompanion::insert(QStringLiteral("i%1").arg(i), "u1", "b1", 10 + i,
                    QDateTime(QDate(2025, 3, 20), QTime(9, 0)).addSecs(60 * i),
                    { .incomeType = QStringLiteral("pos") }));
    });
    test::QmlHarness h(QSize(1280, 720));
    ASSERT_TRUE(h.load("FinanceScreen { anchors.fill: parent }")) << h.errors().toStdString();
    QObject *tabs = h.findByObjectName("financeTabs");
    ASSERT_NE(tabs, nullptr);
    tabs->setProperty("currentIndex", 1);
    // The tab has slid into the window before its day is clicked.
    ASSERT_TRUE(h.waitFor([&] {
        QQuickItem *heading = h.findByObjectName("dayHeading");
        if (!heading)
            return false;
        const double x = heading->mapToScene(QPointF(0, 0)).x();
        return x >= 0 && x < 100 && !tabs->property("moving").toBool();
    }));
    // Returns -1 while there is no list and 0 for an empty one, so that the check for a closed day
    // does not pass on a missing list.
    const auto rows = [&] {
        QQuickItem *made = h.findByObjectName("dayRows");
        return made ? made->property("count").toInt() : -1;
    };
    EXPECT_EQ(rows(), 0) << "a closed day makes no rows";
    // The heading's press (a mouse click on it does not reach it in this offscreen window).
    const auto toggleDay
        = [&] { QMetaObject::invokeMethod(h.findByObjectName("dayHeading"), "clicked"); };
    toggleDay();
    ASSERT_TRUE(h.waitFor([&] { return rows() == 50; })) << rows();
    QQuickItem *more = h.findByObjectName("dayMoreRows");
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(more->isVisible());
    // The button offers the next page, not the whole rest: 70 rows are left here, yet it says 50.
    EXPECT_NE(h.findText("50 kayıt daha göster"), nullptr);
    QMetaObject::invokeMethod(more, "clicked"); // below the window: pressed as Enter would
    ASSERT_TRUE(h.waitFor([&] { return rows() == 100; })) << rows();
    // On the last page the text follows what remains: 120 - 100 = 20.
    EXPECT_NE(h.findText("20 kayıt daha göster"), nullptr);
    QMetaObject::invokeMethod(more, "clicked"); // below the window: pressed as Enter would
    ASSERT_TRUE(h.waitFor([&] { return rows() == 120; })) << rows();
    EXPECT_FALSE(more->isVisible()) << "every row of the day is listed";
    // Closed and opened again, the day starts from its first page.
    toggleDay();
    // Closing the day drops its rows again. Waiting for 0 first makes sure that the 50 seen next
    // come from a fresh opening and not from the list of 120.
    ASSERT_TRUE(h.waitFor([&] { return rows() == 0; }));
    toggleDay();
    ASSERT_TRUE(h.waitFor([&] { return rows() == 50; })) << rows();
}

TEST_F(FinanceScreens, TheScanFieldTakesTheFocusBackWhenTheLeaveQuestionIsPutAway)
{
    test::QmlHarness h(QSize(1280, 720));
    ASSERT_TRUE(h.load("CashRegisterScreen { anchors.fill: parent }")) << h.errors().toStdString();
    QQuickItem *field = h.findByObjectName("cash-barcode");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(h.waitFor([&] { return field->hasActiveFocus(); }));
    typeCode(h, QStringLiteral("8690001000017"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Çay 1 kg eklendi · 1 adet") != nullptr; }));

    // Back over a cart asks first; the question is put away with Escape (no answer), and the
    // next scan must land in the cart, not in a field nobody sees.
    auto *guard = h.root()->findChild<LeaveGuard *>();
    ASSERT_NE(guard, nullptr);
    // The guard has to be active while the cart has a line. Otherwise the request below would
    // raise no question.
    ASSERT_TRUE(guard->active());
    // Sends the guard's signal directly, in place of a real Back.
    QMetaObject::invokeMethod(guard, "leaveRequested");
    const auto asking = [&] {
        QQuickItem *cancel = h.findByObjectName("confirmCancel");
        return cancel && cancel->isVisible();
    };
    ASSERT_TRUE(h.waitFor(asking)) << h.visibleTexts().join(QStringLiteral(" | ")).toStdString();
    // The field must first lose the focus to the question. Without this step the later wait could
    // pass on a focus that had never moved.
    ASSERT_TRUE(h.waitFor([&] { return !field->hasActiveFocus(); }));
    QTest::keyClick(h.root()->window(), Qt::Key_Escape);
    ASSERT_TRUE(h.waitFor([&] { return !asking(); }));
    ASSERT_TRUE(h.waitFor([&] { return field->hasActiveFocus(); }))
        << "the scan field is ready again";
    typeCode(h, QStringLiteral("8690003000015"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Ekmek eklendi · 1 adet") != nullptr; }));
    // 180 + 10 = 190: the first product is still in the cart and the second scan has reached it.
    EXPECT_EQ(
        h.findByObjectName("cash-total")->property("text").toString(), QStringLiteral("₺190,00"));
}

TEST_F(FinanceScreens, RegisterMakesItsDialogsOnFirstUseAndTheQuantityDialogReadsTheLineEachTime)
{
    test::QmlHarness h(QSize(1280, 720));
    ASSERT_TRUE(h.load("CashRegisterScreen { anchors.fill: parent }")) << h.errors().toStdString();
    QQuickItem *field = h.findByObjectName("cash-barcode");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(h.waitFor([&] { return field->hasActiveFocus(); }));
    for (const char *name : { "quantityDialog", "registerHelp", "registerNewProductSheet" })
        EXPECT_EQ(h.root()->findChild<QObject *>(QString::fromLatin1(name)), nullptr)
            << name << " is made when it first opens, not with the screen";
    typeCode(h, QStringLiteral("8690001000017"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Çay 1 kg eklendi · 1 adet") != nullptr; }));

    // Each opening shows the line's quantity as it is then, in the same dialog.
    QObject *made = nullptr;
    // Each entry holds the text the dialog should open with, the text typed into it and the total
    // that follows: 3 x 180 = 540, then 0,5 x 180 = 90. The second entry expects "3,0", so it
    // fails if the dialog still shows what it held at its first opening.
    for (const auto &[shown, typed, total] :
        { std::tuple { "1,0", "3", "₺540,00" }, std::tuple { "3,0", "0,5", "₺90,00" } }) {
        h.click(h.findByObjectName("quantityButton"));
        QObject *dialog = nullptr;
        ASSERT_TRUE(h.waitFor([&] {
            // The first click has to create the dialog, so it is looked up on every try and may be
            // null at first.
            dialog = h.root()->findChild<QObject *>(QStringLiteral("quantityDialog"));
            return dialog && dialog->property("opened").toBool();
        })) << shown;
        // On the first round nothing has been kept yet. On the second the pointer must be the
        // same, which shows that the dialog was reused.
        EXPECT_TRUE(made == nullptr || made == dialog) << "made once, then kept";
        made = dialog;
        QQuickItem *quantity = h.findByObjectName("quantityField");
        ASSERT_NE(quantity, nullptr);
        EXPECT_EQ(quantity->property("text").toString(), QString::fromUtf8(shown));
        quantity->setProperty("text", QString::fromUtf8(typed));
        h.click(h.findByObjectName("applyQuantity"));
        ASSERT_TRUE(h.waitFor([&] { return !dialog->property("visible").toBool(); })) << typed;
        EXPECT_EQ(h.findByObjectName("cash-total")->property("text").toString(),
            QString::fromUtf8(total));
    }
    // A quantity the register refuses keeps the dialog open with its reason.
    h.click(h.findByObjectName("quantityButton"));
    // The pointer kept from the loop is still good here, because closing hides the dialog and does
    // not destroy it.
    ASSERT_TRUE(h.waitFor([&] { return made->property("opened").toBool(); }));
    h.findByObjectName("quantityField")->setProperty("text", QStringLiteral("-2"));
    h.click(h.findByObjectName("applyQuantity"));
    ASSERT_TRUE(
        h.waitFor([&] { return h.findText("0 ile 999999 arasında bir miktar girin") != nullptr; }));
    // The message alone is not enough: the dialog must also stay open so that the quantity can be
    // corrected.
    EXPECT_TRUE(made->property("opened").toBool());
    // Escape puts the dialog away without an accepted quantity, which clears the way for the help
    // button.
    QTest::keyClick(h.root()->window(), Qt::Key_Escape);
    ASSERT_TRUE(h.waitFor([&] { return !made->property("visible").toBool(); }));

    h.click(h.findByObjectName("helpButton"));
    // The help did not exist when the screen was loaded, so finding it open shows that its button
    // made it.
    ASSERT_TRUE(h.waitFor([&] {
        QObject *help = h.root()->findChild<QObject *>(QStringLiteral("registerHelp"));
        return help && help->property("opened").toBool();
    }));
}
