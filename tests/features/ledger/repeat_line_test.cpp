#include "features/ledger/repeat_line.h"

#include <QVariantMap>

#include <gtest/gtest.h>

namespace kp {
namespace {

// The repeated-sale argument is read once: maps become lines in order, anything else is
// dropped, and a quantity that is not a positive number counts as one piece.
TEST(RepeatLines, ReadFromTheRouteArgument)
{
    auto line = [](const QVariant &id, const QVariant &quantity) {
        QVariantMap m;
        if (id.isValid())
            m.insert(QStringLiteral("productId"), id);
        if (quantity.isValid())
            m.insert(QStringLiteral("quantity"), quantity);
        return QVariant(m);
    };
    struct Case
    {
        const char *name;
        QVariantList argument;
        QVector<RepeatLine> lines;
    };
    const Case cases[] = {
        { "two lines", { line("p1", 2.5), line("p2", 1) }, { { "p1", 2.5 }, { "p2", 1 } } },
        { "no quantity", { line("p1", {}) }, { { "p1", 1 } } },
        { "zero and negative", { line("p1", 0), line("p2", -3) }, { { "p1", 1 }, { "p2", 1 } } },
        { "quantity as text", { line("p1", "3"), line("p2", "çok") },
            { { "p1", 3 }, { "p2", 1 } } },
        { "not a map", { QStringLiteral("p1"), 5, line("p2", 2) }, { { "p2", 2 } } },
        { "no product id", { line({}, 2) }, { { "", 2 } } },
        { "empty", {}, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(repeatLinesFrom(c.argument), c.lines);
    }
}

} // namespace
} // namespace kp
