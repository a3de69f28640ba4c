// Money as a shop sees it, through the real ledger engine and the screens that show it: amounts
// that drift in binary, advances, the trillion limit and the quick payment buttons.

#include "core/money.h"
#include "core/money_input_rules.h"
#include "features/customers/customer_list_screen_state.h"
#include "features/customers/quick_payment_rules.h"
#include "features/ledger/add_credit_form.h"
#include "features/ledger/quick_transaction_state.h"
#include "features/ledger/repository_ledger_postings.h"
#include "features/ledger/transaction_repository.h"
#include "features/ledger_screens/screen_fixture.h"

#include "support/await_task.h"

#include <gtest/gtest.h>

using namespace kp;
using kp::test::ScreenFixture;

namespace {

/// One write of a case: a credit sale of one free line (amount > 0) or a payment (amount < 0).
using Writes = std::vector<double>;

// Sends amounts through a RepositoryLedgerPostings on the fixture's ledger, then checks that the
// customer list, the quick payment form, quick entry and the credit form's paid-now rule agree
// with the result. A positive balance is debt and a negative one an advance. SetUp puts the engine
// into the session before a test creates its screen state, so saves from quick entry reach the
// same ledger as direct writes. Direct writes are awaited, while screen states load on their own
// and must be settled before being read. Each row of the table ties a series of writes to a
// balance and the texts expected for it.
struct MoneyCase
{
    const char *name;
    Writes writes;
    double balance;
    const char *statusMark;
    const char *amountText;
    const char *amountCaption;
    /// The quick payment dialog's buttons; none without debt (an advance is taken instead).
    std::vector<const char *> buttons;
};

class MoneyCasesTest : public ::testing::Test
{
protected:
    ScreenFixture f;
    // Must stay below the fixture member: members are built in declaration order and destroyed in
    // reverse, and the engine takes its database handle, clock and ids from the fixture.
    RepositoryLedgerPostings engine { std::make_shared<TransactionRepository>(
        f.ledger.handle(), f.clock, f.ids) };

    void SetUp() override
    {
        // The one engine fills two of the session's service slots; customers and products stay the
        // fixture's own.
        f.session.setServices(f.customers.get(), &engine, &engine, f.products.get());
    }

    // The sign picks the kind of write: 250 becomes a credit sale, -50 a cash payment of 50. Zero
    // would take the payment path.
    Result<QString> write(const QString &customerId, double amount)
    {
        f.clock.advance(1); // record numbers carry the millisecond
        if (amount > 0) {
            CreditSaleInput sale;
            sale.businessId = QStringLiteral("b1");
            sale.customerId = customerId;
            sale.userId = QStringLiteral("u1");
            // A quantity of 1 makes the sale total the amount itself.
            sale.lines = { { std::nullopt, QStringLiteral("Veresiye"), 1, amount, std::nullopt } };
            return kp::test::awaitTask(engine.createCreditSale(sale));
        }
        PaymentInput payment;
        payment.businessId = QStringLiteral("b1");
        payment.customerId = customerId;
        payment.userId = QStringLiteral("u1");
        payment.paymentMethod = QStringLiteral("cash");
        payment.amount = -amount;
        return kp::test::awaitTask(engine.createPayment(payment));
    }

    // Counts sales of all customers, so a zero shows that no credit sale was written at all.
    int saleCount()
    {
        return f.ledger.sync([](db::SqliteConnection &c) {
            return c.scalar(QStringLiteral("SELECT COUNT(*) FROM sales")).toInt();
        });
    }
};

} // namespace

