#pragma once

#include "database/rows/record_macros.h"
#include "database/schema_catalogue.h"

namespace kp::db {

struct BusinessesCompanion;

/// One row of `businesses`: a business of the user, its contact data and way of working.
struct Business
{
    KP_ROW_RECORD(Business, BusinessesCompanion, KP_BUSINESSES)
    KP_ROW_COPY_WITH(Business, BusinessesCompanion)
    KP_ROW_TO_COLUMNS()
};

/// A partial write of `businesses`: each field present or absent.
struct BusinessesCompanion
{
    KP_COMPANION(BusinessesCompanion, Business, KP_BUSINESSES)
    KP_COMPANION_INSERT(BusinessesCompanion, KP_BUSINESSES)
};

KP_DEFINE_COMPANION_INSERT(BusinessesCompanion, KP_BUSINESSES)

KP_RECORD_HASH(Business)
KP_RECORD_HASH(BusinessesCompanion)

} // namespace kp::db
