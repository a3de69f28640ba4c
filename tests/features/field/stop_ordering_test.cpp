// Great-circle distances, the driving order of a route's stops (nearest neighbour, then 2-opt
// on the open path, stops without a position last) and the reading of the phone's position.

#include "features/field/stop_ordering.h"

#include "support/await_task.h"
#include "support/qstring_printing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include <QSet>

namespace kp::test {
namespace {

TEST(GeoDistance, HaversineMetres)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char *what;
        GeoPoint a, b;
        double metres;
    };
    const Case cases[] = {
        { "one degree of latitude along a meridian", { 0, 0 }, { 1, 0 }, 111194.93 },
        { "a quarter turn of the equator and back: half the globe", { 0, 0 }, { 0, 180 },
            20015086.80 },
        { "a hundredth of a degree of longitude in Istanbul", { 41, 29 }, { 41, 29.01 }, 839.20 },
        { "antipodes of Istanbul: h reaches 1, no NaN", { 41, 29 }, { -41, -151 }, 20015086.80 },
        { "pole to pole", { 90, 0 }, { -90, 0 }, 20015086.80 },
        { "Istanbul to Ankara", { 41.0082, 28.9784 }, { 39.9334, 32.8597 }, 349355.74 },
        { "the same point", { 41, 29 }, { 41, 29 }, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(haversineMeters(c.a, c.b), c.metres, 0.01);
        EXPECT_NEAR(haversineMeters(c.b, c.a), c.metres, 0.01);
    }
    EXPECT_TRUE(std::isnan(haversineMeters({ nan, 29 }, { 41, 29 })));
}

TEST(GeoDistance, PlausibleLocations)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double lat, lng;
        bool plausible;
    };
    const Case cases[] = {
        { 41.0082, 28.9784, true },
        { 90, 180, true },
        { -90, -180, true },
        { 0, 0.0001, true },
        { 0, 0, false }, // what a broken reading or an empty form gives
        { -0.0, 0, false },
        { 90.0001, 0, false },
        { 0, -180.0001, false },
        { nan, 29, false },
        { 41, inf, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat << ", " << c.lng);
        EXPECT_EQ(isPlausibleLocation(c.lat, c.lng), c.plausible);
    }
}

/// Stops on a small grid near the equator: one unit is 0.001° (about 111 m) north or east, so
/// distances there are the grid's plain distances times 111.19 m.
class StopOrderingTest : public ::testing::Test
{
protected:
    static GeoPoint at(double east, double north)
    {
        return { 0.5 + north / 1000, 30 + east / 1000 };
    }

    static RouteStop stop(const QString &id, std::optional<GeoPoint> point)
    {
        RouteStop s;
        s.customer.id = id;
        s.customer.name = id;
        if (point) {
            s.customer.latitude = point->lat;
            s.customer.longitude = point->lng;
        }
        return s;
    }

    static QStringList ids(const QVector<RouteStop> &stops)
    {
        QStringList out;
        for (const RouteStop &s : stops)
            out << s.customer.id;
        return out;
    }

    /// The open path's length from the start through the placed points in the given order.
    static double pathLength(const QVector<std::optional<GeoPoint>> &points,
        const QVector<int> &tour, const GeoPoint &start)
    {
        double metres = 0;
        GeoPoint from = start;
        for (int k : tour) {
            if (!points[k])
                continue;
            metres += haversineMeters(from, *points[k]);
            from = *points[k];
        }
        return metres;
    }

    /// The greedy tour alone, by its plain rule: the nearest remaining placed point each time.
    static QVector<int> greedyTour(
        const QVector<std::optional<GeoPoint>> &points, const GeoPoint &start)
    {
        QVector<int> greedy;
        QVector<int> left;
        for (int k = 0; k < points.size(); ++k)
            if (points[k])
                left << k;
        GeoPoint from = start;
        while (!left.isEmpty()) {
            qsizetype best = 0;
            for (qsizetype k = 1; k < left.size(); ++k)
                if (haversineMeters(from, *points[left[k]])
                    < haversineMeters(from, *points[left[best]]))
                    best = k;
            greedy << left.takeAt(best);
            from = *points[greedy.last()];
        }
        return greedy;
    }
};

TEST_F(StopOrderingTest, FromTheStartPointStopsWithoutPositionGoLast)
{
    // All to the east of the start, at 3, 1 and 2 units; 2-opt finds nothing shorter than
    // driving outwards.
    const QVector<RouteStop> stops { stop("far", at(3, 0)), stop("no-pos-1", std::nullopt),
        stop("near", at(1, 0)), stop("no-pos-2", std::nullopt), stop("middle", at(2, 0)) };
    const QVector<RouteStop> given = stops;
    EXPECT_EQ(ids(orderStopsByNearestNeighbour(stops, at(0, 0))),
        (QStringList { "near", "middle", "far", "no-pos-1", "no-pos-2" }));
    EXPECT_EQ(stops, given); // the input is not changed

    // Without a start point the first stop with a position stays first.
    EXPECT_EQ(ids(orderStopsByNearestNeighbour(stops)),
        (QStringList { "far", "middle", "near", "no-pos-1", "no-pos-2" }));
}

