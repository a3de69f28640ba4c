// The finance state: its reads over a range, its writes, its deletes and the summary.

#include "features/ledger/ledger_fixture.h"

#include "core/money.h"
#include "features/auth/guest_mode_service.h"
#include "features/finance/finance_provider.h"

#include "database/bulk_inserter.h"

#include <gmock/gmock.h>

#include <limits>

using namespace kp;
using namespace kp::db;
using kp::test::awaitTask;

namespace {

// Exercises the finance state against a test SQLite ledger, from range loads and saves through
// deletes to the summary. The constructor seeds two businesses, binds the provider to b1 and March
// 2025 and waits for a first load, so test bodies start from a loaded state. The small helpers
// save through the provider and return its success flag. Rows put in with run or exec go past the
// provider, so a test that wants them in its lists has to reload first. Results are checked twice:
// in the provider's lists and messages, and in the stored rows.
class FinanceProviderTest : public test::LedgerFixture
{
protected:
    FinanceProviderTest()
    {
        addBusiness(QStringLiteral("b1"));
        addBusiness(QStringLiteral("b2"));
        // s1 goes in before s2 although its name sorts later, so a list that reads Ahmet, Zeki
        // cannot owe its order to insertion. sx belongs to b2 and must stay out of the lists of
        // b1.
        run([](SqliteConnection &c) {
            AppDatabase::insertSupplier(
                c, SuppliersCompanion::insert("s1", "u1", "b1", "Zeki Toptan"));
            AppDatabase::insertSupplier(
                c, SuppliersCompanion::insert("s2", "u1", "b1", "Ahmet Gıda"));
            AppDatabase::insertSupplier(c, SuppliersCompanion::insert("sx", "u1", "b2", "Başka"));
        });
        provider.setBusiness(QStringLiteral("b1"), QStringLiteral("u1"));
        // The range covers the whole month, so the helpers' default day, the 20th, lies well
        // inside it.
        provider.setDateRange(QDate(2025, 3, 1), QDate(2025, 3, 31));
        awaitTask(provider.reload());
    }

    /// 20 March 2025 at the given local time.
    static QDateTime at(int h, int m = 0, int day = 20) { return local(2025, 3, day, h, m); }

    // The argument order differs from addDailyIncome, which takes the description first. A false
    // result leaves its reason in provider.errorMessage().
    bool income(const QString &type, double amount, const QDateTime &when,
        std::optional<QString> description = std::nullopt)
    {
        return awaitTask(provider.addDailyIncome(description, when, type, amount));
    }
    // The optional id stands for the form being saved. Repeating it must not add a row, while
    // leaving it out makes a new row on every save.
    bool expense(double amount, const QDateTime &when, std::optional<QString> id = std::nullopt)
    {
        return awaitTask(
            provider.addExpense(std::nullopt, id, QStringLiteral("kira"), when, amount));
    }
    // Payments and debts share one table and differ in the entry type, so a test passes "debt"
    // here to record the other kind for the same supplier.
    bool payment(double amount, const QString &type = QStringLiteral("payment"))
    {
        return awaitTask(provider.addSupplierPayment(
            std::nullopt, QStringLiteral("s1"), amount, type, QStringLiteral("F-12")));
    }

    // The accessor, clock and ids come from the base class, which is constructed before this
    // member and destroyed after it.
    FinanceProvider provider { accessor(), clock, ids };
};

} // namespace

TEST_F(FinanceProviderTest, AnIncomeIsOneRowPerDayAndType)
{
    ASSERT_TRUE(income("pos", 100, at(10), QStringLiteral("sabah")));
    // Kept so that the second save can be shown to update this very row: the id and the 10:00
    // income date survive, while amount and description change.
    const DailyIncome first = rows<DailyIncome>().value(0);
    ASSERT_TRUE(income("pos", 250, at(23, 30), QStringLiteral("akşam")));
    auto all = rows<DailyIncome>();
    ASSERT_EQ(all.size(), 1) << "saving again the same day replaces the amount";
    EXPECT_DOUBLE_EQ(all[0].amount, 250);
    EXPECT_EQ(all[0].description, QStringLiteral("akşam"));
    EXPECT_EQ(all[0].id, first.id);
    EXPECT_EQ(all[0].incomeDate, first.incomeDate);

    ASSERT_TRUE(income("cash", 40, at(12)));
    // Half an hour after the 23:30 save, but on the next local day, so it does not touch the row
    // of the 20th.
    ASSERT_TRUE(income("pos", 10, local(2025, 3, 21, 0, 0)));
    all = rows<DailyIncome>();
    EXPECT_EQ(all.size(), 3) << "another type, and midnight of the next day, are new rows";
    EXPECT_EQ(provider.dailyIncomes().size(), 3);
    EXPECT_EQ(provider.state(), FinanceProvider::State::loaded);

    // Two live rows for one day and type (merged from two devices) are refused, not guessed.
    exec(QStringLiteral("INSERT INTO daily_incomes (id, user_id, business_id, income_type, amount, "
                        "income_date) VALUES ('dup', 'u1', 'b1', 'cash', 5, ?)"),
        { at(15).toSecsSinceEpoch() });
    // The 12:00 row saved above and the inserted 15:00 row are both live cash rows of the 20th.
    // The provider's own save would have updated the first, which is why the second had to come in
    // by SQL.
    EXPECT_FALSE(income("cash", 60, at(18)));
    EXPECT_THAT(provider.errorMessage().value_or(QString()).toStdString(),
        ::testing::StartsWith("Gelir kaydedilemedi: "));
    EXPECT_EQ(provider.state(), FinanceProvider::State::error);
}

