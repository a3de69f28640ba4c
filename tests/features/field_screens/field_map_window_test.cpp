// The owner follows the field team in the app's router view over an in-memory backend: the
// home's "EKİBİM SAHADA" card counts who is live out of the team and the handovers that wait,
// a tap opens "Sahadakiler" with one card per member, a card opens the member's day, a map
// button the route map on its tiles from a tile server of our own on loopback, and coming back
// home loads the card again. Pictures at 1280×720 and 800×600 when KP_SCREENSHOT_DIR names a
// folder (run under Xvfb with QT_QPA_PLATFORM=xcb for the real look).

#include "features/field/field_window_fixture.h"
#include "features/field/position_backend.h"
#include "features/field_screens/street_tiles.h"

#include "backend_client/backend_client.h"
#include "core/preferences.h"
#include "core/state_holders.h"
#include "features/business/fixed_team_repository.h"
#include "features/business/team_service.h"
#include "features/field/map_tile_store.h"
#include "features/field/route_repository.h"
#include "shell/routes/router.h"
#include "support/await_task.h"
#include "support/loopback_http_server.h"
#include "support/qml_harness.h"
#include "support/temp_dir.h"
#include "ui/ledger_screen_session.h"
#include "ui/snack_bars.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace kp::test {
namespace {

// Wires the app's shared services to objects owned by the test: the tile store to a loopback
// server and a temporary cache, the team service to a fixed repository, and the backend client to
// an in-memory one. SetUp loads the team before a test opens a window, and TearDown detaches the
// shared objects again. The tests then drive the real pages by clicks and check texts, items, the
// router's current page and the number of position reads.
class FieldMapWindow : public FieldWindowFixture
{
protected:
    void SetUp() override
    {
        FieldWindowFixture::SetUp();
        // The store fills {z}, {x} and {y} for each tile, and the setting sends those requests to
        // the loopback server.
        Preferences::instance().setValue(MapTileStore::addressKey(), tiles.url("/{z}/{x}/{y}.png"));
        MapTileStore::instance().setCacheFolder(cache.file(QStringLiteral("tiles")));
        // The fallback answers whatever tile path the map asks for with a picture made from that
        // path, so the tests need not know which tiles a window size shows.
        tiles.fallback([](const QByteArray &path) {
            return LoopbackHttpServer::Answer { 200, { { "Content-Type", "image/png" } },
                streetTilePng(path) };
        });
        StateHolders &holders = StateHolders::instance();
        // The factory has to be registered before the get<TeamService>() below, which must hand
        // out a service built on the fixed repository and this backend.
        holders.setFactory(QStringLiteral("TeamService"), [this](StateHolders &) {
            return new TeamService(teams, [this]() -> BackendClient & { return backend; });
        });
        exec(QStringLiteral("UPDATE businesses SET business_mode = 'wholesale' WHERE id = 'b1'"));
        // The signed-in user is u1, the owner in the member list, which is why the page shows that
        // member's name with "(siz)".
        backend.signIn(QStringLiteral("u1"));
        BackendClient::setInstance(&backend);
        teams->standings.insert(QStringLiteral("b1"), Yetkiler::owner());
        teams->members.insert(QStringLiteral("b1"),
            { { QStringLiteral("u1"), TeamRole::owner, false, false, QStringLiteral("Ayşe Demir") },
                { QStringLiteral("u2"), TeamRole::staff, false, false,
                    QStringLiteral("Mehmet Yılmaz") },
                { QStringLiteral("u3"), TeamRole::staff, false, false,
                    QStringLiteral("Zeynep Karaosmanoğlu Büyükçekmeceli") } });
        // The load is awaited here, so the standing and the three members are known before the
        // first page is shown.
        awaitTask(holders.get<TeamService>().load(QStringLiteral("b1")));
    }
    void TearDown() override
    {
        // The backend is a member of the test and goes away after TearDown, so the global pointer
        // to it is cleared first.
        BackendClient::setInstance(nullptr);
        // The tile store outlives the test and must not keep pointing into the temporary folder.
        MapTileStore::instance().setCacheFolder({});
        FieldWindowFixture::TearDown();
    }
    /// The page on top has stopped moving in, so clicks land where the items are drawn.
    void settled(QmlHarness &h)
    {
        // Every stack view under the root is checked, because pages may hold stacks of their own.
        // One that is still busy keeps the wait going, and having none at all counts as settled.
        ASSERT_TRUE(h.waitFor([&] {
            for (QQuickItem *item : h.root()->findChildren<QQuickItem *>())
                if (item->inherits("QQuickStackView") && item->property("busy").toBool())
                    return false;
            return true;
        }));
        h.settle();
    }
    // Counts the backend calls that read the team's positions, by their name in the call log.
    // Tests compare two counts or clear the log first, since it grows through a whole test.
    int positionReads() const
    {
        int n = 0;
        for (const auto &call : backend.rpcCalls)
            n += call.first == QStringLiteral("saha_son_konumlar") ? 1 : 0;
        return n;
    }
    /// The last shown item of that name in the window's item tree (the page on top).
    QQuickItem *visibleByName(QmlHarness &h, const QString &name)
    {
        // The walk goes level by level and each match replaces the one before, so the last one
        // reached wins. The result is null when nothing matches, and callers check that before
        // they use the item.
        QQuickItem *found = nullptr;
        QList<QQuickItem *> pending { h.root()->window()->contentItem() };
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            // A hidden item is dropped together with its children, which keeps hidden pages out of
            // the result. An item scrolled out of view still counts as visible, hence the
            // scrollIntoView calls before clicks and pictures.
            if (!item->isVisible())
                continue;
            if (item->objectName() == name)
                found = item;
            pending << item->childItems();
        }
        return found;
    }

