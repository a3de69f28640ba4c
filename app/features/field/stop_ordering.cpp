/*
 * Puts stops into a short driving order and asks the device for a position. drivingOrder() splits
 * the indices into those with and without a point, builds a greedy tour over the first group,
 * shortens it by 2-opt and appends the second group unchanged. The functions on route stops reuse
 * that order, with visited stops kept in front when a whole route is sorted.
 * currentPhonePosition() turns refusals and failures of the device into a message for the user.
 */
#include "features/field/stop_ordering.h"

#include "core/translation_service.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace kp {

namespace {

/// A 2-opt reversal is made only when it shortens the path by more than this many metres, so
/// rounding noise between equal paths cannot make passes flip segments back and forth.
constexpr double kMinGainMeters = 0.01;
// Each pass tries every pair of positions, so this bounds the work. Stopping at the limit still
// leaves a complete tour, since reversals only rearrange it.
constexpr int kMaxPasses = 50;
constexpr int kPositionTimeLimitMs = 20000;

/// Greedy tour over the placed stops (indices into points). On equal distances the earlier
/// stop wins; a distance that is not a number never wins, and when no distance is a number
/// the first remaining stop is taken.
QVector<int> nearestNeighbourTour(const QVector<GeoPoint> &points, const QVector<int> &placed,
    const std::optional<GeoPoint> &start)
{
    QVector<int> remaining = placed;
    QVector<int> tour;
    tour.reserve(placed.size());
    GeoPoint current;
    if (start) {
        current = *start;
    } else {
        // Without a start the first placed stop leads the tour. This needs a non-empty list, which
        // drivingOrder() ensures by returning early below two placed stops.
        tour << remaining.takeFirst();
        current = points[tour.last()];
    }
    while (!remaining.isEmpty()) {
        qsizetype best = 0;
        double bestDistance = std::nan("");
        for (qsizetype k = 0; k < remaining.size(); ++k) {
            const double distance = haversineMeters(current, points[remaining[k]]);
            // The best distance begins as NaN, so the first real number replaces it and later ones
            // must be strictly smaller: NaN, 50, 50 picks the second stop.
            if (std::isnan(bestDistance) ? !std::isnan(distance) : distance < bestDistance) {
                best = k;
                bestDistance = distance;
            }
        }
        tour << remaining.takeAt(best);
        current = points[tour.last()];
    }
    return tour;
}

/// Improves the open path start → tour by 2-opt reversals, in place. Point 0 (the start point,
/// or the first stop without one) never moves. The distances between the path's points are
/// computed once: a pass then only looks them up, and the reversals move indices, not points.
void improveByTwoOpt(
    const QVector<GeoPoint> &points, QVector<int> &tour, const std::optional<GeoPoint> &start)
{
    QVector<GeoPoint> nodes;
    nodes.reserve(tour.size() + 1);
    if (start)
        nodes << *start;
    for (int index : tour)
        nodes << points[index];
    const qsizetype offset = start ? 1 : 0;
    const qsizetype n = nodes.size();
    // A full n × n table, row a and column b, filled on both sides of the diagonal. It grows with
    // the square of the stops: 100 stops and a start take 101 × 101 = 10201 entries.
    std::vector<double> between(size_t(n * n), 0.0);
    for (qsizetype a = 0; a < n; ++a) {
        for (qsizetype b = a + 1; b < n; ++b)
            between[size_t(a * n + b)] = between[size_t(b * n + a)]
                = haversineMeters(nodes[a], nodes[b]);
    }
    std::vector<qsizetype> path(static_cast<size_t>(n));
    std::iota(path.begin(), path.end(), 0);
    // Takes positions in the current path, not node numbers, so its answers follow each reversal.
    const auto d = [&](qsizetype i, qsizetype j) { return between[size_t(path[i] * n + path[j])]; };

    bool changed = true;
    for (int pass = 0; changed && pass < kMaxPasses; ++pass) {
        changed = false;
        for (qsizetype i = 1; i + 1 < n; ++i) {
            for (qsizetype j = i + 1; j < n; ++j) {
                const bool inner = j + 1 < n;
                // Reversing i..j changes only the two edges at its ends, as distances are the same
                // both ways. For points at 0, 20, 10 and 30 m on a line, i = 1 and j = 2 give 20 +
                // 20 before and 10 + 10 after, so the middle pair is swapped. When j is the last
                // point no edge follows it, because the path does not return. A NaN distance makes
                // the test below false and leaves the path alone.
                const double before = d(i - 1, i) + (inner ? d(j, j + 1) : 0);
                const double after = d(i - 1, j) + (inner ? d(i, j + 1) : 0);
                if (before > after + kMinGainMeters) {
                    std::reverse(path.begin() + i, path.begin() + j + 1);
                    // The tour lacks the start point, so with a start path position 1 is tour
                    // position 0. Both must be reversed together: path feeds the distances, tour
                    // is the result.
                    std::reverse(tour.begin() + (i - offset), tour.begin() + (j - offset) + 1);
                    changed = true;
                }
            }
        }
    }
}

} // namespace

