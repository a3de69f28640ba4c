#include "features/field/geo_point.h"

#include <algorithm>
#include <cmath>

namespace kp {

namespace {

constexpr double kPi = 3.141592653589793;
/// Twice the earth's mean radius of 6 371 000 m.
constexpr double kEarthDiameterMeters = 12742000.0;

double radians(double degrees)
{
    return degrees * kPi / 180.0;
}

} // namespace

double haversineMeters(const GeoPoint &a, const GeoPoint &b)
{
    const double lat1 = radians(a.lat);
    const double lat2 = radians(b.lat);
    const double halfLat = std::sin((lat2 - lat1) / 2);
    const double halfLng = std::sin((radians(b.lng) - radians(a.lng)) / 2);
    const double h = halfLat * halfLat + std::cos(lat1) * std::cos(lat2) * halfLng * halfLng;
    // Rounding can push h of two antipodal points a hair above 1, where asin has no value.
    return kEarthDiameterMeters * std::asin(std::min(std::sqrt(h), 1.0));
}

bool isPlausibleLocation(double lat, double lng)
{
    if (!std::isfinite(lat) || !std::isfinite(lng))
        return false;
    if (std::abs(lat) > 90 || std::abs(lng) > 180)
        return false;
    return !(lat == 0 && lng == 0);
}

} // namespace kp