TEST_F(MoneyCasesTest, TheEngineTheListRowsAndTheQuickPaymentAgreeOnEveryBalance)
{
    // The first two rows drift in binary: 0.1 + 0.2 - 0.3 leaves about 5.6e-17 in doubles, yet the
    // balance must be 0. The buttons round to the kuruş: a quarter of 1200.75 is 300.1875, shown
    // as 300,19, and half is 600.375, shown as 600,38. The double nearest 1.005 lies slightly
    // below it, so rounding its exact value would give 1.00 where 1.01 is expected; half of that,
    // 0.505, gives 0,51.
    const MoneyCase cases[] = {
        { "0.1 + 0.2 − 0.3", { 0.1, 0.2, -0.3 }, 0.0, "BAKİYE YOK", "₺0,00", "", {} },
        { "ten sales of 0.1 less 1", { 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, -1 }, 0.0,
            "BAKİYE YOK", "₺0,00", "", {} },
        { "1.200,75 owed", { 1200.75 }, 1200.75, "BORÇLU", "₺1.200,75", "Borç",
            { "1/4 (300,19 ₺)", "Yarısı (600,38 ₺)", "Tamamı (1.200,75 ₺)" } },
        { "200 owed", { 250, -50 }, 200.0, "BORÇLU", "₺200,00", "Borç",
            { "1/4 (50 ₺)", "Yarısı (100 ₺)", "Tamamı (200 ₺)" } },
        { "1000 paid on 250", { 250, -1000 }, -750.0, "ALACAKLI", "₺750,00", "Alacak", {} },
        { "a sale of 1,005 (a typed tie)", { 1.005 }, 1.01, "BORÇLU", "₺1,01", "Borç",
            { "1/4 (0,25 ₺)", "Yarısı (0,51 ₺)", "Tamamı (1,01 ₺)" } },
    };
    int n = 0;
    for (const MoneyCase &c : cases) {
        // Ids run from "c1" in table order; the loop over the list relies on this to find the case
        // again.
        const QString id = QStringLiteral("c%1").arg(++n);
        f.addCustomer(id, QString::fromUtf8(c.name));
        for (double amount : c.writes) {
            const Result<QString> written = write(id, amount);
            ASSERT_TRUE(written.isSuccess())
                << c.name << " " << amount << " " << written.toString().toStdString();
        }
        // Compares exactly, not within a tolerance: a tiny remainder would count as debt and break
        // the "BAKİYE YOK" row.
        EXPECT_EQ(f.balanceOf(id), c.balance) << c.name << ": the balance is exact, no crumb";
    }

    CustomerListScreenState list;
    list.reload();
    // The reload finishes later, so the rows are read only once all customers are there.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return list.rows()->count() == n; }))
        << list.rows()->count() << " " << int(list.rows()->state());
    for (int row = 0; row < n; ++row) {
        const auto shown = [&](CustomerListModel::Role role) {
            return list.rows()->data(list.rows()->index(row), role);
        };
        // List order need not be table order, so the case is found through the id: "c3" loses its
        // letter, and 3 - 1 gives index 2.
        const MoneyCase &c = cases[shown(CustomerListModel::IdRole).toString().mid(1).toInt() - 1];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            shown(CustomerListModel::StatusMarkRole).toString(), QString::fromUtf8(c.statusMark));
        EXPECT_EQ(
            shown(CustomerListModel::AmountTextRole).toString(), QString::fromUtf8(c.amountText));
        EXPECT_EQ(shown(CustomerListModel::AmountCaptionRole).toString(),
            QString::fromUtf8(c.amountCaption));
        EXPECT_EQ(shown(CustomerListModel::BalanceSignRole).toInt(), balanceSign(c.balance));
        // An advance also has a line; only a zero balance leaves it empty.
        EXPECT_EQ(list.debtLine(row).isEmpty(), c.balance == 0);

        QuickPaymentForm dialog;
        // Takes the balance from the list row and not from the table, so an error on the way to
        // the row would show up here too.
        dialog.setBalance(shown(CustomerListModel::BalanceRole).toDouble());
        const QVector<QuickPaymentChoice> &buttons = dialog.choices()->rows();
        // Stops before the loop indexes the expected labels with a different count.
        ASSERT_EQ(buttons.size(), int(c.buttons.size()));
        for (int i = 0; i < buttons.size(); ++i) {
            const QuickPaymentChoice &button = buttons[i];
            EXPECT_EQ(button.label, QString::fromUtf8(c.buttons[i]));
            // The button writes exactly the amount it names, and that amount is accepted.
            EXPECT_EQ(dialog.errorFor(button.fillText), QString());
            EXPECT_EQ(dialog.amountOf(button.fillText).toDouble(), button.amount);
        }
        // Holds for a zero balance as well as for a negative one: with no debt to split there are
        // no buttons, and any payment is an advance.
        EXPECT_EQ(dialog.advance(), c.buttons.empty());
        if (c.buttons.empty()) {
            EXPECT_EQ(dialog.errorFor("100"), QString()) << "an advance is taken";
        } else {
            // One kuruş over the debt is refused, for example 200,01 on 200. With debt open, this
            // dialog is stricter than quick entry, which accepts an advance.
            EXPECT_EQ(dialog.errorFor(moneyFieldText(c.balance + 0.01)), "Borçtan fazla olamaz");
        }
        // Above any debt in the table too, yet the limit message is the one expected, so the limit
        // has to be checked before the debt.
        EXPECT_EQ(dialog.errorFor("1.000.000.000.000"), moneyLimitError());
    }
}

