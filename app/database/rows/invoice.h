#pragma once

#include "database/rows/record_macros.h"
#include "database/schema_catalogue.h"

namespace kp::db {

struct InvoicesCompanion;

/// One row of `invoices`: a purchase invoice of a business.
struct Invoice
{
    KP_ROW_RECORD(Invoice, InvoicesCompanion, KP_INVOICES)
};

/// A partial write of `invoices`: each field present or absent.
struct InvoicesCompanion
{
    KP_COMPANION(InvoicesCompanion, Invoice, KP_INVOICES)
    KP_COMPANION_INSERT(InvoicesCompanion, KP_INVOICES)
};

KP_DEFINE_COMPANION_INSERT(InvoicesCompanion, KP_INVOICES)

KP_RECORD_HASH(Invoice)
KP_RECORD_HASH(InvoicesCompanion)

} // namespace kp::db
