// How short the route day's order is: 200 random days of 8 stops each, spread over a district
// of about 6 × 6 km with the phone somewhere inside it, ordered as "Konuma göre sırala" orders
// them (nearest neighbour, then 2-opt on the open path). Each day's order is compared with the
// best order found by trying all 8! orders from the phone's position. A member drives these
// kilometres every day: on average the chosen order may be at most 3 % longer than the best,
// and on no day more than 25 %. A fixed seed gives the same days every run. Run with ./dev bench.

#include "bench_verdict.h"

#include "features/field/stop_ordering.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cstdio>
#include <numeric>

using namespace kp;

namespace {

constexpr int kStops = 8;
constexpr int kDays = 200;

GeoPoint randomPoint(QRandomGenerator &random)
{
    return { 41.00 + random.bounded(0.054), 28.95 + random.bounded(0.071) };
}

/// The open path's length from the start through the stops in the given order.
double pathLength(
    const std::array<std::array<double, kStops + 1>, kStops + 1> &d, const QVector<int> &tour)
{
    double metres = 0;
    int from = kStops; // the phone
    for (int k : tour) {
        metres += d[from][k];
        from = k;
    }
    return metres;
}

} // namespace

int main()
{
    QRandomGenerator random(20261219);
    double excessSum = 0;
    double worstExcess = 0;
    int optimalDays = 0;
    for (int day = 0; day < kDays; ++day) {
        QVector<std::optional<GeoPoint>> points;
        QVector<GeoPoint> all;
        for (int k = 0; k < kStops; ++k) {
            all << randomPoint(random);
            points << all.last();
        }
        const GeoPoint phone = randomPoint(random);
        all << phone;
        std::array<std::array<double, kStops + 1>, kStops + 1> d {};
        for (int a = 0; a <= kStops; ++a)
            for (int b = 0; b <= kStops; ++b)
                d[a][b] = haversineMeters(all[a], all[b]);

        const double chosen = pathLength(d, drivingOrder(points, phone));
        QVector<int> perm(kStops);
        std::iota(perm.begin(), perm.end(), 0);
        double best = pathLength(d, perm);
        while (std::next_permutation(perm.begin(), perm.end()))
            best = std::min(best, pathLength(d, perm));

        const double excess = best > 0 ? chosen / best - 1 : 0;
        excessSum += excess;
        worstExcess = std::max(worstExcess, excess);
        if (excess < 1e-9)
            ++optimalDays;
    }
    const double mean = excessSum / kDays;
    std::printf("Route day order over %d random days of %d stops, against trying every order:\n",
        kDays, kStops);
    std::printf("  best order found on %d of %d days\n", optimalDays, kDays);
    std::printf(
        "  mean excess %.2f %% (target <= 3.00 %%) %s\n", mean * 100, bench::verdict(mean <= 0.03));
    std::printf("  worst excess %.2f %% (target <= 25.00 %%) %s\n", worstExcess * 100,
        bench::verdict(worstExcess <= 0.25));
    return bench::exitCode();
}
