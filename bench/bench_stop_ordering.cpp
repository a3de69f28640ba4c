// Ordering a long route by distance, as "Konuma göre sırala" does on the route day: 50, 200 and
// 500 dealers scattered over a district of Istanbul (about 12 × 10 km), with every tenth dealer
// without a stored position, ordered from the phone's position (nearest neighbour, then 2-opt
// passes until none gains or 50 have run). A fixed seed gives the same district every run. The
// ordering runs on the UI thread between the position read and the save, so the member waits
// for it with the screen frozen: a day's route must order in a few milliseconds, and even a
// route of hundreds of dealers in well under a second. Run with ./dev bench.

#include "features/field/stop_ordering.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

using namespace kp;

namespace {

QVector<RouteStop> district(int count)
{
    QRandomGenerator random(20261218);
    QVector<RouteStop> stops;
    stops.reserve(count);
    for (int k = 0; k < count; ++k) {
        RouteStop stop;
        stop.customer.id = QString::number(k);
        stop.customer.name = QStringLiteral("Bayi %1").arg(k);
        if (k % 10 != 9) {
            stop.customer.latitude = 40.98 + random.bounded(0.09);
            stop.customer.longitude = 28.95 + random.bounded(0.14);
        }
        stops << stop;
    }
    return stops;
}

void orderRoute(benchmark::State &state)
{
    const QVector<RouteStop> stops = district(int(state.range(0)));
    const GeoPoint phone { 41.0, 29.0 };
    for (auto _ : state) {
        QVector<RouteStop> ordered = orderStopsByNearestNeighbour(stops, phone);
        benchmark::DoNotOptimize(ordered.data());
    }
}

} // namespace

BENCHMARK(orderRoute)
    ->Arg(50)
    ->Arg(200)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
