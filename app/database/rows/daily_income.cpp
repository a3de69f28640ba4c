/*
 * Expands the macros that define the `daily_incomes` records, including the row's copy-with and
 * to-columns parts.
 */
#include "database/rows/daily_income.h"

#include "database/rows/record_ops.h"

namespace kp::db {

KP_DEFINE_ROW_RECORD(DailyIncome, KP_DAILY_INCOMES)
KP_DEFINE_ROW_COPY_WITH(DailyIncome, DailyIncomesCompanion)
KP_DEFINE_ROW_TO_COLUMNS(DailyIncome)
KP_DEFINE_COMPANION(DailyIncomesCompanion)

} // namespace kp::db
