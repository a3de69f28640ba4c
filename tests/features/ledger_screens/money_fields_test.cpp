// The ledger's money fields on screen, offscreen, through the one table of typed amounts:
// quick entry's amount, the quick payment dialog, the credit form's paid-now part and the
// product line's unit price. The same text gives the same amount in each, or each refuses it
// next to the field.

#include "features/customers/quick_payment_rules.h"
#include "features/ledger/add_credit_form.h"
#include "features/ledger/quick_customer_picker_rules.h"
#include "features/ledger/quick_transaction_state.h"
#include "features/ledger_screens/screen_fixture.h"
#include "support/money_field_cases.h"
#include "ui/snack_bars.h"

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;
using kp::test::ScreenFixture;

// Loads real screens offscreen, types into their amount fields and compares the amount each one
// reads with what a shared table of texts expects. The table helper takes two lambdas: one finds
// the field, the other reports the amount, with nullopt standing for a refusal. Customers and
// products go into the fixture before the screen loads, and each test waits for a name or a field
// to appear before touching anything. The fixture is declared ahead of the harness, so it is
// destroyed after the screen that uses it.
TEST(LedgerMoneyFields, QuickEntryReadsTheTable)
{
    ScreenFixture f;
    f.addCustomer("c1", "Ayşe Kaya", 0);
    QmlHarness h(QSize(900, 1200));
    ASSERT_TRUE(h.load("QuickTransactionScreen { anchors.fill: parent; customerId: \"c1\" }"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Ayşe Kaya") != nullptr; }));
    auto *quick = h.root()->findChild<QuickTransactionState *>();
    ASSERT_NE(quick, nullptr);
    // Looked up once and dereferenced whenever the amount is read, so the button has to live as
    // long as the table runs; the field is found anew each time.
    QQuickItem *save = h.findByObjectName("saveDebt");
    test::expectMoneyFieldFollowsTheTable(
        h, [&] { return h.findByObjectName("amountField"); },
        [&]() -> std::optional<double> {
            // A disabled save button is what counts as a refusal here, because amount() alone does
            // not say whether the entry could be written.
            if (!save->isEnabled())
                return std::nullopt;
            return quick->amount();
        });
}

TEST(LedgerMoneyFields, QuickEntrySavesTheTypedAmountAndRefusesANoteTypedIntoIt)
{
    ScreenFixture f;
    f.addCustomer("c1", "Ayşe Kaya", 0);
    QmlHarness h(QSize(900, 1200));
    ASSERT_TRUE(h.load("QuickTransactionScreen { anchors.fill: parent; customerId: \"c1\" }"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Ayşe Kaya") != nullptr; }));
    QQuickItem *amount = h.findByObjectName("amountField");
    // The note typed while the focus was still in the amount: its letters are dropped and its
    // commas would have made ₺1.234,56 into ₺123.456,00.
    test::typeMoneyText(h, amount, QString::fromUtf8("1234,56ekmek, süt, peynir"));
    // The note's two commas land behind the decimal comma, which makes three in all and no
    // readable amount.
    EXPECT_EQ(amount->property("text").toString(), "1234,56,,");
    // The expected message is built from another broken text, 5,,5, so this relies on both texts
    // getting the same wording.
    ASSERT_TRUE(h.waitFor([&] { return h.findText(moneyInputError("5,,5")) != nullptr; }));
    EXPECT_FALSE(h.findByObjectName("saveDebt")->isEnabled());
    test::typeMoneyText(h, amount, "12.50");
    ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("saveDebt")->isEnabled(); }));
    h.click(h.findByObjectName("saveDebt"));
    // The balance starts at 0, so it must become 12.5, a value a double holds exactly, which makes
    // the plain comparison sound.
    ASSERT_TRUE(h.waitFor([&] { return f.balanceOf("c1") == 12.5; })) << f.balanceOf("c1");
}

TEST(LedgerMoneyFields, TheQuickPaymentDialogReadsTheTable)
{
    QmlHarness h(QSize(900, 900));
    // Qt.callLater puts the opening off until control is back in the event loop, so the field has
    // to be awaited before it is used.
    ASSERT_TRUE(h.load("Item { anchors.fill: parent\n"
                       "  QuickPaymentDialog { id: d; balance: 2000000; "
                       "Component.onCompleted: Qt.callLater(open) } }"));
    ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("paymentAmount") != nullptr; }));
    QQuickItem *field = h.findByObjectName("paymentAmount");
    // The typed text sits in an inner item reached through the input property, while errorText
    // belongs to the outer field.
    auto input = [&] { return field->property("input").value<QQuickItem *>(); };
    QuickPaymentForm rules;
    // The rules object stands beside the dialog and needs the same balance, so that both judge a
    // text against the same debt.
    rules.setBalance(2000000);
    test::expectMoneyFieldFollowsTheTable(h, input, [&]() -> std::optional<double> {
        // What the dialog answers: the rule's amount, once the field shows no refusal.
        if (!field->property("errorText").toString().isEmpty())
            return std::nullopt;
        const QVariant value = rules.amountOf(input()->property("text").toString());
        return value.isNull() ? std::nullopt : std::optional<double>(value.toDouble());
    });
}