    LoopbackHttpServer tiles;
    TempDir cache;
    PositionBackend backend;
    // The team service shares this repository, so a test can change a standing here and load again
    // to see the effect.
    std::shared_ptr<FixedTeamRepository> teams = std::make_shared<FixedTeamRepository>();
};

// Walks one long path per window size, because each page depends on the one before: home card,
// team list, member's day, back, route map, and home again. The data is set up once, as the walk
// changes none of it.
TEST_F(FieldMapWindow, TheOwnerGoesFromTheHomeCardToTheTeamAndOnToADayAndTheMap)
{
    const QDate today = clock.now().toLocalTime().date();
    // Weekdays run from 1 for Monday to 7 for Sunday. Taking the day from the test clock makes all
    // three dealers due today whatever date that clock holds.
    const QString weekday = QString::number(today.dayOfWeek());
    addDealer({ .id = "d1",
        .name = "Akın Market",
        .visitDays = weekday,
        .routeOrder = 1,
        .member = QStringLiteral("u2"),
        .lat = 37.8746,
        .lng = 32.4932 });
    addDealer({ .id = "d2",
        .name = "Bora Gıda",
        .visitDays = weekday,
        .routeOrder = 2,
        .member = QStringLiteral("u2"),
        .lat = 37.8790,
        .lng = 32.5050 });
    addDealer({ .id = "d3",
        .name = "Deniz Bakkal",
        .visitDays = weekday,
        .routeOrder = 3,
        .member = QStringLiteral("u2"),
        .lat = 37.8655,
        .lng = 32.5010 });
    addVisit(QStringLiteral("v1"), QStringLiteral("d1"), today, QStringLiteral("ordered"), "u2");
    addVisit(QStringLiteral("v2"), QStringLiteral("d2"), today, QStringLiteral("collected"), "u2");
    // The skipped visit belongs to u3, not u2. Mehmet's two others give "Bugün 2 durak", while
    // Zeynep's line must come out without a stop count.
    addVisit(QStringLiteral("v3"), QStringLiteral("d3"), today, QStringLiteral("skipped"), "u3");
    // 120 seconds back reads "2 dk önce", and 34.0 and 64 come back as "34 km/s" and "%64 şarj".
    backend.addPosition("u2", clock.now().addSecs(-120), 37.8722, 32.5000, 34.0, 64);
    // 40 * 60 is 2400 seconds, shown as "40 dk önce" and too old to be live. With Ayşe sharing no
    // position, only Mehmet counts, hence "1 / 3".
    backend.addPosition("u3", clock.now().addSecs(-40 * 60), 37.8600, 32.4800, 0.0, 12);
    backend.addPendingHandover("h1", "u2");

    for (const QSize size : { QSize(1280, 720), QSize(800, 600) }) {
        SCOPED_TRACE(size.width());
        // The log starts empty for each window size, so reads from the previous one do not mix in.
        backend.rpcCalls.clear();
        QmlHarness h(size);
        ASSERT_TRUE(h.load(QStringLiteral("RouterView { anchors.fill: parent }")))
            << h.errors().toStdString();

        // Home: the card counts Mehmet live out of three and the handover that waits.
        ASSERT_TRUE(h.waitFor([&] { return h.findText(QStringLiteral("1 / 3 kişi sahada")); }))
            << h.visibleTexts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_NE(h.findText(QStringLiteral("EKİBİM SAHADA")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("1 kasa teslimi onayınızı bekliyor")), nullptr);
        // The lookup takes visible items only, since a page lower in the stack can still exist
        // behind the one on top.
        QQuickItem *card = visibleByName(h, QStringLiteral("teamInFieldCard"));
        ASSERT_NE(card, nullptr);
        h.scrollIntoView(card);
        shoot(h, "home_team_in_field", size);

        // A click goes to the place where the card is at that moment, so it has to wait until the
        // page stands still.
        settled(h);
        h.click(card);
        ASSERT_TRUE(h.waitFor([&] {
            return Router::instance().currentName() == QStringLiteral("/orders/field-map");
        }));
        ASSERT_TRUE(h.waitFor([&] {
            return h.findText(
                       QStringLiteral("Bugün 2 durak · Yolda · 34 km/s · 2 dk önce · %64 şarj"))
                != nullptr;
        })) << h.visibleTexts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_NE(h.findText(QStringLiteral("Sahadakiler")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("Ayşe Demir (siz)")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("Konum paylaşmıyor")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("Bağlantı yok · 40 dk önce · %12 şarj")), nullptr)
            << "a skipped visit is no stop";
        EXPECT_NE(h.findText(QStringLiteral("Zeynep Karaosmanoğlu Büyükçekmeceli")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("Konum nasıl çalışıyor?")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("◎ Haritadan bak")), nullptr);
        EXPECT_EQ(visibleByName(h, QStringLiteral("memberMap_u1")), nullptr)
            << "no map button without a position";
        ASSERT_NE(visibleByName(h, QStringLiteral("memberMap_u2")), nullptr);
        ASSERT_NE(visibleByName(h, QStringLiteral("liveDot_u2")), nullptr);
        EXPECT_TRUE(visibleByName(h, QStringLiteral("liveDot_u2"))->property("live").toBool());
        // Both members have a dot, and only its live property tells a fresh position from an old
        // one.
        EXPECT_FALSE(visibleByName(h, QStringLiteral("liveDot_u3"))->property("live").toBool());
        QQuickItem *help = visibleByName(h, QStringLiteral("locationHelpCard"));
        ASSERT_NE(help, nullptr);
        h.scrollIntoView(help);
        shoot(h, "field_map", size);
        EXPECT_TRUE(h.errors().isEmpty()) << h.errors().toStdString();

        // A card opens the member's day with the position.
        settled(h);
        QQuickItem *mehmet = visibleByName(h, QStringLiteral("memberCard_u2"));
        ASSERT_NE(mehmet, nullptr);
        h.scrollIntoView(mehmet);
        // The depth is read before the two clicks, so depth + 1 afterwards proves that exactly one
        // page was pushed.
        const int depth = Router::instance().depth();
        // A hurried double click opens the day once.
        h.click(mehmet);
        h.click(mehmet);
        ASSERT_TRUE(h.waitFor([&] {
            return Router::instance().currentName() == QStringLiteral("/orders/member-day");
        }));
        ASSERT_TRUE(h.waitFor([&] { return h.findText(QStringLiteral("Yolda · 34 km/s")); }));
        EXPECT_NE(h.findText(QStringLiteral("Mehmet Yılmaz")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("2 dk önce · %64 şarj")), nullptr);
        // The depth is compared only after the page has moved in, which leaves time for a second
        // push to show up.
        settled(h);
        EXPECT_EQ(Router::instance().depth(), depth + 1);
        Router::instance().back();
        ASSERT_TRUE(h.waitFor([&] {
            return Router::instance().currentName() == QStringLiteral("/orders/field-map");
        }));

        // Its map button opens the route map on the member, tiles from the loopback server.
        settled(h);
        QQuickItem *mapButton = visibleByName(h, QStringLiteral("memberMap_u2"));
        ASSERT_NE(mapButton, nullptr);
        h.click(mapButton);
        ASSERT_TRUE(h.waitFor([&] {
            return Router::instance().currentName() == QStringLiteral("/orders/route-map");
        }));
        ASSERT_TRUE(h.waitFor(
            [&] { return h.findText(QStringLiteral("Mehmet Yılmaz · Canlı")) != nullptr; }));
        EXPECT_NE(h.findText(QStringLiteral("© OpenStreetMap katkıcıları")), nullptr);
        // Tiles load in the background after the page is shown, so this wait gets up to 20000 ms.
        // The header stays empty until a first request reaches the server.
        ASSERT_TRUE(h.waitFor([&] { return !tiles.lastHeader("user-agent").isEmpty(); }, 20000))
            << "tiles are asked of the loopback server";
        EXPECT_EQ(tiles.lastHeader("user-agent"), MapTileStore::userAgent());
        shoot(h, "field_map_member_route", size);

        // Back home, the card loads again.
        const int before = positionReads();
        // Two steps back, because the map was opened from the team list: the first returns to the
        // list, the second to the home page.
        Router::instance().back();
        Router::instance().back();
        ASSERT_TRUE(
            h.waitFor([&] { return Router::instance().currentName() == QStringLiteral("/home"); }));
        // The count was taken while the map was still open, so a higher one means that positions
        // were read again on the way home.
        ASSERT_TRUE(h.waitFor([&] { return positionReads() > before; }));
        EXPECT_TRUE(h.errors().isEmpty()) << h.errors().toStdString();
        // The router is shared between the window sizes and the tests, so each round leaves it at
        // the home page.
        Router::instance().resetTo(QStringLiteral("/home"));
    }
}

