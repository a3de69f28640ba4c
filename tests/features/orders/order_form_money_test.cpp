// The order form's unit price on screen, offscreen: it reads the one table of typed amounts as
// every money field does, shows a refusal under the line, saves the price it showed (never a
// thousandth or ₺0,00 of a grouped or mistyped price), and prefills a stored price as a money
// field holds it.

#include "core/money_input_rules.h"
#include "core/translation_service.h"
#include "features/ledger_screens/screen_fixture.h"
#include "features/orders/delivery_sheet_state.h"
#include "features/orders/order_form_state.h"
#include "features/orders/order_repository.h"
#include "support/await_task.h"
#include "support/money_field_cases.h"
#include "support/qml_harness.h"
#include "ui/snack_bars.h"

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;

namespace {

// Sets up a wholesale session with one dealer, one priced product and an order repository on the
// fixture's ledger. The repository is also installed as the shared instance, because the form and
// the delivery sheet are created without being handed one.
class OrderFormMoney : public ::testing::Test
{
protected:
    void SetUp() override
    {
        f.session.setWholesale(true);
        f.addCustomer(QStringLiteral("d1"), QStringLiteral("Yıldız Market"), 0);
        // The price of 289.9 has a single decimal digit, so the prefill test can see that the
        // field shows two.
        f.addProduct(QStringLiteral("p1"), QStringLiteral("Çay"), 289.9, 40);
        repo = std::make_shared<OrderRepository>(f.ledger.handle(), f.clock, f.ids);
        repo->setSignedInUser([] { return std::optional<QString>(QStringLiteral("u1")); });
        OrderRepository::setInstance(repo);
    }
    // The shared instance outlives a single test, so it is cleared here; otherwise later code
    // could reach a repository whose ledger is gone.
    void TearDown() override { OrderRepository::setInstance(nullptr); }

    QVariant savedColumn(const char *sql) { return f.ledger.scalar(QString::fromLatin1(sql)); }

    // Declared before the repository, which works on this fixture's ledger, clock and ids, so that
    // it is destroyed after it.
    test::ScreenFixture f;
    std::shared_ptr<OrderRepository> repo;
};

} // namespace

TEST_F(OrderFormMoney, TheUnitPriceReadsTheTableAndSavesTheAmountItShows)
{
    QmlHarness h(QSize(900, 1200));
    ASSERT_TRUE(h.load("OrderFormScreen { anchors.fill: parent; customerId: \"d1\" }"));
    // Loading the screen is not enough: the first row must exist before its fields can be looked
    // up by name.
    ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("productName0") != nullptr; }));
    auto *form = h.root()->findChild<OrderFormState *>();
    ASSERT_NE(form, nullptr);
    test::typeMoneyText(h, h.findByObjectName("productName0"), QStringLiteral("Kola"));
    test::typeMoneyText(h, h.findByObjectName("quantity0"), "1");
    // The shared table of typed amounts is run against this field through two callbacks. One finds
    // the field afresh on each use, the other reports how the form took the text: no value for a
    // refusal, otherwise the number read from the text still in the field.
    test::expectMoneyFieldFollowsTheTable(
        h, [&] { return h.findByObjectName("price0"); },
        [&]() -> std::optional<double> {
            if (h.findByObjectName("priceError0")->isVisible())
                return std::nullopt;
            return readMoneyInput(h.findByObjectName("price0")->property("text").toString());
        });

    struct Saved
    {
        const char *typed;
        double unitPrice;
        double total;
    };
    // "1.250" × 3 was once saved as ₺3,75.
    const Saved saved[] = { { "1.250", 1250, 3750 }, { "1.250,50", 1250.5, 3751.5 } };
    // The dot groups thousands and the comma marks decimals. "1.250" is 1250 and three of them
    // make 3750; "1.250,50" is 1250.5 and three make 3751.5.
    for (const Saved &c : saved) {
        SCOPED_TRACE(c.typed);
        // Lines are removed before the orders they belong to. With both tables empty, the wait
        // below for exactly one line can only be met by this case's save.
        f.ledger.exec(QStringLiteral("DELETE FROM order_items"));
        f.ledger.exec(QStringLiteral("DELETE FROM orders"));
        test::typeMoneyText(h, h.findByObjectName("quantity0"), "3");
        test::typeMoneyText(h, h.findByObjectName("price0"), QString::fromUtf8(c.typed));
        h.click(h.findByObjectName("saveOrder"));
        // Saving finishes some time after the click, so the test waits for the stored line before
        // reading the price and total.
        ASSERT_TRUE(h.waitFor(
            [&] { return savedColumn("SELECT COUNT(*) FROM order_items").toInt() == 1; }, 8000));
        EXPECT_EQ(savedColumn("SELECT unit_price FROM order_items").toDouble(), c.unitPrice);
        EXPECT_EQ(savedColumn("SELECT total_amount FROM orders").toDouble(), c.total);
        // The saved form leaves; a fresh one for the next case.
        ASSERT_TRUE(h.load("OrderFormScreen { anchors.fill: parent; customerId: \"d1\" }"));
        // Loading replaced the whole screen, so the row must be awaited again and the product name
        // typed anew.
        ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("productName0") != nullptr; }));
        test::typeMoneyText(h, h.findByObjectName("productName0"), QStringLiteral("Kola"));
    }

    // A refused price holds the save back with a sentence naming the line.
    f.ledger.exec(QStringLiteral("DELETE FROM order_items"));
    f.ledger.exec(QStringLiteral("DELETE FROM orders"));
    // Clears any message still showing from the saves above, so the wait below cannot be met by an
    // old one.
    SnackBars::instance().dismiss();
    test::typeMoneyText(h, h.findByObjectName("quantity0"), "3");
    test::typeMoneyText(h, h.findByObjectName("price0"), "1234,56,,");
    EXPECT_TRUE(h.findByObjectName("priceError0")->isVisible());
    h.click(h.findByObjectName("saveOrder"));
    // The sentence appears once the save has been turned down, so waiting for it first keeps the
    // count of 0 orders from being read too early.
    ASSERT_TRUE(h.waitFor([&] {
        return SnackBars::instance().message() == QString::fromUtf8("Kola: birim fiyat okunamadı");
    })) << SnackBars::instance().message().toStdString();
    EXPECT_EQ(savedColumn("SELECT COUNT(*) FROM orders").toInt(), 0);
}

