#pragma once

// The counts of orders and sync conflicts that the home shows as pending work. Each is one
// COUNT on the database thread.

#include "core/result.h"

#include "database/database_handle.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace kp {

/// The business's orders that are not deleted, whatever their status.
QCoro::Task<Result<int>> countOrders(db::DatabaseHandle database, QString businessId);

/// The business's orders that still wait for delivery: not deleted and in status "draft",
/// "ready" or "shipped".
QCoro::Task<Result<int>> countOpenOrders(db::DatabaseHandle database, QString businessId);

/// The business's sync conflicts that nobody has resolved yet (`resolution` IS NULL).
QCoro::Task<Result<int>> countOpenConflicts(db::DatabaseHandle database, QString businessId);

} // namespace kp
