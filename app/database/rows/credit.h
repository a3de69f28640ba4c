#pragma once

#include "database/rows/record_macros.h"
#include "database/schema_catalogue.h"

namespace kp::db {

struct CreditsCompanion;

/// One row of `credits`: an amount a customer owes on credit.
struct Credit
{
    KP_ROW_RECORD(Credit, CreditsCompanion, KP_CREDITS)
    KP_ROW_COPY_WITH(Credit, CreditsCompanion)
    KP_ROW_TO_COLUMNS()
};

/// A partial write of `credits`: each field present or absent.
struct CreditsCompanion
{
    KP_COMPANION(CreditsCompanion, Credit, KP_CREDITS)
    KP_COMPANION_INSERT(CreditsCompanion, KP_CREDITS)
};

KP_DEFINE_COMPANION_INSERT(CreditsCompanion, KP_CREDITS)

KP_RECORD_HASH(Credit)
KP_RECORD_HASH(CreditsCompanion)

} // namespace kp::db
