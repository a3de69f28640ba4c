#pragma once

#include "database/rows/record_macros.h"
#include "database/schema_catalogue.h"

namespace kp::db {

struct ExpensesCompanion;

/// One row of `expenses`: one expense of a business.
struct Expense
{
    KP_ROW_RECORD(Expense, ExpensesCompanion, KP_EXPENSES)
};

/// A partial write of `expenses`: each field present or absent.
struct ExpensesCompanion
{
    KP_COMPANION(ExpensesCompanion, Expense, KP_EXPENSES)
    KP_COMPANION_INSERT(ExpensesCompanion, KP_EXPENSES)
};

KP_DEFINE_COMPANION_INSERT(ExpensesCompanion, KP_EXPENSES)

KP_RECORD_HASH(Expense)
KP_RECORD_HASH(ExpensesCompanion)

} // namespace kp::db
