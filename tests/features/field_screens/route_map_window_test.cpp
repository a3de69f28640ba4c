// The route map in the app's router view, its tiles served by a tile server of our own on
// loopback (never the public one): with no stops the middle of Turkey at zoom 6; with a route
// of five stops every located stop numbered on the street map, the dashed line through them,
// the attribution in its corner and the day's card; a tapped stop fills the card. Pictures at
// 1280×720 and 800×600 when KP_SCREENSHOT_DIR names a folder (run under Xvfb with
// QT_QPA_PLATFORM=xcb for the real look).

#include "features/field/field_window_fixture.h"
#include "features/field_screens/street_tiles.h"

#include "core/preferences.h"
#include "core/state_holders.h"
#include "features/field/map_tile_store.h"
#include "features/field/map_viewport.h"
#include "features/field/route_repository.h"
#include "shell/routes/router.h"
#include "support/loopback_http_server.h"
#include "support/qml_harness.h"
#include "support/temp_dir.h"
#include "ui/ledger_screen_session.h"
#include "ui/snack_bars.h"

#include <QDir>
#include <QQuickItem>

namespace kp::test {
namespace {

class RouteMapWindow : public FieldWindowFixture
{
protected:
    void SetUp() override
    {
        FieldWindowFixture::SetUp();
        Preferences::instance().setValue(MapTileStore::addressKey(), tiles.url("/{z}/{x}/{y}.png"));
        MapTileStore::instance().setCacheFolder(cache.file(QStringLiteral("tiles")));
        tiles.fallback([](const QByteArray &path) {
            return LoopbackHttpServer::Answer { 200, { { "Content-Type", "image/png" } },
                streetTilePng(path) };
        });
    }
    void TearDown() override
    {
        MapTileStore::instance().setCacheFolder({});
        FieldWindowFixture::TearDown();
    }
    MapViewport *camera(QmlHarness &h)
    {
        return h.root()->window()->contentItem()->findChild<MapViewport *>();
    }
    /// Every tile the view covers is drawn from a file of the cache.
    bool tilesDrawn(QmlHarness &h)
    {
        QQuickItem *repeater = h.findByObjectName(QStringLiteral("mapTiles"));
        MapViewport *c = camera(h);
        if (!repeater || !c)
            return false;
        int ready = 0;
        for (QQuickItem *item : repeater->parentItem()->childItems())
            if (item->inherits("QQuickImage") && item->property("status").toInt() == 1)
                ++ready;
        return ready > 0 && ready == c->tiles().size();
    }

