// Reading a dealer's shop position from what a user pastes, and following short links over a
// server of our own on loopback: every kind of maps link parsed, implausible pairs passed over,
// redirects followed by hand, and the bounds that keep a stranger's link harmless (only http
// and https, about 1 MiB of body, a deadline for the whole resolution).

#include "features/field/dealer_location_links.h"
#include "features/field/dealer_location_resolver.h"
#include "support/await_task.h"
#include "support/loopback_http_server.h"

#include <gtest/gtest.h>

namespace kp::test {
namespace {

std::optional<GeoPoint> at(double lat, double lng)
{
    return GeoPoint { lat, lng };
}

TEST(DealerLocationLinks, EveryKindOfLinkGivesItsPlace)
{
    struct Case
    {
        const char *text;
        std::optional<GeoPoint> point;
    };
    const Case cases[] = {
        // The place pin wins over the map centre of the same long link.
        { "https://www.google.com/maps/place/Bakkal/@38.3601,33.9502,17z/"
          "data=!3m1!4b1!4m5!3m4!1s0x0:0x0!8m2!3d38.3712!4d33.9734",
            at(38.3712, 33.9734) },
        { "https://maps.google.com/?q=38.37123%2C33.97456", at(38.37123, 33.97456) },
        { "https://maps.google.com/maps?ll=41.0082,28.9784&z=15", at(41.0082, 28.9784) },
        { "https://www.google.com/maps/dir/?api=1&destination=39.92,32.85", at(39.92, 32.85) },
        { "https://maps.apple.com/?daddr=37.8746,32.4932", at(37.8746, 32.4932) },
        { "geo:36.8969,30.7133?z=17", at(36.8969, 30.7133) },
        { "https://www.google.com/maps/@40.1885,29.0610,15z", at(40.1885, 29.061) },
        { "  38.370, 33.970 ", at(38.37, 33.97) },
        { "-33.868, 151.209", at(-33.868, 151.209) },
        // Two decimals are not typed coordinates.
        { "38.37, 33.97", std::nullopt },
        // A latitude beyond 90 at the centre: the next pattern is tried, none is left.
        { "https://www.google.com/maps/@91.0000,33.1000,15z", std::nullopt },
        // An implausible pin falls through to the centre of the same link.
        { "https://x/@38.1000,33.2000,15z/data=!3d95.1!4d33.2", at(38.1, 33.2) },
        { "https://maps.google.com/?q=0.0,0.0", std::nullopt },
        { "https://maps.google.com/?q=10.5,181.5", std::nullopt },
        { "geo:38,33", std::nullopt },
        { "Bakkal Ahmet", std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseMapLinkCoordinates(QString::fromUtf8(c.text)), c.point);
    }
    EXPECT_EQ(decodeLinkText(QStringLiteral("a%2Cb+c")), QStringLiteral("a,b+c"));
    EXPECT_EQ(decodeLinkText(QStringLiteral("100%")), QStringLiteral("100%"));
    EXPECT_EQ(findUrlInText(QStringLiteral("Bak: https://maps.app.goo.gl/abc burada")),
        std::optional(QStringLiteral("https://maps.app.goo.gl/abc")));
    EXPECT_EQ(findUrlInText(QStringLiteral("ftp://example.com/x")), std::nullopt);
    EXPECT_EQ(coordinatesFromPageBody(QStringLiteral("…center=38.3712%2C33.9734&zoom=…")),
        at(38.3712, 33.9734));
    EXPECT_EQ(coordinatesFromPageBody(QStringLiteral("<a href='/@0.0,0.0'>")), std::nullopt);
}

class MapLinkResolverTest : public ::testing::Test
{
protected:
    std::optional<GeoPoint> resolve(const QString &text, MapLinkResolver::Limits limits = {})
    {
        return awaitTask(MapLinkResolver(limits).resolve(text));
    }
    LoopbackHttpServer server;
};

TEST_F(MapLinkResolverTest, AShortLinkIsFollowedThroughItsRedirectsWithoutReadingPages)
{
    server.redirect("/kisa", "/ara");
    server.redirect("/ara", server.url("/maps/place/x/data=!3d38.3712!4d33.9734").toUtf8(), 301);
    server.answer("/maps/place/x/data=!3d38.3712!4d33.9734", { 200, {}, "should never be read" });
    EXPECT_EQ(resolve(QStringLiteral("Dükkan: ") + server.url("/kisa")), at(38.3712, 33.9734));
    EXPECT_EQ(server.requests("/kisa"), 1);
    EXPECT_EQ(server.requests("/ara"), 1);
    EXPECT_EQ(server.requests("/maps/place/x/data=!3d38.3712!4d33.9734"), 0);
    EXPECT_EQ(server.lastHeader("user-agent"), MapLinkResolver::userAgent());
}

TEST_F(MapLinkResolverTest, APageWithoutCoordinatesInItsLinkIsSearched)
{
    server.redirect("/kisa", "/sayfa");
    server.answer("/sayfa",
        { 200, { { "Content-Type", "text/html" } },
            "<html><meta "
            "content=\"https://maps.google.com/maps/api/"
            "staticmap?center=37.8746%2C32.4932&amp;zoom=15\"></html>" });
    EXPECT_EQ(resolve(server.url("/kisa")), at(37.8746, 32.4932));
    server.answer("/bos", { 200, {}, "<html>nothing here</html>" });
    EXPECT_EQ(resolve(server.url("/bos")), std::nullopt);
    server.answer("/yok", { 404, {}, "<a href='/@38.1,33.2'>" });
    EXPECT_EQ(resolve(server.url("/yok")), std::nullopt) << "an error page is not a place";
}

TEST_F(MapLinkResolverTest, SevenRedirectsGiveNothingAfterTheSixth)
{
    for (int i = 0; i < 7; ++i)
        server.redirect("/r" + QByteArray::number(i), "/r" + QByteArray::number(i + 1));
    server.answer("/r7", { 200, {}, "/@38.1000,33.2000" });
    EXPECT_EQ(resolve(server.url("/r0")), std::nullopt);
    EXPECT_EQ(server.totalRequests(), 6);
    EXPECT_EQ(server.requests("/r7"), 0);
}

TEST_F(MapLinkResolverTest, OnlyWebLinksAreFollowed)
{
    EXPECT_EQ(resolve(QStringLiteral("ftp://127.0.0.1:%1/x").arg(server.port())), std::nullopt);
    server.redirect("/ftp", "ftp://127.0.0.1/x/@38.1000,33.2000");
    server.redirect("/dosya", "file:///etc/passwd");
    EXPECT_EQ(resolve(server.url("/ftp")), std::nullopt)
        << "coordinates in a link of another scheme are not taken either";
    EXPECT_EQ(resolve(server.url("/dosya")), std::nullopt);
    EXPECT_EQ(server.requests("/ftp"), 1);
}

TEST_F(MapLinkResolverTest, ABodyBeyondTheLimitGivesNothing)
{
    QByteArray huge(5 * 1024 * 1024, 'x');
    huge.append("/@38.1000,33.2000");
    server.answer("/buyuk", { 200, {}, huge });
    server.answer("/akan", { 200, {}, huge, false, true });
    EXPECT_EQ(resolve(server.url("/buyuk")), std::nullopt) << "announced length";
    EXPECT_EQ(resolve(server.url("/akan")), std::nullopt) << "no announced length";

    // Just under the limit the same page is read.
    QByteArray fits(1024 * 1024 - 40, 'x');
    fits.append("/@38.1000,33.2000");
    server.answer("/sigar", { 200, {}, fits, false, true });
    EXPECT_EQ(resolve(server.url("/sigar")), at(38.1, 33.2));
}

TEST_F(MapLinkResolverTest, ASlowServerIsLeftAtTheDeadline)
{
    server.answer("/yavas", { 200, {}, QByteArray(4000, 'x') + "/@38.1000,33.2000", true });
    MapLinkResolver::Limits limits;
    limits.timeoutMs = 400;
    // The dribbling body never ends: only the resolution's own deadline lets the call return.
    EXPECT_EQ(resolve(server.url("/yavas"), limits), std::nullopt);
    EXPECT_GE(server.requests("/yavas"), 1);
    EXPECT_EQ(MapLinkResolver::Limits {}.timeoutMs, 10'000);
    EXPECT_EQ(MapLinkResolver::Limits {}.maxBodyBytes, 1024 * 1024);
}

} // namespace
} // namespace kp::test