QVector<int> drivingOrder(
    const QVector<std::optional<GeoPoint>> &points, const std::optional<GeoPoint> &start)
{
    // Kept as long as the input so that tour indices fit both lists. Slots without a point hold a
    // default value that is never read, as only placed indices reach the tour. For a point, none,
    // a point and no start, the result is 0, 2, 1.
    QVector<GeoPoint> known(points.size());
    QVector<int> placed;
    QVector<int> unplaced;
    for (int k = 0; k < int(points.size()); ++k) {
        if (points[k]) {
            known[k] = *points[k];
            placed << k;
        } else {
            unplaced << k;
        }
    }
    if (placed.size() < 2)
        return placed + unplaced;
    QVector<int> tour = nearestNeighbourTour(known, placed, start);
    improveByTwoOpt(known, tour, start);
    return tour + unplaced;
}

QVector<RouteStop> orderStopsByNearestNeighbour(
    const QVector<RouteStop> &stops, const std::optional<GeoPoint> &start)
{
    QVector<std::optional<GeoPoint>> points;
    points.reserve(stops.size());
    for (const RouteStop &stop : stops)
        points << stop.point();
    QVector<RouteStop> ordered;
    ordered.reserve(stops.size());
    // Each input index comes back exactly once, so no stop is lost or doubled, and stops without
    // coordinates end up last in their given order.
    for (int index : drivingOrder(points, start))
        ordered << stops[index];
    return ordered;
}

// Visited stops keep their shown order at the front and only the rest is sorted: with A and C
// visited, A, B, C, D becomes A, C and then B and D by distance. Without a start the sorting
// begins at the first unvisited stop that has coordinates, not at the last visited one.
QStringList routeAfterSorting(const QVector<RouteStop> &shown, const std::optional<GeoPoint> &start)
{
    QStringList ids;
    QVector<RouteStop> unvisited;
    for (const RouteStop &stop : shown) {
        if (stop.isVisited())
            ids << stop.customer.id;
        else
            unvisited << stop;
    }
    for (const RouteStop &stop : orderStopsByNearestNeighbour(unvisited, start))
        ids << stop.customer.id;
    return ids;
}

namespace {

/// The desktop has no position service: it only says so.
class DesktopPosition : public DevicePosition
{
public:
    bool isDesktop() const override { return true; }
    QCoro::Task<bool> serviceEnabled() override { co_return false; }
    QCoro::Task<LocationPermission> checkPermission() override
    {
        co_return LocationPermission::deniedForever;
    }
    QCoro::Task<LocationPermission> requestPermission() override
    {
        co_return LocationPermission::deniedForever;
    }
    QCoro::Task<GeoPoint> currentPosition(int) override
    {
        throw std::runtime_error("no position service on the desktop");
        // Not reached, but the co_return makes this a coroutine, so the exception travels in the
        // task and appears when it is awaited.
        co_return GeoPoint {};
    }
};

// A result carries either a message or a position; this builds the kind without a position.
PositionResult reason(const QString &message)
{
    return { message, std::nullopt };
}

} // namespace

DevicePosition &DevicePosition::platform()
{
    static DesktopPosition desktop;
    return desktop;
}

QCoro::Task<PositionResult> currentPhonePosition(DevicePosition &device)
{
    if (device.isDesktop())
        co_return reason(translate(QStringLiteral("Konum yalnız telefondan alınabilir.")));
    try {
        auto enabledTask = device.serviceEnabled();
        if (!co_await enabledTask)
            co_return reason(translate(
                QStringLiteral("Telefonun konum servisi kapalı. Ayarlardan açıp tekrar deneyin.")));
        auto checkTask = device.checkPermission();
        LocationPermission permission = co_await checkTask;
        // Only a plain denial is asked about again. The answer can be either kind of denial, so
        // both are tested after the request.
        if (permission == LocationPermission::denied) {
            auto requestTask = device.requestPermission();
            permission = co_await requestTask;
        }
        if (permission == LocationPermission::deniedForever)
            co_return reason(translate(
                QStringLiteral("Konum izni kalıcı olarak reddedilmiş. Telefon ayarları → "
                               "Uygulamalar → Kalvoren+ → İzinler bölümünden açabilirsiniz.")));
        if (permission == LocationPermission::denied)
            co_return reason(translate(QStringLiteral("Konum izni verilmedi.")));
        auto positionTask = device.currentPosition(kPositionTimeLimitMs);
        const GeoPoint position = co_await positionTask;
        co_return PositionResult { std::nullopt, position };
    } catch (...) { }
    // Reached only when one of the awaited device calls threw; the cause is dropped and the user
    // gets one general message.
    co_return reason(translate(QStringLiteral("Konum alınamadı. Açık alanda tekrar deneyin.")));
}

} // namespace kp