    LoopbackHttpServer tiles;
    TempDir cache;
};

TEST_F(RouteMapWindow, AnEmptyDayShowsTurkeyAtZoomSixFromTheLoopbackTiles)
{
    for (const QSize size : { QSize(1280, 720), QSize(800, 600) }) {
        SCOPED_TRACE(size.width());
        QmlHarness h(size);
        ASSERT_TRUE(h.load(QStringLiteral("RouterView { anchors.fill: parent }")));
        Router::instance().push(QStringLiteral("/orders/route-map"));
        ASSERT_TRUE(h.waitFor(
            [&] { return h.findText(QStringLiteral("Bugün 0 durak · 0 uğrandı")) != nullptr; }));
        EXPECT_NE(h.findText(QStringLiteral("Bugün için durak yok")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("Saha Haritası")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("© OpenStreetMap katkıcıları")), nullptr);
        ASSERT_NE(camera(h), nullptr);
        EXPECT_EQ(camera(h)->zoom(), 6);
        EXPECT_DOUBLE_EQ(camera(h)->centerLat(), 39.0);
        EXPECT_DOUBLE_EQ(camera(h)->centerLng(), 35.0);
        ASSERT_TRUE(h.waitFor([&] { return tilesDrawn(h); }, 20000));
        EXPECT_GT(tiles.requests("/6/38/24.png"), 0) << "the tile under the middle of Turkey";
        EXPECT_EQ(tiles.lastHeader("user-agent"), MapTileStore::userAgent());
        EXPECT_FALSE(h.findByObjectName(QStringLiteral("mapTilesFailed"))->isVisible());
        shoot(h, "route_map_empty_z6", size);
        Router::instance().resetTo(QStringLiteral("/home"));
    }
}

// A tile server that refuses every tile leaves no picture to draw: the map says in a sentence
// that it could not be loaded, instead of standing as a blank page.
TEST_F(RouteMapWindow, TilesThatCannotBeLoadedAreSaidSo)
{
    tiles.fallback([](const QByteArray &) {
        return LoopbackHttpServer::Answer { 503, { { "Content-Type", "text/plain" } }, "busy" };
    });
    QmlHarness h(QSize(1280, 720));
    ASSERT_TRUE(h.load(QStringLiteral("RouterView { anchors.fill: parent }")));
    Router::instance().push(QStringLiteral("/orders/route-map"));
    ASSERT_TRUE(h.waitFor(
        [&] {
            QQuickItem *notice = h.findByObjectName(QStringLiteral("mapTilesFailed"));
            return notice && notice->isVisible();
        },
        20000))
        << "the map stayed blank without a word";
    EXPECT_NE(h.findText(QStringLiteral("Harita görüntüsü yüklenemedi: internet bağlantısı yok ya "
                                        "da harita sunucusu yanıt vermiyor. Duraklar ve konumlar "
                                        "yine de yerlerinde gösteriliyor.")),
        nullptr);
    EXPECT_GT(tiles.requests("/6/38/24.png"), 0);
    shoot(h, "route_map_tiles_failed", QSize(1280, 720));
    Router::instance().resetTo(QStringLiteral("/home"));
}

TEST_F(RouteMapWindow, FiveStopsAreNumberedAndJoinedOnTheStreetMap)
{
    const QDate today = clock.now().toLocalTime().date();
    const QString day = QString::number(today.dayOfWeek());
    const struct
    {
        const char *id;
        const char *name;
        double lat, lng;
    } dealers[] = {
        { "d1", "Akın Market", 37.8746, 32.4932 },
        { "d2", "Bora Gıda", 37.8790, 32.5050 },
        { "d3", "Çamlıca Toptan Gıda ve Temizlik Ürünleri Dağıtım Ltd.", 37.8702, 32.5121 },
        { "d4", "Deniz Bakkal", 37.8655, 32.5010 },
        { "d5", "Ege Şarküteri", 37.8690, 32.4880 },
    };
    qint64 order = 1;
    for (const auto &d : dealers)
        addDealer({ .id = d.id,
            .name = QString::fromUtf8(d.name),
            .visitDays = day,
            .routeOrder = order++,
            .lat = d.lat,
            .lng = d.lng });
    addVisit(QStringLiteral("v1"), QStringLiteral("d1"), today, QStringLiteral("ordered"));

    for (const QSize size : { QSize(1280, 720), QSize(800, 600) }) {
        SCOPED_TRACE(size.width());
        QmlHarness h(size);
        ASSERT_TRUE(h.load(QStringLiteral("RouterView { anchors.fill: parent }")));
        Router::instance().push(QStringLiteral("/orders/route-map"));
        ASSERT_TRUE(h.waitFor(
            [&] { return h.findText(QStringLiteral("Bugün 5 durak · 1 uğrandı")) != nullptr; }));
        for (int n = 1; n <= 5; ++n)
            EXPECT_NE(h.findByObjectName(QStringLiteral("stopMarker_%1").arg(n)), nullptr) << n;
        ASSERT_NE(camera(h), nullptr);
        // Five points a few kilometres apart: the camera fits them under the card's margin.
        EXPECT_GT(camera(h)->zoom(), 12);
        EXPECT_LE(camera(h)->zoom(), 15);
        camera(h)->setCamera({ { 37.8722, 32.5000 }, 13 });
        ASSERT_TRUE(h.waitFor([&] { return tilesDrawn(h); }, 20000));
        EXPECT_GT(tiles.requests("/13/4835/3163.png"), 0);
        shoot(h, "route_map_z13", size);

        // Clicks land once the page has stopped moving in.
        ASSERT_TRUE(h.waitFor([&] { return !h.root()->property("busy").toBool(); }));
        h.settle();
        h.click(h.findByObjectName(QStringLiteral("stopMarker_2"))->childItems().first());
        ASSERT_TRUE(
            h.waitFor([&] { return h.findText(QStringLiteral("2. Bora Gıda")) != nullptr; }))
            << qPrintable(
                   h.findByObjectName(QStringLiteral("infoTitle"))->property("text").toString())
            << " marker at " << h.findByObjectName(QStringLiteral("stopMarker_2"))->x() << ","
            << h.findByObjectName(QStringLiteral("stopMarker_2"))->y();
        EXPECT_NE(h.findText(QStringLiteral("Henüz uğranmadı")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("Yol tarifi")), nullptr);
        shoot(h, "route_map_stop", size);
        Router::instance().resetTo(QStringLiteral("/home"));
    }
}

} // namespace
} // namespace kp::test
