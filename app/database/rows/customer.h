#pragma once

#include "database/rows/record_macros.h"
#include "database/schema_catalogue.h"

namespace kp::db {

struct CustomersCompanion;

/// One row of `customers`: a customer of a business and the balance they owe.
struct Customer
{
    KP_ROW_RECORD(Customer, CustomersCompanion, KP_CUSTOMERS)
    KP_ROW_COPY_WITH(Customer, CustomersCompanion)
    KP_ROW_TO_COLUMNS()
};

/// A partial write of `customers`: each field present or absent.
struct CustomersCompanion
{
    KP_COMPANION(CustomersCompanion, Customer, KP_CUSTOMERS)
    KP_COMPANION_INSERT(CustomersCompanion, KP_CUSTOMERS)
};

KP_DEFINE_COMPANION_INSERT(CustomersCompanion, KP_CUSTOMERS)

KP_RECORD_HASH(Customer)
KP_RECORD_HASH(CustomersCompanion)

} // namespace kp::db