TEST_F(FinanceProviderTest, SummaryCountsIncomesAndPaymentsOnly)
{
    ASSERT_TRUE(income("pos", 200, at(9)));
    ASSERT_TRUE(income("cash", 100, at(9)));
    ASSERT_TRUE(income("other", 70, at(9)));
    ASSERT_TRUE(payment(50));
    ASSERT_TRUE(payment(500, QStringLiteral("debt")));
    ASSERT_TRUE(expense(30, at(9)));
    exec(
        QStringLiteral("INSERT INTO invoices (id, user_id, business_id, invoice_type, "
                       "total_amount, invoice_date) VALUES ('i1', 'u1', 'b1', 'purchase', 400, ?)"),
        { at(8).toSecsSinceEpoch() });
    // The invoice was written by SQL, so the provider learns of it only through this reload.
    awaitTask(provider.reload());

    const FinanceSummary s = provider.summary().value();
    // Total income is 200 + 100 = 300, without the 70 of type "other". The balance is 300 - 50 =
    // 250: the debt of 500, the expense of 30 and the purchases of 400 do not lower it.
    EXPECT_EQ(s,
        (FinanceSummary { .totalPurchases = 400,
            .totalSupplierPayments = 50,
            .totalPosIncome = 200,
            .totalCashIncome = 100,
            .totalIncome = 300,
            .balance = 250 }));
    EXPECT_EQ(provider.supplierPayments().size(), 1) << "debts are not payments";
    EXPECT_DOUBLE_EQ(provider.supplierDebtTotal(QStringLiteral("s1")), 500);
    EXPECT_DOUBLE_EQ(provider.supplierPaymentTotal(QStringLiteral("s1")), 50);
    EXPECT_EQ(provider.dailyIncomes().size(), 3) << "other incomes are listed";
    // The filter is needed because the debt of 500 lies in the same table. The helper names no
    // payment method, so "cash" is what the provider fills in.
    const SupplierPayment p
        = rows<SupplierPayment>(QStringLiteral("entry_type = 'payment'")).value(0);
    EXPECT_EQ(p.paymentMethod, "cash");
    EXPECT_EQ(p.receiptNumber, QStringLiteral("F-12"));
    EXPECT_TRUE(p.needsSync);
    QStringList names;
    for (const Supplier &s : provider.supplierList())
        names << s.name;
    EXPECT_EQ(names, QStringList({ "Ahmet Gıda", "Zeki Toptan" }));
}

TEST_F(FinanceProviderTest, ExpenseListIsCappedButItsFiguresCountEveryRow)
{
    run([this](SqliteConnection &c) {
        // Rows are a minute apart from midnight, so the last, e599, falls at 09:59 of the same
        // day. The padded ids follow the time order, which lets the checks below name the newest
        // and the oldest listed row.
        for (int i = 0; i < 600; ++i) {
            AppDatabase::insertExpense(c,
                ExpensesCompanion::insert(QStringLiteral("e%1").arg(i, 3, 10, QLatin1Char('0')),
                    "u1", "b1", 1.25, "elektrik", at(0).addSecs(i * 60)));
        }
    });
    awaitTask(provider.reload());
    ASSERT_EQ(provider.expenseList().size(), 500);
    EXPECT_EQ(provider.expenseList().first().id, "e599") << "newest first";
    EXPECT_EQ(provider.expenseList().last().id, "e100");
    EXPECT_EQ(provider.expenseCount(), 600);
    // 600 x 1.25 = 750. Summing the 500 listed rows would give 625, so the total cannot come from
    // the list.
    EXPECT_DOUBLE_EQ(provider.expenseTotal(), 750);
}

