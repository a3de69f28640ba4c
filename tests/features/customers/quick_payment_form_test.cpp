#include "features/customers/quick_payment_rules.h"

#include "support/notify_spy.h"

#include <gtest/gtest.h>

namespace kp {
namespace {

// A new balance announces only the outputs it moved: the buttons follow the debt, the advance
// flag only whether there is a debt at all.
TEST(QuickPaymentFormSignals, ABalanceChangeAnnouncesOnlyWhatItMoved)
{
    struct Case
    {
        const char *name;
        double from;
        double to;
        QStringList fired;
    };
    const Case cases[] = {
        { "debt appears", 0, 200, { "advanceChanged", "balanceChanged", "choicesChanged" } },
        { "debt shrinks", 200, 100, { "balanceChanged", "choicesChanged" } },
        { "credit grows", 0, -50, { "balanceChanged" } },
        { "debt settled", 200, 0, { "advanceChanged", "balanceChanged", "choicesChanged" } },
        { "same balance", 120, 120, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QuickPaymentForm form;
        form.setBalance(c.from);
        test::NotifySpy spy(&form);
        form.setBalance(c.to);
        EXPECT_EQ(spy.fired(), c.fired);
    }
}

} // namespace
} // namespace kp
