#pragma once

// A short driving order for the stops still to visit, from where the phone is: greedy nearest
// neighbour, then 2-opt segment reversals on the open path (there is no leg back to the start).
// Stops without a stored position cannot be placed and go last, in the order they came.
//
//   const PositionResult here = co_await currentPhonePosition();
//   QVector<RouteStop> ordered = orderStopsByNearestNeighbour(unvisited, here.position);
//
// The work is quadratic in the number of placed stops per pass, and at most 50 passes run, so
// a long route still orders in bounded time (bench/bench_stop_ordering.cpp).

#include "features/field/geo_point.h"
#include "features/field/route_stop.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kp {

/// The positions of the stops in their given order (none for a stop without one) turned into
/// a driving order: the indices of the placed stops in tour order, then the indices of the
/// stops without a position in their given order. With a start point the tour begins at the
/// stop nearest to it (2-opt may still move that one); without, it begins at the first placed
/// stop, which stays first. Fewer than 2 placed stops are returned as they came.
QVector<int> drivingOrder(
    const QVector<std::optional<GeoPoint>> &points, const std::optional<GeoPoint> &start);

/// The same stops in driving order (drivingOrder over their shop positions); the input list
/// is not changed.
QVector<RouteStop> orderStopsByNearestNeighbour(
    const QVector<RouteStop> &stops, const std::optional<GeoPoint> &start = std::nullopt);

/// The dealer ids of a route after "Konuma göre sırala": the visited stops in their shown
/// order, then the unvisited ones in driving order from the start point (from their first
/// placed stop without one). RouteRepository::saveStopOrder stores it as positions 1..n.
QStringList routeAfterSorting(
    const QVector<RouteStop> &shown, const std::optional<GeoPoint> &start);

/// The phone's position, or the translated reason why there is none: exactly one is set.
struct PositionResult
{
    std::optional<QString> message;
    std::optional<GeoPoint> position;
};

/// The location permission as the platform reports it.
enum class LocationPermission { denied, deniedForever, whileInUse, always };

/// The device's position service. The desktop build has none: there, isDesktop() answers true
/// and nothing else is asked.
class DevicePosition
{
public:
    virtual ~DevicePosition() = default;
    virtual bool isDesktop() const = 0;
    virtual QCoro::Task<bool> serviceEnabled() = 0;
    virtual QCoro::Task<LocationPermission> checkPermission() = 0;
    virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    /// A high-accuracy reading within the time limit; throws when none comes.
    virtual QCoro::Task<GeoPoint> currentPosition(int timeLimitMs) = 0;

    /// This platform's service: on the desktop one that only says it is a desktop.
    static DevicePosition &platform();
};

/// Reads the phone's position: on a desktop "Konum yalnız telefondan alınabilir." without
/// asking anything; otherwise checks the service and the permission (asking once when it is
/// denied) and reads the position within 20 s. Every reason comes translated; any error of
/// the reading gives "Konum alınamadı. Açık alanda tekrar deneyin.".
QCoro::Task<PositionResult> currentPhonePosition(
    DevicePosition &device = DevicePosition::platform());

} // namespace kp