TEST_F(MoneyCasesTest, ATrillionIsRefusedByTheEngineAndEveryMoneyInputWritingNothing)
{
    f.addCustomer("c1", "Ayşe", 250);
    // Starts exactly at the refused trillion and goes on to sizes far beyond a 64-bit count of
    // kuruş. Negative values take the payment path, so both kinds of write are covered.
    for (double amount : { 1e12, 1e15 + 0.01, -1e12, -(1e15 + 0.01), -1e300 }) {
        const Result<QString> r = write("c1", amount);
        ASSERT_TRUE(r.isFailure()) << amount;
    }
    EXPECT_EQ(saleCount(), 0);
    // The sales count says nothing about payments; the unchanged balance covers those.
    EXPECT_EQ(f.balanceOf("c1"), 250.0);

    // The quick entry shows why and keeps both buttons off.
    QuickTransactionState quick;
    quick.setCustomerId("c1");
    quick.start();
    // Waits for the customer, so that a disabled save below can be put down to the amount.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return quick.hasCustomer(); }));
    quick.setAmountText("1.000.000.000.000");
    EXPECT_EQ(quick.amountError(), moneyLimitError());
    EXPECT_FALSE(quick.canSave());
    // Called although canSave is false: the method itself must refuse. Settling gives a wrongly
    // started write time to land before the final sales count.
    quick.saveDebt();
    f.ledger.settle();
    // The largest accepted amount, one kuruş below the one just refused.
    quick.setAmountText("999.999.999.999,99");
    EXPECT_EQ(quick.amountError(), QString());
    EXPECT_TRUE(quick.canSave());

    // The credit form's paid-now part.
    EXPECT_EQ(AddCreditForm::paidNowRule("1000000000000", 50), moneyLimitError());
    EXPECT_EQ(AddCreditForm::paidNowRule("50,00", 50), QString()) << "both sides in kuruş";
    EXPECT_EQ(AddCreditForm::paidNowRule("50,004", 50), moneyInputError("5,,5"))
        << "three digits after a comma are refused, never rounded into a kuruş";
    // One kuruş above the total of 50, where 50,00 was still accepted.
    EXPECT_EQ(AddCreditForm::paidNowRule("50,01", 50), "Toplam tutardan fazla olamaz");
    EXPECT_EQ(saleCount(), 0);
}

TEST_F(MoneyCasesTest, QuickEntryTakesAnAdvanceAndSaysSoBeforeSaving)
{
    f.addCustomer("c1", "Ayşe", 250);
    // The order matters: the quick entry round changes the balance and restores it to 250 at its
    // end, while the collection round leaves before saving anything.
    for (bool collection : { false, true }) {
        SCOPED_TRACE(collection ? "collection mode" : "quick entry");
        QuickTransactionState quick;
        quick.setCollectionMode(collection);
        quick.setCustomerId("c1");
        quick.start();
        ASSERT_TRUE(f.ledger.settleUntil([&] { return quick.hasCustomer(); }));
        EXPECT_TRUE(quick.owes());
        quick.setAmountText("250");
        EXPECT_EQ(quick.overpaymentNotice(), QString()) << "paying the debt exactly";
        // Quick entry may be writing a debt: it says what a payment would do, never that one
        // was overpaid.
        const auto notice = [&](const char *amount) {
            return QString::fromUtf8(collection ? "Fazla ödeme: müşteri %1 alacaklı olacak"
                                                : "Ödeme olarak yazılırsa müşteri %1 alacaklı olur")
                .arg(QString::fromUtf8(amount));
        };
        // The notice names only the excess: 250,01 - 250 is ₺0,01, and 1000 - 250 is ₺750,00.
        quick.setAmountText("250,01");
        EXPECT_EQ(quick.overpaymentNotice(), notice("₺0,01"));
        quick.setAmountText("1000");
        EXPECT_EQ(quick.overpaymentNotice(), notice("₺750,00"));
        EXPECT_TRUE(quick.canSave()) << "an advance is allowed here";
        // What follows needs product lines and a real payment, and is checked for quick entry
        // only.
        if (collection)
            break;
        // Product lines above the debt are a sale being written: nothing is said of a payment.
        quick.addProductLine({ { "id", "p1" }, { "name", "Çay" }, { "salePrice", 400.0 } });
        // Lines take over from the typed amount: the field still holds 1000, but 1 × 400 is what
        // counts.
        EXPECT_EQ(quick.amount(), 400.0);
        EXPECT_EQ(quick.overpaymentNotice(), QString());
        // Takes the only unit away, which removes the line, so the typed 1000 counts again.
        quick.decrement(0);
        ASSERT_EQ(quick.lines()->count(), 0);
        EXPECT_EQ(quick.overpaymentNotice(), notice("₺750,00")) << "the typed amount again";
        // Nothing is written yet: this opens a question about the payment method, and the answer
        // below starts the write.
        quick.savePayment();
        ASSERT_EQ(quick.prompts()->kind(), "paymentMethod");
        quick.prompts()->answer("cash");
        // The message stays empty until the write is done, so it marks the moment the balance can
        // be read.
        ASSERT_TRUE(f.ledger.settleUntil([&] { return !quick.lastMessage().isEmpty(); }));
        EXPECT_EQ(
            quick.lastMessage(), "Nakit · ₺1.000,00 ödeme alındı — Ayşe: müşteri ₺750,00 alacaklı");
        // 250 - 1000 = -750, the same figure the notice announced before the save.
        EXPECT_EQ(f.balanceOf("c1"), -750.0);
        EXPECT_FALSE(quick.owes());
        // A customer who owes nothing is more likely being written a debt: nothing is said.
        quick.setAmountText("100");
        EXPECT_EQ(quick.overpaymentNotice(), QString());
        // Put the debt back for the collection-mode round.
        ASSERT_TRUE(write("c1", 1000).isSuccess());
    }
}
