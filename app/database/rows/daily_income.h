#pragma once

#include "database/rows/record_macros.h"
#include "database/schema_catalogue.h"

namespace kp::db {

struct DailyIncomesCompanion;

/// One row of `daily_incomes`: the takings of one kind on one day.
struct DailyIncome
{
    KP_ROW_RECORD(DailyIncome, DailyIncomesCompanion, KP_DAILY_INCOMES)
    KP_ROW_COPY_WITH(DailyIncome, DailyIncomesCompanion)
    KP_ROW_TO_COLUMNS()
};

/// A partial write of `daily_incomes`: each field present or absent.
struct DailyIncomesCompanion
{
    KP_COMPANION(DailyIncomesCompanion, DailyIncome, KP_DAILY_INCOMES)
    KP_COMPANION_INSERT(DailyIncomesCompanion, KP_DAILY_INCOMES)
};

KP_DEFINE_COMPANION_INSERT(DailyIncomesCompanion, KP_DAILY_INCOMES)

KP_RECORD_HASH(DailyIncome)
KP_RECORD_HASH(DailyIncomesCompanion)

} // namespace kp::db
