// The credit screens over the real ledger engine: what lands in the sales table and in the
// customer's balance.

#include "features/customers/customer_list_screen_state.h"
#include "features/ledger/add_credit_form.h"
#include "features/ledger/quick_transaction_state.h"
#include "features/ledger/repository_ledger_postings.h"
#include "features/ledger/transaction_repository.h"
#include "features/ledger_screens/screen_fixture.h"

#include <gtest/gtest.h>

using namespace kp;
using kp::test::ScreenFixture;

class EngineWritesTest : public ::testing::Test
{
protected:
    ScreenFixture f;
    RepositoryLedgerPostings engine { std::make_shared<TransactionRepository>(
        f.ledger.handle(), f.clock, f.ids) };

    void SetUp() override
    {
        f.session.setServices(f.customers.get(), &engine, &engine, f.products.get());
        f.addCustomer("c1", "Ayşe", 0);
        f.addProduct("p1", "Çay", 100, 10);
    }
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
    EXPECT_EQ(f.balanceOf("c1"), 0.0);
}

TEST_F(EngineWritesTest, AGuestWritesACreditOf150AndTakes50FromTheList)
{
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
    list.prompts()->answer(50.0);
    list.prompts()->answer("cash");
    ASSERT_TRUE(f.ledger.settleUntil([&] {
        return list.rows()->data(list.rows()->index(0), CustomerListModel::AmountTextRole)
            == "₺100,00";
    }));
    EXPECT_EQ(f.balanceOf("c1"), 100.0);
}
