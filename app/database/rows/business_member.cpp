/*
 * Expands the macros that define the `business_members` row and partial-write records.
 */
#include "database/rows/business_member.h"

#include "database/rows/record_ops.h"

namespace kp::db {

KP_DEFINE_ROW_RECORD(BusinessMember, KP_BUSINESS_MEMBERS)
KP_DEFINE_COMPANION(BusinessMembersCompanion)

} // namespace kp::db