TEST_F(FinanceProviderTest, AmountsAreRefusedBeforeAnyWrite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double amount;
        const char *message;
    } cases[] = {
        { 0, "Tutar sıfırdan büyük olmalı" }, { -5, "Tutar sıfırdan büyük olmalı" },
        { nan, "Geçerli bir tutar girin" }, { inf, "Geçerli bir tutar girin" },
        { -inf, "Geçerli bir tutar girin" }, { 1e12, "" }, // the money limit's own text
    };
    // Taken once before the 18 attempts (six amounts, three kinds of record) and compared after
    // the last one.
    const QString before = snapshot();
    for (const auto &c : cases) {
        for (int kind = 0; kind < 3; ++kind) {
            const bool saved = kind == 0 ? expense(c.amount, at(9))
                : kind == 1              ? income("pos", c.amount, at(9))
                                         : payment(c.amount);
            EXPECT_FALSE(saved) << c.amount << " kind " << kind;
            const QString message = provider.errorMessage().value_or(QString());
            // An entry without its own text is compared with moneyLimitError(), so the wording of
            // the limit is not repeated here.
            if (*c.message)
                EXPECT_EQ(message, c.message) << c.amount;
            else
                EXPECT_EQ(message, moneyLimitError()) << c.amount;
        }
    }
    EXPECT_EQ(count(QStringLiteral("expenses")) + count(QStringLiteral("daily_incomes"))
            + count(QStringLiteral("supplier_payments")),
        0);
    EXPECT_EQ(snapshot(), before);

    // A kuruş fraction is stored rounded.
    ASSERT_TRUE(expense(10.005, at(9)));
    // Half a kuruş goes up: 10.005 becomes 10.01.
    EXPECT_DOUBLE_EQ(rows<Expense>().value(0).amount, 10.01);
}

TEST_F(FinanceProviderTest, AnExpenseFormSavedTwiceIsOneExpense)
{
    ASSERT_TRUE(expense(80, at(11), QStringLiteral("form-1")));
    // The repeated save reports success although it adds nothing, so a form sent twice shows no
    // error to the user.
    ASSERT_TRUE(expense(80, at(11), QStringLiteral("form-1")));
    EXPECT_EQ(count(QStringLiteral("expenses")), 1);
    // Same amount, time and category but no id: equal contents alone do not make two expenses one.
    ASSERT_TRUE(expense(80, at(11)));
    EXPECT_EQ(count(QStringLiteral("expenses")), 2);
}

TEST_F(FinanceProviderTest, DeletesStayInsideTheBusiness)
{
    ASSERT_TRUE(expense(80, at(11), QStringLiteral("mine")));
    ASSERT_TRUE(income("pos", 20, at(11)));
    ASSERT_TRUE(payment(15));
    // These rows are inserted directly because the provider writes for b1 and u1, to which it is
    // bound.
    run([this](SqliteConnection &c) {
        AppDatabase::insertExpense(
            c, ExpensesCompanion::insert("theirs", "u2", "b2", 9, "kira", at(11)));
        AppDatabase::insertDailyIncome(
            c, DailyIncomesCompanion::insert("their-income", "u2", "b2", 9, at(11)));
        AppDatabase::insertSupplierPayment(
            c, SupplierPaymentsCompanion::insert("their-payment", "u2", "b2", "sx", 9));
    });
    // The ids of the income and the payment were not chosen by the test, so they are read back
    // from the provider's lists.
    const QString incomeId = provider.dailyIncomes().value(0).id;
    const QString paymentId = provider.supplierPayments().value(0).id;

    // Another business's rows, an unknown id and a row deleted already are "not found".
    for (const QString &id : { QStringLiteral("theirs"), QStringLiteral("nope") }) {
        const QString before = snapshot();
        EXPECT_FALSE(awaitTask(provider.deleteExpense(id))) << id;
        EXPECT_EQ(provider.errorMessage(), QStringLiteral("Gider silinemedi: Gider bulunamadı"));
        EXPECT_EQ(snapshot(), before) << id;
    }
    EXPECT_FALSE(awaitTask(provider.deleteDailyIncome(QStringLiteral("their-income"))));
    EXPECT_FALSE(awaitTask(provider.deleteSupplierPayment(QStringLiteral("their-payment"))));
    // The row of b2 must still be live, not merely present, since a delete here marks the row and
    // leaves it in the table.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM expenses WHERE deleted_at IS NULL AND "
                                    "business_id = 'b2'"))
                  .toInt(),
        1);

    EXPECT_TRUE(awaitTask(provider.deleteExpense(QStringLiteral("mine"))));
    EXPECT_TRUE(awaitTask(provider.deleteDailyIncome(incomeId)));
    EXPECT_TRUE(awaitTask(provider.deleteSupplierPayment(paymentId)));
    // No reload is called after the deletes, so the provider has refreshed its lists by itself.
    EXPECT_TRUE(provider.expenseList().isEmpty());
    EXPECT_TRUE(provider.dailyIncomes().isEmpty());
    EXPECT_TRUE(provider.supplierPayments().isEmpty());
    // The deleted expense is still stored, with its deletion time set and flagged for sync.
    const Expense gone = rows<Expense>(QStringLiteral("id = 'mine'")).value(0);
    EXPECT_TRUE(gone.deletedAt.has_value());
    EXPECT_TRUE(gone.needsSync);
    EXPECT_FALSE(awaitTask(provider.deleteExpense(QStringLiteral("mine"))))
        << "a deleted row is not deleted twice";
}

