/*
 * Expands the macros that define the `businesses` records, including the row's copy-with and
 * to-columns parts.
 */
#include "database/rows/business.h"

#include "database/rows/record_ops.h"

namespace kp::db {

KP_DEFINE_ROW_RECORD(Business, KP_BUSINESSES)
KP_DEFINE_ROW_COPY_WITH(Business, BusinessesCompanion)
KP_DEFINE_ROW_TO_COLUMNS(Business)
KP_DEFINE_COMPANION(BusinessesCompanion)

} // namespace kp::db
