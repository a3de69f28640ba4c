/*
 * Expands the macros that define the `expenses` row and partial-write records.
 */
#include "database/rows/expense.h"

#include "database/rows/record_ops.h"

namespace kp::db {

KP_DEFINE_ROW_RECORD(Expense, KP_EXPENSES)
KP_DEFINE_COMPANION(ExpensesCompanion)

} // namespace kp::db
