#pragma once

#include "database/rows/record_macros.h"
#include "database/schema_catalogue.h"

namespace kp::db {

struct SuppliersCompanion;

/// One row of `suppliers`: a wholesaler the business buys from.
struct Supplier
{
    KP_ROW_RECORD(Supplier, SuppliersCompanion, KP_SUPPLIERS)
    KP_ROW_COPY_WITH(Supplier, SuppliersCompanion)
    /// Every field present, except nullable fields without a value, which stay absent: a
    /// write through the result never clears a column.
    SuppliersCompanion toCompanion() const;
};

/// A partial write of `suppliers`: each field present or absent.
struct SuppliersCompanion
{
    KP_COMPANION(SuppliersCompanion, Supplier, KP_SUPPLIERS)
    KP_COMPANION_INSERT(SuppliersCompanion, KP_SUPPLIERS)
};

KP_DEFINE_COMPANION_INSERT(SuppliersCompanion, KP_SUPPLIERS)

KP_RECORD_HASH(Supplier)
KP_RECORD_HASH(SuppliersCompanion)

} // namespace kp::db
