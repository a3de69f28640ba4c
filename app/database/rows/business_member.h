#pragma once

#include "database/rows/record_macros.h"
#include "database/schema_catalogue.h"

namespace kp::db {

struct BusinessMembersCompanion;

/// One row of `business_members`: a user's membership of a business, its role and rights.
struct BusinessMember
{
    KP_ROW_RECORD(BusinessMember, BusinessMembersCompanion, KP_BUSINESS_MEMBERS)
};

/// A partial write of `business_members`: each field present or absent.
struct BusinessMembersCompanion
{
    KP_COMPANION(BusinessMembersCompanion, BusinessMember, KP_BUSINESS_MEMBERS)
    KP_COMPANION_INSERT(BusinessMembersCompanion, KP_BUSINESS_MEMBERS)
};

KP_DEFINE_COMPANION_INSERT(BusinessMembersCompanion, KP_BUSINESS_MEMBERS)

KP_RECORD_HASH(BusinessMember)
KP_RECORD_HASH(BusinessMembersCompanion)

} // namespace kp::db
