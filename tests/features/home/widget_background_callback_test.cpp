/*
 * Checks that a panel link yields its host as the action, ignoring the query, and that an unknown
 * host, a link without a host such as "kalvoren:find" or no link at all yields none.
 */
#include "features/home/widget_background_callback.h"

#include "support/qstring_printing.h"

#include <gtest/gtest.h>

namespace kp {
namespace {

TEST(WidgetBackgroundCallback, AcceptsOnlyThePanelsActions)
{
    struct Case
    {
        std::optional<QUrl> uri;
        std::optional<QString> action;
    };
    const QList<Case> cases {
        { QUrl(QStringLiteral("kalvoren://find")), QStringLiteral("find") },
        { QUrl(QStringLiteral("kalvoren://voice-cash-sales?x=1")),
            QStringLiteral("voice-cash-sales") },
        { QUrl(QStringLiteral("kalvoren://delete-all")), std::nullopt },
        { QUrl(QStringLiteral("kalvoren:find")), std::nullopt },
        { std::nullopt, std::nullopt },
    };
    for (const Case &c : cases) {
        // A missing link has no text to print, so its trace reads "none".
        SCOPED_TRACE(c.uri ? c.uri->toString().toStdString() : std::string("none"));
        EXPECT_EQ(widgetBackgroundCallback(c.uri), c.action);
    }
}

} // namespace
} // namespace kp
