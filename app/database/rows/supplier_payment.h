#pragma once

#include "database/rows/record_macros.h"
#include "database/schema_catalogue.h"

namespace kp::db {

struct SupplierPaymentsCompanion;

/// One row of `supplier_payments`: a payment to, or a debt with, a supplier.
struct SupplierPayment
{
    KP_ROW_RECORD(SupplierPayment, SupplierPaymentsCompanion, KP_SUPPLIER_PAYMENTS)
};

/// A partial write of `supplier_payments`: each field present or absent.
struct SupplierPaymentsCompanion
{
    KP_COMPANION(SupplierPaymentsCompanion, SupplierPayment, KP_SUPPLIER_PAYMENTS)
    KP_COMPANION_INSERT(SupplierPaymentsCompanion, KP_SUPPLIER_PAYMENTS)
};

KP_DEFINE_COMPANION_INSERT(SupplierPaymentsCompanion, KP_SUPPLIER_PAYMENTS)

KP_RECORD_HASH(SupplierPayment)
KP_RECORD_HASH(SupplierPaymentsCompanion)

} // namespace kp::db
