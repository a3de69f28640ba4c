/*
 * Expands the macros that define the `credits` records, including the row's copy-with and
 * to-columns parts.
 */
#include "database/rows/credit.h"

#include "database/rows/record_ops.h"

namespace kp::db {

KP_DEFINE_ROW_RECORD(Credit, KP_CREDITS)
KP_DEFINE_ROW_COPY_WITH(Credit, CreditsCompanion)
KP_DEFINE_ROW_TO_COLUMNS(Credit)
KP_DEFINE_COMPANION(CreditsCompanion)

} // namespace kp::db