TEST_F(StopOrderingTest, TwoOptUndoesTheGreedyDetour)
{
    // Start S at (0, 0); stops A (0, 2), B (2, 2), C (-2, -1), D (0, -1), E (1, -1) in grid
    // units (x east, y north).
    //
    // Nearest neighbour from S: D 1 (A 2, B 2.83, C 2.24, E 1.41); from D: E 1 (C 2, A 3,
    // B 3.61); from E: C 3 (A 3.16, B 3.16); from C: A 3.61 (B 5); then B. Tour D E C A B,
    // length 1 + 1 + 3 + 3.61 + 2 = 10.61.
    //
    // 2-opt over the points S D E C A B, first pass: i = 1, j = 2 compares d(S,D) + d(E,C) =
    // 1 + 3 = 4 with d(S,E) + d(D,C) = 1.41 + 2 = 3.41 and reverses D E: S E D C A B. No other
    // pair then gains (i = 1, j = 3: 1.41 + 3.61 = 5.02 against d(S,C) + d(E,A) = 2.24 + 3.16;
    // i = 2, j = 3: 1 + 3.61 against 3 + 3; the tails only lengthen the first leg), and the
    // second pass changes nothing. Result E D C A B, length 1.41 + 1 + 2 + 3.61 + 2 = 10.02.
    const QVector<RouteStop> stops { stop("A", at(0, 2)), stop("B", at(2, 2)),
        stop("C", at(-2, -1)), stop("D", at(0, -1)), stop("E", at(1, -1)) };
    EXPECT_EQ(ids(orderStopsByNearestNeighbour(stops, at(0, 0))),
        (QStringList { "E", "D", "C", "A", "B" }));
}

TEST_F(StopOrderingTest, SortingARouteKeepsTheVisitedStopsAtItsHead)
{
    RouteStop visitedFar = stop("visited-far", at(9, 0));
    visitedFar.visit = db::RouteVisit {};
    RouteStop visitedUnplaced = stop("visited-unplaced", std::nullopt);
    visitedUnplaced.visit = db::RouteVisit {};
    const QVector<RouteStop> shown { stop("far", at(3, 0)), visitedFar,
        stop("unplaced", std::nullopt), visitedUnplaced, stop("near", at(1, 0)) };
    EXPECT_EQ(routeAfterSorting(shown, at(0, 0)),
        (QStringList { "visited-far", "visited-unplaced", "near", "far", "unplaced" }));
    EXPECT_EQ(routeAfterSorting(shown, std::nullopt),
        (QStringList { "visited-far", "visited-unplaced", "far", "near", "unplaced" }));
}

TEST_F(StopOrderingTest, EqualDistancesTakeTheEarlierStop)
{
    const RouteStop east = stop("east", at(1, 0));
    const RouteStop west = stop("west", at(-1, 0));
    EXPECT_EQ(ids(orderStopsByNearestNeighbour({ east, west }, at(0, 0))),
        (QStringList { "east", "west" }));
    EXPECT_EQ(ids(orderStopsByNearestNeighbour({ west, east }, at(0, 0))),
        (QStringList { "west", "east" }));
}

TEST_F(StopOrderingTest, FewerThanTwoPlacedStopsComeBackAsTheyWere)
{
    EXPECT_TRUE(orderStopsByNearestNeighbour({}, at(0, 0)).isEmpty());
    const QVector<RouteStop> stops { stop("no-pos-1", std::nullopt), stop("placed", at(5, 5)),
        stop("no-pos-2", std::nullopt) };
    EXPECT_EQ(ids(orderStopsByNearestNeighbour(stops, at(0, 0))),
        (QStringList { "placed", "no-pos-1", "no-pos-2" }));
}

TEST_F(StopOrderingTest, TheDrivingOrderIsNeverLongerThanTheGreedyOne)
{
    // A winding street of 40 stops: whatever 2-opt does, every stop is kept once and the open
    // path is not longer than the greedy tour it started from.
    QVector<std::optional<GeoPoint>> points;
    for (int k = 0; k < 40; ++k)
        points << at((k * 37) % 11 - 5, (k * 53) % 13 - 6);
    points[7] = std::nullopt;
    const GeoPoint start = at(0, 0);
    const QVector<int> order = drivingOrder(points, start);

    QVector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    QVector<int> all(40);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(sorted, all);
    EXPECT_EQ(order.last(), 7);

    EXPECT_LE(pathLength(points, order, start),
        pathLength(points, greedyTour(points, start), start) + 0.01);
}

