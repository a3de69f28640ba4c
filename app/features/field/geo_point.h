#pragma once

// Positions on the earth as the field screens use them: a dealer's shop, the phone, a member
// on the map. Distances are great-circle distances on a sphere of the earth's mean radius,
// good to a few metres at the scale of a city route, with no map service and no network.

namespace kp {

/// Latitude and longitude in degrees.
struct GeoPoint
{
    double lat = 0;
    double lng = 0;
    bool operator==(const GeoPoint &o) const = default;
};

/// The great-circle distance in metres (haversine, earth radius 6 371 000 m). NaN when a
/// coordinate is not a number.
double haversineMeters(const GeoPoint &a, const GeoPoint &b);

/// Whether the pair can be a real place: both finite, |lat| ≤ 90, |lng| ≤ 180, and not exactly
/// (0, 0), the position a broken reading or an empty form gives, which lies in the open sea.
bool isPlausibleLocation(double lat, double lng);

} // namespace kp