TEST_F(FinanceProviderTest, RangeAndStartingConditions)
{
    // Without a business a reload does nothing visible and leaves the state at initial, while a
    // write is refused with a message.
    FinanceProvider unbound(accessor(), clock, ids);
    awaitTask(unbound.reload());
    EXPECT_EQ(unbound.state(), FinanceProvider::State::initial);
    EXPECT_FALSE(awaitTask(unbound.addExpense(std::nullopt, std::nullopt, "kira", at(9), 5)));
    EXPECT_EQ(unbound.errorMessage(), QStringLiteral("Business veya User ID eksik"));

    unbound.setBusiness(QStringLiteral("b1"), GuestModeService::guestUserId);
    unbound.setDateRange(QDate(2025, 3, 5), QDate(2025, 3, 7));
    // The two dates are widened to whole local days, from 00:00 of the 5th to the last millisecond
    // of the 7th.
    EXPECT_EQ(unbound.startDate(), local(2025, 3, 5));
    EXPECT_EQ(unbound.endDate(), QDateTime(QDate(2025, 3, 7), QTime(23, 59, 59, 999)));
    ASSERT_TRUE(awaitTask(unbound.addExpense(std::nullopt, std::nullopt, "kira", at(9, 0, 6), 5)));
    // The first row is the one just saved, as the earlier attempt without a business stored
    // nothing.
    EXPECT_FALSE(rows<Expense>().value(0).needsSync) << "the account-less user's rows stay local";
    // A text that is not recognised gives diger instead of failing, and "Kira" with a capital is
    // such a text.
    EXPECT_EQ(parseExpenseCategory(QStringLiteral("Kira")), GiderKategorisi::diger);
    EXPECT_EQ(parseExpenseCategory(QStringLiteral("yakit")), GiderKategorisi::yakit);
}

// A provider closed with its screen while its loads wait on the database (the range changed, a
// write's reload) is gone when the answers come: nothing of it is touched after that.
TEST_F(FinanceProviderTest, AProviderDroppedWhileItsLoadsWaitIsNotTouchedAgain)
{
    // The rounds let 0, 1, 2, 3 and 4 loads finish before the provider is dropped.
    for (int loadsBeforeDrop = 0; loadsBeforeDrop < 5; ++loadsBeforeDrop) {
        auto dropped = std::make_unique<FinanceProvider>(accessor(), clock, ids);
        dropped->setBusiness(QStringLiteral("b1"), QStringLiteral("u1"));
        // Held before the range changes, so the loads this starts are still waiting when the round
        // begins.
        ledger.hold();
        dropped->setDateRange(QDate(2025, 3, 1), QDate(2025, 3, 31));
        // Let some of the five loads end first, so the drop meets each of them in flight.
        ledger.release();
        for (int i = 0; i < loadsBeforeDrop; ++i) {
            ledger.flush();
            QCoreApplication::processEvents();
        }
        // Holding again keeps the remaining loads unanswered while the provider is destroyed.
        // Their answers arrive during release and settle, and a touch on the dead provider would
        // show there as a crash or a sanitizer report, since the loop itself asserts nothing.
        ledger.hold();
        dropped.reset();
        ledger.release();
        ledger.settle();
    }
    // The provider of the fixture still reads as before.
    awaitTask(provider.reload());
    EXPECT_EQ(provider.state(), FinanceProvider::State::loaded);
    EXPECT_EQ(provider.supplierList().size(), 2);
}