TEST_F(StopOrderingTest, ARouteDayOfTwelvePlacedAndTwoUnplacedDealers)
{
    // Twelve shops scattered over a few streets of a district (in grid units of about 111 m),
    // listed in route-position order, with two dealers without a stored position among them.
    const struct
    {
        const char *id;
        std::optional<GeoPoint> point;
    } dealers[] = {
        { "d01", at(14, 3) },
        { "d02", at(-6, 9) },
        { "d03", at(2, -11) },
        { "no-pos-a", std::nullopt },
        { "d04", at(9, 9) },
        { "d05", at(-13, -4) },
        { "d06", at(5, 1) },
        { "d07", at(-2, 15) },
        { "no-pos-b", std::nullopt },
        { "d08", at(11, -7) },
        { "d09", at(-9, -12) },
        { "d10", at(1, 6) },
        { "d11", at(-4, -1) },
        { "d12", at(16, 12) },
    };
    QVector<RouteStop> day;
    QVector<std::optional<GeoPoint>> points;
    for (const auto &d : dealers) {
        day << stop(QString::fromLatin1(d.id), d.point);
        points << d.point;
    }
    const GeoPoint phone = at(0, 0);

    const QStringList route = routeAfterSorting(day, phone);
    ASSERT_EQ(route.size(), 14);
    EXPECT_EQ(QSet<QString>(route.cbegin(), route.cend()).size(), 14); // each dealer once
    EXPECT_EQ(route.mid(12), (QStringList { "no-pos-a", "no-pos-b" }));

    QVector<int> tour;
    for (const QString &id : route)
        tour << int(std::find_if(day.cbegin(), day.cend(), [&](const RouteStop &s) {
            return s.customer.id == id;
        }) - day.cbegin());
    const double chosen = pathLength(points, tour, phone);
    const double greedy = pathLength(points, greedyTour(points, phone), phone);
    EXPECT_LE(chosen, greedy + 0.01);
    // The greedy tour itself is worth beating here: the route-position order is far longer.
    QVector<int> listed(14);
    std::iota(listed.begin(), listed.end(), 0);
    EXPECT_LT(greedy, pathLength(points, listed, phone));
}

/// A phone whose position service answers as the test says.
class ScriptedPosition : public DevicePosition
{
public:
    bool desktop = false;
    bool enabled = true;
    LocationPermission first = LocationPermission::whileInUse;
    LocationPermission afterAsking = LocationPermission::whileInUse;
    bool fails = false;
    int asked = 0;

    bool isDesktop() const override { return desktop; }
    QCoro::Task<bool> serviceEnabled() override { co_return enabled; }
    QCoro::Task<LocationPermission> checkPermission() override { co_return first; }
    QCoro::Task<LocationPermission> requestPermission() override
    {
        ++asked;
        co_return afterAsking;
    }
    QCoro::Task<GeoPoint> currentPosition(int) override
    {
        if (fails)
            throw std::runtime_error("timeout");
        co_return GeoPoint { 41.0, 29.0 };
    }
};

TEST(PhonePosition, ReasonsAndTheReading)
{
    using P = LocationPermission;
    struct Case
    {
        const char *what;
        bool desktop, enabled;
        P first, afterAsking;
        bool fails;
        const char *message; // none: the position is read
        int asked;
    };
    const Case cases[] = {
        { "desktop", true, true, P::always, P::always, false, "Konum yalnız telefondan alınabilir.",
            0 },
        { "service off", false, false, P::always, P::always, false,
            "Telefonun konum servisi kapalı. Ayarlardan açıp tekrar deneyin.", 0 },
        { "denied, then refused when asked", false, true, P::denied, P::denied, false,
            "Konum izni verilmedi.", 1 },
        { "denied, then granted when asked", false, true, P::denied, P::whileInUse, false, nullptr,
            1 },
        { "denied for ever: not asked again", false, true, P::deniedForever, P::always, false,
            "Konum izni kalıcı olarak reddedilmiş. Telefon ayarları → Uygulamalar → Kalvoren+ → "
            "İzinler bölümünden açabilirsiniz.",
            0 },
        { "the reading fails", false, true, P::always, P::always, true,
            "Konum alınamadı. Açık alanda tekrar deneyin.", 0 },
        { "granted", false, true, P::always, P::always, false, nullptr, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPosition device;
        device.desktop = c.desktop;
        device.enabled = c.enabled;
        device.first = c.first;
        device.afterAsking = c.afterAsking;
        device.fails = c.fails;
        const PositionResult result = awaitTask(currentPhonePosition(device));
        if (c.message) {
            EXPECT_EQ(result.message, QString::fromUtf8(c.message));
            EXPECT_EQ(result.position, std::nullopt);
        } else {
            EXPECT_EQ(result.message, std::nullopt);
            EXPECT_EQ(result.position, (GeoPoint { 41.0, 29.0 }));
        }
        EXPECT_EQ(device.asked, c.asked);
    }
    // The desktop build's own service only says it is a desktop.
    EXPECT_EQ(awaitTask(currentPhonePosition()).message,
        QStringLiteral("Konum yalnız telefondan alınabilir."));
}

} // namespace
} // namespace kp::test