// The failure is switched on before the window opens, so the first read of the page already fails.
// Each round then repairs the backend and reloads on the same page, without leaving it.
TEST_F(FieldMapWindow, AFailedReadShowsItsMessageAndTheHelpStaysUsable)
{
    backend.failPositions = true;
    for (const QSize size : { QSize(1280, 720), QSize(800, 600) }) {
        SCOPED_TRACE(size.width());
        QmlHarness h(size);
        ASSERT_TRUE(h.load(QStringLiteral("RouterView { anchors.fill: parent }")))
            << h.errors().toStdString();
        Router::instance().push(QStringLiteral("/orders/field-map"));
        ASSERT_TRUE(h.waitFor([&] {
            return h.findText(
                       QStringLiteral("Konumlar alınamadı. İnternet bağlantınızı kontrol edin."))
                != nullptr;
        })) << h.visibleTexts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(visibleByName(h, QStringLiteral("memberCard_u2")), nullptr);
        // The help card does not depend on the positions and has to stay when the member cards are
        // missing.
        EXPECT_NE(visibleByName(h, QStringLiteral("locationHelpCard")), nullptr);
        shoot(h, "field_map_failed", size);

        // "Yenile" after the connection came back lists the team.
        backend.failPositions = false;
        settled(h);
        h.click(visibleByName(h, QStringLiteral("reloadFieldMap")));
        ASSERT_TRUE(h.waitFor([&] { return visibleByName(h, QStringLiteral("memberCard_u2")); }));
        // The message must go once the reload succeeds, rather than stay above the list.
        EXPECT_EQ(
            h.findText(QStringLiteral("Konumlar alınamadı. İnternet bağlantınızı kontrol edin.")),
            nullptr);
        EXPECT_TRUE(h.errors().isEmpty()) << h.errors().toStdString();
        // The next window size has to start with a failing read again.
        backend.failPositions = true;
        Router::instance().resetTo(QStringLiteral("/home"));
    }
}

