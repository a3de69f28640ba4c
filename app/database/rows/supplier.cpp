/*
 * Generates the supplier record's and companion's code; toCompanion, written by hand, hands the
 * whole row to companionOf.
 */
#include "database/rows/supplier.h"

#include "database/rows/record_ops.h"

namespace kp::db {

KP_DEFINE_ROW_RECORD(Supplier, KP_SUPPLIERS)
KP_DEFINE_ROW_COPY_WITH(Supplier, SuppliersCompanion)
KP_DEFINE_COMPANION(SuppliersCompanion)

SuppliersCompanion Supplier::toCompanion() const
{
    return companionOf<SuppliersCompanion>(*this);
}

} // namespace kp::db
