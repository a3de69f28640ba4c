// The one table of typed amounts in the program's own window (AppRoot, a real encrypted ledger,
// a shop without an account), Turkish and English: the customer page's "Bakiye Güncelle", the
// quick entry's amount and the expense sheet's amount each read every text of the table as the
// money reader does or refuse it next to the field, and what a save writes is what was typed
// ("1.250" is ₺1.250, never ₺1,25).
//
// When KP_SCREENSHOT_DIR names a folder, a picture of each field is saved there, with a
// refused text and with a read one; run under Xvfb with QT_QPA_PLATFORM=xcb for the real look:
//   KP_SCREENSHOT_DIR=/tmp/money QT_QPA_PLATFORM=xcb DISPLAY=:N
//   build/tests/test_features_money_walk

#include "core/money_input_rules.h"
#include "core/translation_service.h"
#include "features/customers/customer_detail_rules.h"
#include "support/money_field_cases.h"
#include "support/window_walk.h"

using namespace kp;

namespace {

class MoneyWalk : public test::FixedWindowWalk
{
protected:
    /// A customer with a debt, written straight into the guest shop's ledger.
    QString addCustomer(const QString &name, double balance)
    {
        const auto businesses = ledgerRows(QStringLiteral("SELECT id FROM businesses LIMIT 1"));
        EXPECT_EQ(businesses.size(), 1);
        const QString business
            = businesses.isEmpty() ? QString() : businesses.first().at(0).toString();
        ledgerRows(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, balance, "
                                  "opening_balance) VALUES ('c1', 'guest-local-user', ?, ?, ?, ?)"),
            { business, name, balance, balance });
        return QStringLiteral("c1");
    }
    double balanceOf(const QString &id)
    {
        const auto rows
            = ledgerRows(QStringLiteral("SELECT balance FROM customers WHERE id = ?"), { id });
        return rows.isEmpty() ? -1 : rows.first().at(0).toDouble();
    }
    /// A picture of the field with a refused text in each language and a read one.
    void shootField(QQuickItem *input, const QString &name)
    {
        for (const char *language : { "tr", "en" }) {
            TranslationService::instance().setCurrentLanguage(QString::fromLatin1(language));
            test::typeMoneyText(*h, input, QStringLiteral("1234,56,,"));
            shot(QStringLiteral("money_%1_refused_%2").arg(name, QString::fromLatin1(language)));
            test::typeMoneyText(*h, input,
                QString::fromLatin1(std::string(language) == "tr" ? "1.250,50" : "1,250.50"));
            shot(QStringLiteral("money_%1_read_%2").arg(name, QString::fromLatin1(language)));
        }
        TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
    }
};

} // namespace

TEST_F(MoneyWalk, TheTableReadsAlikeInEveryMoneyFieldOfTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(openGuestShop(QStringLiteral("Ayşe’nin Bakkalı")));
    const QString customer = addCustomer(QStringLiteral("Ali Veli"), 100);

    // The customer page's "Bakiye Güncelle".
    Router::instance().push(QStringLiteral("/customers/detail"), customer);
    ASSERT_TRUE(atRoute(QStringLiteral("/customers/detail")));
    settled();
    ASSERT_TRUE(shows(QStringLiteral("Ali Veli"))) << visible();
    clickNamed(QStringLiteral("correctBalance"));
    ASSERT_TRUE(popupShown(QStringLiteral("balanceDialog")));
    QQuickItem *balanceField = shown(QStringLiteral("balanceField"));
    ASSERT_NE(balanceField, nullptr);
    QQuickItem *balanceInput = input(QStringLiteral("balanceField"));
    test::expectMoneyFieldFollowsTheTable(
        *h, [&] { return balanceInput; },
        [&]() -> std::optional<double> {
            if (!balanceField->property("errorText").toString().isEmpty())
                return std::nullopt;
            return parseBalanceCorrection(balanceInput->property("text").toString());
        });
    shootField(balanceInput, QStringLiteral("balance"));
    test::typeMoneyText(*h, balanceInput, QStringLiteral("1.250"));
    clickNamed(QStringLiteral("balanceSubmit"));
    ASSERT_TRUE(h->waitFor([&] { return balanceOf(customer) == 1250; }, stepMs()))
        << "\"1.250\" is saved as " << balanceOf(customer);
    ASSERT_TRUE(popupClosed(QStringLiteral("balanceDialog")));

    // The quick entry's amount, saved as a debt.
    Router::instance().push(
        QStringLiteral("/transactions/quick"), QVariantMap { { "customerId", customer } });
    ASSERT_TRUE(atRoute(QStringLiteral("/transactions/quick")));
    settled();
    ASSERT_TRUE(h->waitFor([&] { return shown(QStringLiteral("amountField")) != nullptr; }));
    QQuickItem *amount = shown(QStringLiteral("amountField"));
    QQuickItem *saveDebt = shown(QStringLiteral("saveDebt"));
    ASSERT_NE(saveDebt, nullptr);
    test::expectMoneyFieldFollowsTheTable(
        *h, [&] { return amount; },
        [&]() -> std::optional<double> {
            if (!saveDebt->isEnabled())
                return std::nullopt;
            return readMoneyInput(amount->property("text").toString());
        });
    shootField(amount, QStringLiteral("quick_entry"));
    test::typeMoneyText(*h, amount, QStringLiteral("1.250,50"));
    ASSERT_TRUE(h->waitFor([&] { return saveDebt->isEnabled(); }));
    h->click(saveDebt);
    ASSERT_TRUE(h->waitFor([&] { return balanceOf(customer) == 2500.5; }, stepMs()))
        << "a debt of \"1.250,50\" on ₺1.250 gives " << balanceOf(customer);

    // The expense sheet of the money screen.
    Router::instance().push(QStringLiteral("/finance"), QVariant());
    ASSERT_TRUE(atRoute(QStringLiteral("/finance")));
    settled();
    QObject *sheet = nullptr;
    ASSERT_TRUE(h->waitFor([&] { return (sheet = popup(QStringLiteral("financeExpenseSheet"))); }));
    QMetaObject::invokeMethod(sheet, "open");
    ASSERT_TRUE(popupShown(QStringLiteral("financeExpenseSheet")));
    QQuickItem *expense = shown(QStringLiteral("expenseAmount"));
    ASSERT_NE(expense, nullptr);
    QQuickItem *expenseInput = input(QStringLiteral("expenseAmount"));
    test::expectMoneyFieldFollowsTheTable(
        *h, [&] { return expenseInput; },
        [&]() -> std::optional<double> {
            if (!expense->property("errorText").toString().isEmpty())
                return std::nullopt;
            return readMoneyInput(expense->property("text").toString());
        });
    shootField(expenseInput, QStringLiteral("expense"));

    // The smallest window the program allows: the refusal still shows beside the field.
    h->root()->window()->resize(800, 600);
    test::typeMoneyText(*h, expenseInput, QStringLiteral("1234,56,,"));
    ASSERT_TRUE(h->waitFor([&] { return !expense->property("errorText").toString().isEmpty(); }));
    shotAs(QStringLiteral("money_expense_refused_tr-800x600"));
}
