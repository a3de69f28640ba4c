#pragma once

#include "database/rows/record_macros.h"
#include "database/schema_catalogue.h"

namespace kp::db {

struct RouteVisitsCompanion;

/// One row of `route_visits`: a visit to a customer on a route day.
struct RouteVisit
{
    KP_ROW_RECORD(RouteVisit, RouteVisitsCompanion, KP_ROUTE_VISITS)
};

/// A partial write of `route_visits`: each field present or absent.
struct RouteVisitsCompanion
{
    KP_COMPANION(RouteVisitsCompanion, RouteVisit, KP_ROUTE_VISITS)
    KP_COMPANION_INSERT(RouteVisitsCompanion, KP_ROUTE_VISITS)
};

KP_DEFINE_COMPANION_INSERT(RouteVisitsCompanion, KP_ROUTE_VISITS)

KP_RECORD_HASH(RouteVisit)
KP_RECORD_HASH(RouteVisitsCompanion)

} // namespace kp::db
