#pragma once

#include "database/rows/record_macros.h"
#include "database/schema_catalogue.h"

namespace kp::db {

struct SalesCompanion;

/// One row of `sales`: one money event (credit sale, payment or cash sale).
struct Sale
{
    KP_ROW_RECORD(Sale, SalesCompanion, KP_SALES)
    KP_ROW_COPY_WITH(Sale, SalesCompanion)
    KP_ROW_TO_COLUMNS()
};

/// A partial write of `sales`: each field present or absent.
struct SalesCompanion
{
    KP_COMPANION(SalesCompanion, Sale, KP_SALES)
    KP_COMPANION_INSERT(SalesCompanion, KP_SALES)
};

KP_DEFINE_COMPANION_INSERT(SalesCompanion, KP_SALES)

KP_RECORD_HASH(Sale)
KP_RECORD_HASH(SalesCompanion)

} // namespace kp::db