TEST_F(OrderFormMoney, AStoredPriceIsPrefilledAsAMoneyFieldHoldsIt)
{
    // Uses the form's state object directly, without a screen, since the prefilled text is decided
    // there.
    OrderFormState form;
    form.setCustomerId(QStringLiteral("d1"));
    form.start();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !form.loading(); }));
    for (const char *language : { "tr", "en" }) {
        TranslationService::instance().setCurrentLanguage(QString::fromLatin1(language));
        // Empties the price left by the previous language. Otherwise the wait for a non-empty
        // price would end at once on the old text.
        form.setRowPrice(0, QString());
        form.pickProduct(0, QVariantMap { { QStringLiteral("id"), QStringLiteral("p1") } });
        ASSERT_TRUE(f.ledger.settleUntil([&] { return !form.rows()->row(0).priceText.isEmpty(); }));
        const QString shown = form.rows()->row(0).priceText;
        EXPECT_EQ(shown, QString::fromLatin1(language) == "tr" ? "289,90" : "289.90") << language;
        // Compared without a tolerance: formatting the price and reading it back must give the
        // very same number in either language.
        EXPECT_EQ(readMoneyInput(shown), 289.9) << "the prefilled text reads back";
        EXPECT_EQ(form.rows()->row(0).priceError, QString());
        EXPECT_EQ(form.countText(), QString::fromLatin1(language) == "tr" ? "1 kalem" : "1 item")
            << "one line is counted in the singular";
    }
    // The language belongs to a shared service, so it is set back to Turkish for the tests that
    // follow.
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
}

TEST_F(OrderFormMoney, ThePartialPaymentOfADeliveryReadsTheTable)
{
    NewOrder order;
    order.businessId = QStringLiteral("b1");
    order.customerId = QStringLiteral("d1");
    order.userId = QStringLiteral("u1");
    // A partial payment may not exceed the total of the delivery, so the single line costs 2000000
    // to leave room for large typed amounts.
    order.items = { { std::nullopt, QStringLiteral("Çay"), 1, 2000000, QStringLiteral("adet") } };
    const auto created = test::awaitTask(repo->createOrder(order));
    ASSERT_TRUE(created.isSuccess());
    const QString id = f.ledger.scalar(QStringLiteral("SELECT id FROM orders")).toString();
    QmlHarness h(QSize(900, 900));
    // Joins the dialog to a delivery state for the stored order. The dialog passes typed text to
    // acceptedPartial, so field and state are tested together without the rest of the sheet.
    ASSERT_TRUE(h.load(QStringLiteral("Item { anchors.fill: parent\n"
                                      "  DeliverySheetState { id: delivery; orderId: '%1';"
                                      " Component.onCompleted: start() }\n"
                                      "  OrderPartialAmountDialog { objectName: 'probe';"
                                      " acceptAmount: t => delivery.acceptedPartial(t) } }")
                           .arg(id)))
        << h.errors().toStdString();
    auto *delivery = h.root()->findChild<DeliverySheetState *>();
    ASSERT_NE(delivery, nullptr);
    // The state loads its order after start(), so the test retries until a plain "1" is accepted,
    // which shows it is ready to judge amounts.
    ASSERT_TRUE(h.waitFor([&] { return delivery->acceptedPartial(QStringLiteral("1")) == 1; }));
    QObject *dialog = h.root()->findChild<QObject *>(QStringLiteral("probe"));
    QMetaObject::invokeMethod(dialog, "open");
    QQuickItem *field = nullptr;
    // The field can exist before the dialog has opened, so the wait asks for it to be visible as
    // well as found.
    ASSERT_TRUE(h.waitFor([&] {
        field = h.findByObjectName(QStringLiteral("partialAmountField"));
        return field && field->isVisible();
    }));
    test::expectMoneyFieldFollowsTheTable(
        h, [&] { return field->property("input").value<QQuickItem *>(); },
        [&]() -> std::optional<double> {
            if (!field->property("errorText").toString().isEmpty())
                return std::nullopt;
            const double accepted = delivery->acceptedPartial(field->property("text").toString());
            // A result of zero or less means the amount was not accepted. It becomes "no value",
            // the same form the table helper uses for a refusal.
            return accepted > 0 ? std::optional(accepted) : std::nullopt;
        });
}