TEST_F(FieldMapWindow, PullingTheListDownLoadsAgain)
{
    QmlHarness h(QSize(800, 600));
    ASSERT_TRUE(h.load(QStringLiteral("RouterView { anchors.fill: parent }")))
        << h.errors().toStdString();
    Router::instance().push(QStringLiteral("/orders/field-map"));
    ASSERT_TRUE(h.waitFor([&] { return visibleByName(h, QStringLiteral("memberCard_u2")); }));
    settled(h);
    // Opening the page has already read positions, so only a count above this one can come from
    // the pull.
    const int before = positionReads();
    QQuickItem *card = visibleByName(h, QStringLiteral("memberCard_u2"));
    QWindow *window = h.root()->window();
    // Mouse events take window coordinates, so the card's centre is mapped from the item to the
    // scene. Starting on a card also tests that the list takes the gesture over from it.
    QPoint at = card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
    // The pointer goes down in 15 steps of 12 pixels, 180 in all, with 10 ms before each move.
    // Small timed moves look like a drag to the list, where a single jump might not.
    for (int step = 0; step < 15; ++step) {
        at.ry() += 12;
        QTest::mouseMove(window, at, 10);
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at, 10);
    ASSERT_TRUE(h.waitFor([&] { return positionReads() > before; }));
    EXPECT_EQ(Router::instance().currentName(), QStringLiteral("/orders/field-map"))
        << "a pull is no tap on the card";
    EXPECT_TRUE(h.errors().isEmpty()) << h.errors().toStdString();
    Router::instance().resetTo(QStringLiteral("/home"));
}

