#pragma once

#include "database/rows/record_macros.h"
#include "database/schema_catalogue.h"

namespace kp::db {

struct PaymentsCompanion;

/// One row of `payments`: a payment received against a credit.
struct Payment
{
    KP_ROW_RECORD(Payment, PaymentsCompanion, KP_PAYMENTS)
};

/// A partial write of `payments`: each field present or absent.
struct PaymentsCompanion
{
    KP_COMPANION(PaymentsCompanion, Payment, KP_PAYMENTS)
    KP_COMPANION_INSERT(PaymentsCompanion, KP_PAYMENTS)
};

KP_DEFINE_COMPANION_INSERT(PaymentsCompanion, KP_PAYMENTS)

KP_RECORD_HASH(Payment)
KP_RECORD_HASH(PaymentsCompanion)

} // namespace kp::db
