#pragma once

// One stop of a route day: a dealer due that day and what the member recorded there. The
// route day, its map, the day end and the member's day all work on these pairs.

#include "features/field/geo_point.h"

#include "database/rows/records.h"

#include <optional>

namespace kp {

struct RouteStop
{
    db::Customer customer;
    /// The dealer's visit of the route's day; none while the dealer has not been visited.
    std::optional<db::RouteVisit> visit;

    bool isVisited() const { return visit.has_value(); }
    /// Both coordinates are stored.
    bool hasCoordinates() const
    {
        return customer.latitude.has_value() && customer.longitude.has_value();
    }
    /// The shop's position when both coordinates are stored.
    std::optional<GeoPoint> point() const
    {
        if (!hasCoordinates())
            return std::nullopt;
        return GeoPoint { *customer.latitude, *customer.longitude };
    }
    bool operator==(const RouteStop &o) const = default;
};

} // namespace kp
