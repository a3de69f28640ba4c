#pragma once

// What a field member carries in the van today: the stock lines of the member's open van day
// (one line per product and unit, as VanStockRepository lists them). The dashboard shows only
// how many there are.

#include "core/result.h"

#include "database/database_handle.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kp {

/// The number of stock lines of the user's open van day in the business: 0 when a day is open
/// without movements, none when no day is open or the ledger cannot be read.
QCoro::Task<std::optional<int>> countVanItems(
    db::DatabaseHandle database, QString businessId, QString userId);

} // namespace kp
