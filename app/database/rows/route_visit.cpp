/*
 * Generates the out-of-line code behind the route visit record and companion.
 */
#include "database/rows/route_visit.h"

#include "database/rows/record_ops.h"

namespace kp::db {

KP_DEFINE_ROW_RECORD(RouteVisit, KP_ROUTE_VISITS)
KP_DEFINE_COMPANION(RouteVisitsCompanion)

} // namespace kp::db
