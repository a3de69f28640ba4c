// The credit screens over the real ledger engine: what lands in the sales table and in the
// customer's balance.

#include "features/customers/customer_list_screen_state.h"
#include "features/ledger/add_credit_form.h"
#include "features/ledger/quick_transaction_state.h"
#include "features/ledger/repository_ledger_postings.h"
#include "features/ledger/transaction_repository.h"
#include "features/ledger_screens/screen_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::ScreenFixture;

// Runs the add-credit form, the quick entry screen and the customer list against the repository
// engine and checks the rows and balances they leave in the database. SetUp puts the engine into
// the session in place of the fixture's own writer, so this must happen before a screen starts.
// The helpers open a form with one Çay at 100 and press save twice, so each use also shows that a
// double press writes one sale. The clock stands still unless a test advances it, which the sale
// number tests depend on.
class EngineWritesTest : public ::testing::Test
{
protected:
    ScreenFixture f;
    // Takes the ledger, clock and ids from the fixture, so it has to be declared after it.
    RepositoryLedgerPostings engine { std::make_shared<TransactionRepository>(
        f.ledger.handle(), f.clock, f.ids) };

    void SetUp() override
    {
        f.session.setServices(f.customers.get(), &engine, &engine, f.products.get());
        f.addCustomer("c1", "Ayşe", 0);
        f.addProduct("p1", "Çay", 100, 10);
    }
    /// Opens the add-credit form for Ayşe, as the route does, and ticks Çay.
    void openFormWithTea(AddCreditForm &form)
    {
        form.setCustomerId("c1");
        form.start();
        // Waits for the customer as well as the view, since a save without a customer would be
        // refused.
        ASSERT_TRUE(f.ledger.settleUntil(
            [&] { return form.view() == AddCreditForm::Form && !form.customer().isEmpty(); }));
        form.setSelected("p1", true);
    }
    /// Presses save twice, waits for the post-save sheet and answers it.
    void saveTwiceAndAnswer(AddCreditForm &form, const QVariant &action)
    {
        // Both presses come before any waiting, so the second one meets a save that is still
        // running.
        form.save();
        form.save();
        ASSERT_TRUE(f.ledger.settleUntil([&] { return form.prompts()->kind() == "postSave"; }));
        form.prompts()->answer(action);
    }
    int creditSales()
    {
        return f.ledger.count(
            QStringLiteral("SELECT COUNT(*) FROM sales WHERE sale_type = 'credit'"));
    }
    // Sorting by type puts credit before payment, so tests can rely on row 0 being the credit and
    // row 1 the payment.
    QVector<db::Row> sales()
    {
        return f.ledger.sync([](db::SqliteConnection &c) {
            return c.query("SELECT sale_type, total_amount, notes, payment_method FROM sales "
                           "ORDER BY sale_type");
        });
    }
};

TEST_F(EngineWritesTest, PaidNowInFullLeavesACreditAPaymentAndANetBalanceOfZero)
{
    AddCreditForm form;
    form.setCustomerId("c1");
    form.start();
    ASSERT_TRUE(f.ledger.settleUntil(
        [&] { return form.view() == AddCreditForm::Form && !form.customer().isEmpty(); }));
    form.setSelected("p1", true);
    form.setPaidNowText("100");
    form.save();
    form.save();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return form.prompts()->kind() == "postSave"; }));
    const auto rows = sales();
    ASSERT_EQ(rows.size(), 2) << "one credit sale and one payment, however often pressed";
    EXPECT_EQ(rows[0].value("sale_type"), "credit");
    EXPECT_EQ(rows[0].value("total_amount").toDouble(), 100.0);
    EXPECT_EQ(rows[1].value("sale_type"), "payment");
    EXPECT_EQ(rows[1].value("total_amount").toDouble(), 100.0);
    EXPECT_EQ(rows[1].value("notes"), "Veresiye anında peşin ödeme");
    // 100 on credit minus 100 paid leaves the starting balance of 0.
    EXPECT_EQ(f.balanceOf("c1"), 0.0);
}

TEST_F(EngineWritesTest, AGuestWritesACreditOf150AndTakes50FromTheList)
{
    // No signed-in user, but guest mode on: writing and listing must work without an account.
    f.session.setSignedInUserId(QString());
    f.session.setGuestMode(true);
    QuickTransactionState quick;
    quick.setCustomerId("c1");
    quick.start();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return quick.hasCustomer(); }));
    quick.setAmountText("150");
    quick.saveDebt();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !quick.lastMessage().isEmpty(); }));
    EXPECT_EQ(quick.lastMessage(), "₺150,00 borç yazıldı — Ayşe: toplam borç ₺150,00");

    CustomerListScreenState list;
    list.reload();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return list.rows()->count() == 1; }));
    list.takePayment(0);
    // Two prompts follow each other, first the amount and then the payment method, so the answers
    // have to come in this order.
    list.prompts()->answer(50.0);
    list.prompts()->answer("cash");
    // Waits for the text in the list row, which shows that the list refreshed itself after the
    // payment: 150 less 50 is 100.
    ASSERT_TRUE(f.ledger.settleUntil([&] {
        return list.rows()->data(list.rows()->index(0), CustomerListModel::AmountTextRole)
            == "₺100,00";
    }));
    EXPECT_EQ(f.balanceOf("c1"), 100.0);
}

