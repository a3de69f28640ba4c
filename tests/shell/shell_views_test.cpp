/*
 * Loads the shell's QML views into a harness and checks the texts, sizes and navigation a user
 * would see. Most tests load a RouterView, move the shared Router from C++ and wait for the
 * matching text, since pages arrive through the event loop and with a transition. The router,
 * preferences, state holders and built-screen list are process-wide, so the fixture sets them
 * before each test. Access rights come from a fixed team repository, which lets a test choose the
 * user's role and watch the gate react.
 */
#include "core/preferences.h"
#include "core/state_holders.h"
#include "features/business/fake_rest_backend.h"
#include "features/business/fixed_team_repository.h"
#include "features/business/team_service.h"
#include "shell/app_bootstrap.h"
#include "shell/routes/router.h"
#include "shell/routes/screen_catalogue.h"
#include "support/await_task.h"
#include "support/test_ledger.h"

#include "support/qml_harness.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;

namespace {

class ShellViews : public ::testing::Test
{
protected:
    // Leaves each test with empty in-memory preferences, a team service over the fixture's own
    // repository and backend, and /home as the only route on the stack.
    void SetUp() override
    {
        Preferences::setInstance(std::make_shared<MemoryPreferences>());
        StateHolders::instance().reset();
        StateHolders::instance().setFactory(QStringLiteral("TeamService"), [this](StateHolders &) {
            return new TeamService(repository, [this]() -> BackendClient & { return backend; });
        });
        Router::instance().resetTo(QStringLiteral("/home"));
    }
    void TearDown() override
    {
        ScreenCatalogue::setBuiltForTesting(std::nullopt);
        Preferences::setInstance(nullptr);
    }
    TeamService &team() { return StateHolders::instance().get<TeamService>(); }
    /// The user's standing in business "b-1" becomes known as the given one.
    void standAs(const Yetkiler &standing)
    {
        repository->standings.insert(QStringLiteral("b-1"), standing);
        kp::test::awaitTask(team().load(QStringLiteral("b-1")));
    }

    std::shared_ptr<kp::test::FixedTeamRepository> repository
        = std::make_shared<kp::test::FixedTeamRepository>();
    kp::test::FakeRestBackend backend;
    // Waits for the text instead of looking once, because a page appears only after events have
    // run. False means the wait ended without finding it.
    bool shows(QmlHarness &h, const QString &text)
    {
        return h.waitFor([&] { return h.findText(text) != nullptr; });
    }
    /// Waits until the page transition has ended, so a click lands where the control stays.
    void settled(QmlHarness &h)
    {
        EXPECT_TRUE(h.waitFor([&] { return !h.root()->property("busy").toBool(); }));
    }
};

} // namespace

TEST_F(ShellViews, ErrorPageGoesBackAndUnknownRoutesSayNotFound)
{
    QmlHarness h;
    ASSERT_TRUE(h.load(QStringLiteral("RouterView { anchors.fill: parent }")))
        << h.errors().toStdString();
    // Pushed without the customer id the route needs, so it resolves to the error page.
    Router::instance().push(QStringLiteral("/customers/detail"));
    ASSERT_TRUE(shows(h, QStringLiteral("Geçersiz müşteri ID")));
    EXPECT_TRUE(shows(h, QStringLiteral("Hata")));
    settled(h);
    h.click(h.findText(QStringLiteral("Geri Dön")));
    EXPECT_TRUE(h.waitFor([] { return Router::instance().depth() == 1; }));
    EXPECT_EQ(Router::instance().currentName(), QStringLiteral("/home"));

    // Route names are matched with their case: /customers exists, /Customers does not.
    Router::instance().push(QStringLiteral("/Customers"));
    EXPECT_TRUE(shows(h, QStringLiteral("Sayfa bulunamadı: /Customers")));
    EXPECT_TRUE(shows(h, QStringLiteral("Sayfa Bulunamadı")));
    settled(h);
    // The absence check means something only after the transition has ended, because the earlier
    // error page had this very button.
    EXPECT_EQ(h.findText(QStringLiteral("Geri Dön")), nullptr); // the not-found page has none
}

TEST_F(ShellViews, GateWaitsThenRefusesStaffWithTheReasonAndRole)
{
    QmlHarness h;
    ASSERT_TRUE(h.load(QStringLiteral("RouterView { anchors.fill: parent }")))
        << h.errors().toStdString();
    Router::instance().push(QStringLiteral("/reports"));
    // The standing is still loading: the gate's title and a spinner, nothing else.
    ASSERT_TRUE(shows(h, QStringLiteral("Raporlar")));
    // Checked after the title has appeared, so the missing refusal is not merely a page that has
    // yet to load.
    EXPECT_EQ(h.findText(QStringLiteral("Bu bölüm size kapalı")), nullptr);

    // Staff are refused here even with both rights granted, so the role decides for reports. The
    // page is already open and changes from waiting to refused without a new push.
    standAs(Yetkiler { TeamRole::staff, true, true });
    ASSERT_TRUE(shows(h, QStringLiteral("Bu bölüm size kapalı")));
    EXPECT_TRUE(shows(h,
        QStringLiteral("Bu ekranı işletme sahibi ve ortaklar görebiliyor. Erişim "
                       "gerekiyorsa işletme sahibinden Ayarlar → Ekip bölümünden "
                       "size açmasını isteyin.")));
    EXPECT_TRUE(shows(h, QStringLiteral("Rolünüz: Personel")));
    // A route whose screen is not built shows a plain page with its name, so finding that name
    // would mean the gate had let the route through.
    EXPECT_EQ(h.findText(QStringLiteral("/reports")), nullptr); // the screen is not opened
}