// Covers the same page for a member without the owner's rights: an explanation takes the place of
// the team, and no positions are requested.
TEST_F(FieldMapWindow, StaffAreToldWhoSeesTheTeam)
{
    // This replaces the owner standing that SetUp stored for the same business.
    teams->standings.insert(QStringLiteral("b1"), Yetkiler { TeamRole::staff });
    // SetUp has already loaded the team as owner, so the service must load again to pick up the
    // staff standing.
    awaitTask(StateHolders::instance().get<TeamService>().load(QStringLiteral("b1")));
    // The session carries its own role flag next to the team service's standing, so both are
    // switched to agree.
    session.setOwnerOrAdmin(false);
    for (const QSize size : { QSize(1280, 720), QSize(800, 600) }) {
        SCOPED_TRACE(size.width());
        backend.rpcCalls.clear();
        QmlHarness h(size);
        ASSERT_TRUE(h.load(QStringLiteral("RouterView { anchors.fill: parent }")))
            << h.errors().toStdString();
        EXPECT_EQ(visibleByName(h, QStringLiteral("teamInFieldCard")), nullptr);
        Router::instance().push(QStringLiteral("/orders/field-map"));
        ASSERT_TRUE(h.waitFor([&] {
            return h.findText(QStringLiteral(
                       "Ekibin canlı konumunu işletme sahibi ve ortaklar görebiliyor. Kendi "
                       "konumunuzu paylaşmaya ve rotanızı yürütmeye devam edebilirsiniz."))
                != nullptr;
        })) << h.visibleTexts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(visibleByName(h, QStringLiteral("memberCard_u2")), nullptr);
        // The log was cleared before the window opened, so the zero covers the home page as well
        // as this one. It is checked after the text appears, when the page has already decided
        // what to show.
        EXPECT_EQ(positionReads(), 0) << "staff never ask for the team's positions";
        shoot(h, "field_map_staff", size);
        EXPECT_TRUE(h.errors().isEmpty()) << h.errors().toStdString();
        Router::instance().resetTo(QStringLiteral("/home"));
    }
}

} // namespace
} // namespace kp::test