TEST_F(EngineWritesTest, SalesSavedOneAfterAnotherAtTheSameInstantAreAllWritten)
{
    // The clock stands still: every sale below is written in the same millisecond.
    QString firstId;
    {
        AddCreditForm form;
        openFormWithTea(form);
        QSignalSpy navigated(&form, &ScreenStateBase::navigate);
        saveTwiceAndAnswer(form, "devam");
        // There is a single sale at this point, so the query needs no condition. The id is kept to
        // check this row again at the end.
        firstId = f.ledger.scalar("SELECT id FROM sales").toString();
        ASSERT_EQ(navigated.count(), 1);
        EXPECT_EQ(navigated.first().at(0), "/transactions/add");
    }
    {
        // "Aynı Müşteriye Devam" opens a new form for the same customer.
        AddCreditForm again;
        openFormWithTea(again);
        saveTwiceAndAnswer(again, QVariant());
        EXPECT_EQ(creditSales(), 2) << "the continued sale is a new sale";
        // A host that keeps the form open after the sheet: the next save is a new sale too.
        saveTwiceAndAnswer(again, "kapat");
        EXPECT_EQ(creditSales(), 3);
    }
    QuickTransactionState quick;
    quick.setCustomerId("c1");
    quick.start();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return quick.hasCustomer(); }));
    for (const char *amount : { "25", "35" }) {
        quick.setAmountText(amount);
        quick.saveDebt();
        quick.saveDebt();
        // The amount is cleared once the debt is written, which makes the empty field the sign
        // that the save is done.
        ASSERT_TRUE(f.ledger.settleUntil([&] { return quick.amountText().isEmpty(); }));
    }
    // Three sales from the forms and two from the quick screen, each pressed twice.
    EXPECT_EQ(creditSales(), 5);
    // Five different numbers although the sale date is the same in all rows, so the number cannot
    // come from the time alone.
    EXPECT_EQ(f.ledger.count("SELECT COUNT(DISTINCT sale_number) FROM sales"), 5);
    EXPECT_EQ(f.ledger.count("SELECT COUNT(DISTINCT sale_date) FROM sales"), 1);
    // Three times 100 plus 25 and 35.
    EXPECT_EQ(f.balanceOf("c1"), 360.0);
    // The first sale still has its own amount, so no later save has overwritten it.
    EXPECT_EQ(
        f.ledger.scalar("SELECT total_amount FROM sales WHERE id = ?", { firstId }).toDouble(),
        100.0);
}

TEST_F(EngineWritesTest, ASaleNumberTakenInTheSameMillisecondIsAnErrorAndTheRetryWritesOnce)
{
    // Ids that share their first four characters give the same number in one millisecond: the
    // schema refuses the second sale, and the owner must see that it was not written.
    SequentialIds sameStart;
    RepositoryLedgerPostings clashing { std::make_shared<TransactionRepository>(
        f.ledger.handle(), f.clock, sameStart) };
    // The engine and the session must both use the new id source, because the screens and the
    // engine would otherwise draw ids from different ones.
    f.session.setServices(f.customers.get(), &clashing, &clashing, f.products.get());
    f.session.setIds(&sameStart);
    {
        AddCreditForm form;
        openFormWithTea(form);
        saveTwiceAndAnswer(form, QVariant());
    }
    AddCreditForm form;
    openFormWithTea(form);
    form.save();
    // The sheet will not open after a failure, so the end of saving is what to wait for.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !form.saving(); }));
    EXPECT_EQ(SnackBars::instance().message(), "Veresiye satışı oluşturulamadı");
    EXPECT_EQ(form.prompts()->kind(), "");
    EXPECT_EQ(creditSales(), 1);
    EXPECT_EQ(f.balanceOf("c1"), 100.0);

    // One millisecond later the same id start gives a different number, so the retry with the
    // unchanged form goes through.
    f.clock.advance(1);
    saveTwiceAndAnswer(form, QVariant());
    EXPECT_EQ(creditSales(), 2);
    EXPECT_EQ(f.balanceOf("c1"), 200.0);

    // The quick screen in the same millisecond: the same clash, the amount stays for the retry.
    SnackBars::instance().dismiss();
    QuickTransactionState quick;
    quick.setCustomerId("c1");
    quick.start();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return quick.hasCustomer(); }));
    quick.setAmountText("25");
    quick.saveDebt();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return SnackBars::instance().isVisible(); }));
    EXPECT_EQ(SnackBars::instance().message(), "Veresiye satışı oluşturulamadı");
    // The amount is kept after the failure, so the retry below needs no typing.
    EXPECT_EQ(quick.amountText(), "25");
    EXPECT_EQ(creditSales(), 2);
    f.clock.advance(1);
    quick.saveDebt();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return quick.amountText().isEmpty(); }));
    EXPECT_EQ(creditSales(), 3);
    // The 200 from the two form sales plus 25; the refused attempt added nothing.
    EXPECT_EQ(f.balanceOf("c1"), 225.0);
}