// Only the first flag differs between the two standings: with it staff reach the editing page,
// without it the same push shows the reason for the refusal. The role alone does not decide here.
TEST_F(ShellViews, StaffWithTheProductRightOpensProductEditing)
{
    standAs(Yetkiler { TeamRole::staff, true, false });
    QmlHarness h;
    ASSERT_TRUE(h.load(QStringLiteral("RouterView { anchors.fill: parent }")))
        << h.errors().toStdString();
    Router::instance().push(QStringLiteral("/products/edit"), QStringLiteral("p-1"));
    EXPECT_TRUE(shows(h, QStringLiteral("Ürün Düzenle")));
    EXPECT_EQ(h.findText(QStringLiteral("Bu bölüm size kapalı")), nullptr);

    standAs(Yetkiler { TeamRole::staff, false, false });
    Router::instance().push(QStringLiteral("/products/edit"), QStringLiteral("p-1"));
    EXPECT_TRUE(shows(h,
        QStringLiteral("Ürün kartını ve fiyatı düzenlemek size kapalı. İşletme sahibi "
                       "Ayarlar → Ekip bölümünden bunu size açabilir. Stok girişi ve "
                       "satış yapmaya devam edebilirsiniz.")));
}

// At 1280 the content is 560 wide and starts at (1280 - 560) / 2 = 360. At 640 and 500 it fills
// the window from x = 0, so the frame does not simply cut every width above 560 down to 560.
TEST_F(ShellViews, NarrowFrameCentresOnWideWindows)
{
    for (const auto &[width, expected] :
        { std::pair { 1280, 560.0 }, std::pair { 640, 640.0 }, std::pair { 500, 500.0 } }) {
        QmlHarness h(QSize(width, 700));
        ASSERT_TRUE(h.load(QStringLiteral(
            "Item { anchors.fill: parent; NarrowFrame { Rectangle { anchors.fill: parent } } }")))
            << h.errors().toStdString();
        QQuickItem *content = h.findByObjectName(QStringLiteral("narrowFrameContent"));
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->width(), expected) << width;
        EXPECT_EQ(content->height(), 700);
        EXPECT_EQ(content->x(), (width - expected) / 2);
    }
}

TEST_F(ShellViews, BootstrapErrorViewShowsTheMessageAndRetries)
{
    QmlHarness h;
    // The counter and the handler are added to the view in the snippet, so the retry signal can be
    // observed from C++ as a property of the root.
    ASSERT_TRUE(h.load(QStringLiteral(
        "BootstrapErrorView { anchors.fill: parent; message: \"Exception: Supabase init timeout\";"
        " property int retries: 0; onRetry: retries++ }")))
        << h.errors().toStdString();
    EXPECT_TRUE(shows(h, QStringLiteral("Başlatma Hatası")));
    EXPECT_TRUE(shows(h, QStringLiteral("Exception: Supabase init timeout")));
    h.click(h.findText(QStringLiteral("Tekrar Dene")));
    EXPECT_EQ(h.root()->property("retries").toInt(), 1);
}

// The fixture has already put /home on the stack before the view exists, so the view has to show
// the router's current page when it loads and not only react to later pushes.
TEST_F(ShellViews, HomeRouteShowsTheHomeScreenAndItsRailOpensRoutes)
{
    QmlHarness h;
    ASSERT_TRUE(h.load(QStringLiteral("RouterView { anchors.fill: parent }")))
        << h.errors().toStdString();
    ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName(QStringLiteral("homeScreen")); }));
    settled(h);
    // Looked up after the transition, so the click hits the button at its final place.
    QQuickItem *cash = h.findByObjectName(QStringLiteral("railCashButton"));
    ASSERT_NE(cash, nullptr);
    h.click(cash);
    EXPECT_TRUE(h.waitFor(
        [] { return Router::instance().currentName() == QStringLiteral("/cash-register"); }));
}

TEST_F(ShellViews, WelcomeRouteShowsTheWelcomeScreen)
{
    Router::instance().resetTo(QStringLiteral("/"));
    QmlHarness h;
    ASSERT_TRUE(h.load(QStringLiteral("RouterView { anchors.fill: parent }")))
        << h.errors().toStdString();
    EXPECT_TRUE(shows(h, QStringLiteral("Hemen Başla")));
    EXPECT_TRUE(shows(h, QStringLiteral("Hesabım var · Giriş yap")));
}

TEST_F(ShellViews, FreshStartReachesTheWelcomeRouteWithoutAnAccount)
{
    // The expected texts below are Turkish, so the language is set to match before the application
    // root loads.
    Preferences::instance().setValue(QStringLiteral("language_code"), QStringLiteral("tr"));
    // The ledger itself is the open gate's; here it opens at once.
    setDatabaseOpener([]() -> QCoro::Task<Result<void>> { co_return Success(); },
        [] { return std::optional<QString>(); });
    StateHolders::instance().reset();
    QmlHarness h;
    // Loads the whole application root instead of the RouterView alone, so the start-up sequence
    // itself has to leave the splash and reach the welcome route.
    ASSERT_TRUE(h.load(QStringLiteral("AppRoot { anchors.fill: parent }")))
        << h.errors().toStdString();
    EXPECT_TRUE(h.waitFor([] { return Router::instance().currentName() == QStringLiteral("/"); }));
    EXPECT_TRUE(shows(h, QStringLiteral("Hemen Başla")));
    EXPECT_TRUE(h.waitFor([] { return Router::instance().navigatorReady(); }));
    EXPECT_EQ(Router::instance().depth(), 1); // the splash left the history
}
