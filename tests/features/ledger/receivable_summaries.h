#pragma once

// What two overdue lists must share to be the same list.

#include "features/ledger/receivables_repository.h"

#include "support/qstring_printing.h"

#include <gtest/gtest.h>

namespace kp::test {

/// The same customers in the same order with exactly the same figures.
inline void expectSameSummaries(
    const QVector<ReceivableSummary> &found, const QVector<ReceivableSummary> &expected)
{
    ASSERT_EQ(found.size(), expected.size());
    for (qsizetype i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(found[i].customer.id, expected[i].customer.id);
        EXPECT_EQ(found[i].customer.name, expected[i].customer.name);
        EXPECT_EQ(found[i].customer.phone, expected[i].customer.phone);
        EXPECT_EQ(found[i].totalOverdue, expected[i].totalOverdue);
        EXPECT_EQ(found[i].creditCount, expected[i].creditCount);
        EXPECT_EQ(found[i].maxDaysOverdue, expected[i].maxDaysOverdue);
        EXPECT_EQ(found[i].oldestDueDate, expected[i].oldestDueDate);
    }
}

} // namespace kp::test