TEST(LedgerMoneyFields, TheCreditFormsPaidNowAndUnitPriceReadTheTable)
{
    ScreenFixture f;
    f.addCustomer("c1", "Ayşe Kaya", 0);
    f.addProduct("p1", "Çay", 100, 3);
    QmlHarness h(QSize(900, 1600));
    ASSERT_TRUE(h.load("AddCreditScreen { anchors.fill: parent; customerId: \"c1\" }"));
    ASSERT_TRUE(h.waitFor(
        [&] { return h.findText("Çay") != nullptr && h.findText("Ayşe Kaya") != nullptr; }));
    h.click(h.findText("Çay"));
    // The unit price field appears only once a product is on the form, hence the click first and
    // the wait after it.
    ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("unitPriceInput") != nullptr; }));
    auto *credit = h.root()->findChild<AddCreditForm *>();
    ASSERT_NE(credit, nullptr);

    test::expectMoneyFieldFollowsTheTable(
        h, [&] { return h.findByObjectName("paidNowField"); },
        [&]() -> std::optional<double> {
            if (!credit->paidNowError().isEmpty())
                return std::nullopt;
            return credit->paidNow();
        });
    // Emptied so that the table's last text does not stay in the form: an amount left here would
    // be taken off the 12.5 expected at the end.
    test::typeMoneyText(h, h.findByObjectName("paidNowField"), "");

    test::expectMoneyFieldFollowsTheTable(
        h, [&] { return h.findByObjectName("unitPriceInput"); },
        [&]() -> std::optional<double> {
            if (h.findByObjectName("unitPriceError")->isVisible())
                return std::nullopt;
            return credit->total(); // one piece: the total is the unit price
        });

    // A refused unit price holds the save back; the sale is never written at the old price.
    test::typeMoneyText(h, h.findByObjectName("unitPriceInput"), "5,,5");
    h.click(h.findByObjectName("saveCredit"));
    // Waiting for the message shows that the click has been handled; without it the list of
    // credits could be empty just because nothing had run yet.
    ASSERT_TRUE(h.waitFor([&] {
        return SnackBars::instance().message() == "Çay: birim fiyat okunamadı";
    })) << SnackBars::instance().message().toStdString();
    EXPECT_TRUE(f.writer->credits.isEmpty());
    test::typeMoneyText(h, h.findByObjectName("unitPriceInput"), "12.50");
    h.click(h.findByObjectName("saveCredit"));
    ASSERT_TRUE(h.waitFor([&] { return f.writer->credits.size() == 1; }));
    EXPECT_EQ(f.balanceOf("c1"), 12.5);
}

TEST(LedgerMoneyFields, ACreditBalanceReadsAlacakInQuickEntryAndThePicker)
{
    ScreenFixture f;
    f.addCustomer("c1", "Ayşe Kaya", -20);
    QmlHarness h(QSize(900, 1200));
    ASSERT_TRUE(h.load("QuickTransactionScreen { anchors.fill: parent; customerId: \"c1\" }"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Ayşe Kaya") != nullptr; }));
    EXPECT_NE(h.findText(QString::fromUtf8("Alacak ₺20,00")), nullptr)
        << h.visibleTexts().join('|').toStdString();
    EXPECT_EQ(h.findText(QString::fromUtf8("Mevcut borç: -₺20,00")), nullptr);
    // A negative balance replaces the whole template and loses its minus sign, so -20 gives Alacak
    // ₺20,00. A positive one fills {0}, and -0.001 rounds to 0,00 and keeps the debt wording.
    EXPECT_EQ(balanceLineText("Borç: {0}", -20, "TRY"), QString::fromUtf8("Alacak ₺20,00"));
    EXPECT_EQ(balanceLineText("Borç: {0}", 20, "TRY"), QString::fromUtf8("Borç: ₺20,00"));
    EXPECT_EQ(balanceLineText("Borç: {0}", -0.001, "TRY"), QString::fromUtf8("Borç: ₺0,00"))
        << "a crumb is no credit";
}
