#pragma once

#include "database/rows/record_macros.h"
#include "database/schema_catalogue.h"

namespace kp::db {

struct StockMovementsCompanion;

/// One row of `stock_movements`: one change of a product's stock.
struct StockMovement
{
    KP_ROW_RECORD(StockMovement, StockMovementsCompanion, KP_STOCK_MOVEMENTS)
};

/// A partial write of `stock_movements`: each field present or absent.
struct StockMovementsCompanion
{
    KP_COMPANION(StockMovementsCompanion, StockMovement, KP_STOCK_MOVEMENTS)
    KP_COMPANION_INSERT(StockMovementsCompanion, KP_STOCK_MOVEMENTS)
};

KP_DEFINE_COMPANION_INSERT(StockMovementsCompanion, KP_STOCK_MOVEMENTS)

KP_RECORD_HASH(StockMovement)
KP_RECORD_HASH(StockMovementsCompanion)

} // namespace kp::db
