/*
 * Drives the quick payment form with table cases and checks what it tells its listeners. The first
 * test moves the form from one balance to another and compares the property signals fired and the
 * resets of its button model. The second sets one balance and reads the buttons back through the
 * model's role names. A fresh form per case keeps signals and rows from leaking between cases.
 */
#include "features/customers/quick_payment_rules.h"

#include "support/notify_spy.h"

#include <gtest/gtest.h>

namespace kp {
namespace {

// A new balance announces only the outputs it moved: the advance flag follows only whether there
// is a debt at all, and the buttons' list is rebuilt only when its buttons change.
TEST(QuickPaymentFormSignals, ABalanceChangeAnnouncesOnlyWhatItMoved)
{
    struct Case
    {
        const char *name;
        double from;
        double to;
        QStringList fired;
        bool buttonsReset;
    };
    // In the "same kuruş" row 120 and 120.001 differ as doubles, so the balance is announced, but
    // both round to 120,00 and the buttons stay. A credit has no buttons before or after, so there
    // is nothing to reset.
    const Case cases[] = {
        { "debt appears", 0, 200, { "advanceChanged", "balanceChanged" }, true },
        { "debt shrinks", 200, 100, { "balanceChanged" }, true },
        { "credit grows", 0, -50, { "balanceChanged" }, false },
        { "debt settled", 200, 0, { "advanceChanged", "balanceChanged" }, true },
        { "same kuruş", 120, 120.001, { "balanceChanged" }, false },
        { "same balance", 120, 120, {}, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QuickPaymentForm form;
        // Set before the spy and the reset counter are attached, so the starting balance leaves no
        // trace in either.
        form.setBalance(c.from);
        test::NotifySpy spy(&form);
        int resets = 0;
        QObject::connect(form.choices(), &QAbstractItemModel::modelReset, [&] { ++resets; });
        form.setBalance(c.to);
        EXPECT_EQ(spy.fired(), c.fired);
        EXPECT_EQ(resets, c.buttonsReset ? 1 : 0);
    }
}

// The buttons as QML reads them, through the model's named roles.
TEST(QuickPaymentChoiceList, RowsThroughRoles)
{
    struct Case
    {
        double balance;
        QStringList labels;
        QStringList fillTexts;
        QList<double> amounts;
    };
    // Amounts are rounded to the kuruş: for 1.01 a quarter is 0.2525, shown as 0,25, and half is
    // 0.505, shown as 0,51. A negative balance gives no rows.
    const Case cases[] = {
        { 200, { "1/4 (50 ₺)", "Yarısı (100 ₺)", "Tamamı (200 ₺)" },
            { "50,00", "100,00", "200,00" }, { 50, 100, 200 } },
        { 1.01, { "1/4 (0,25 ₺)", "Yarısı (0,51 ₺)", "Tamamı (1,01 ₺)" },
            { "0,25", "0,51", "1,01" }, { 0.25, 0.51, 1.01 } },
        { -10, {}, {}, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.balance);
        QuickPaymentForm form;
        form.setBalance(c.balance);
        const QuickPaymentChoiceListModel *model = form.choices();
        const QHash<int, QByteArray> roles = model->roleNames();
        QStringList labels;
        QStringList fillTexts;
        QList<double> amounts;
        for (int i = 0; i < model->rowCount(); ++i) {
            labels << model->data(model->index(i), roles.key("label")).toString();
            fillTexts << model->data(model->index(i), roles.key("fillText")).toString();
            amounts << model->data(model->index(i), roles.key("amount")).toDouble();
        }
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(fillTexts, c.fillTexts);
        EXPECT_EQ(amounts, c.amounts);
        EXPECT_EQ(model->count(), c.labels.size());
    }
}

} // namespace
} // namespace kp
