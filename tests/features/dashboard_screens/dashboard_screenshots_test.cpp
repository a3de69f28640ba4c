// Pictures of the dashboard with fixture data for a person to look at: both window sizes the
// desktop is made for, Turkish and English, owner and staff, retail and wholesale, light and
// dark. They are taken only when KP_SCREENSHOT_DIR names a folder; run under Xvfb for the real
// look:
//   KP_SCREENSHOT_DIR=/tmp/shots QT_QPA_PLATFORM=xcb DISPLAY=:N
//       build/tests/test_features_dashboard_screens --gtest_filter='DashboardScreenshots.*'

#include "core/translation_service.h"
#include "features/dashboard_screens/dashboard_world.h"
#include "support/qml_harness.h"
#include "ui/theme_provider.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::DashboardWorld;
using kp::test::QmlHarness;

namespace {

QString shotDir()
{
    return qEnvironmentVariable("KP_SCREENSHOT_DIR");
}

struct Shot
{
    const char *name;
    TeamRole role;
    bool wholesale;
    const char *language;
    bool dark;
    bool data = true;
};

enum class Sheet { none, debtors, notifications };

void take(const Shot &shot, QSize size, Sheet sheet = Sheet::none)
{
    DashboardWorld world(shot.data);
    if (shot.data) {
        // A name long enough to test the cut, and a record of it.
        world.f.addCustomer(
            "c5", "Hacı Mehmetoğlu Kardeşler Gıda Toptan Ticaret Limited Şirketi", 87.25);
        world.addSale("s4", "credit", 87.25, QStringLiteral("c5"), -300);
    }
    world.f.session.setBusinessName(QStringLiteral("Yıldız Market ve Şarküteri"));
    TranslationService::instance().setCurrentLanguage(QString::fromLatin1(shot.language));
    StateHolders::instance().get<ThemeProvider>().setMode(
        shot.dark ? ThemeProvider::Mode::dark : ThemeProvider::Mode::light);
    world.standAs(shot.role, shot.wholesale);

    QmlHarness h(size);
    ASSERT_TRUE(h.load(QStringLiteral("DashboardScreen { anchors.fill: parent }")))
        << h.errors().toStdString();
    ASSERT_TRUE(h.waitFor([] {
        auto &c = StateHolders::instance().get<DashboardController>();
        return c.state() == DashboardController::Loaded && c.tasksReady();
    }));
    h.settle();
    if (sheet != Sheet::none) {
        h.click(
            h.findByObjectName(sheet == Sheet::debtors ? QStringLiteral("dashboardReceivableCard")
                                                       : QStringLiteral("notificationsButton")));
        h.settle();
    }
    const QString file
        = QStringLiteral("%1/dashboard_%2_%3x%4%5.png")
              .arg(shotDir(), QString::fromLatin1(shot.name))
              .arg(size.width())
              .arg(size.height())
              .arg(sheet == Sheet::debtors            ? QStringLiteral("_debtors")
                      : sheet == Sheet::notifications ? QStringLiteral("_notifications")
                                                      : QString());
    EXPECT_TRUE(h.grab().save(file)) << file.toStdString();
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
    StateHolders::instance().get<ThemeProvider>().setMode(ThemeProvider::Mode::light);
}

} // namespace

TEST(DashboardScreenshots, EveryRoleModeLanguageAndSize)
{
    if (shotDir().isEmpty())
        GTEST_SKIP() << "KP_SCREENSHOT_DIR not set";
    QDir().mkpath(shotDir());
    const Shot shots[] = {
        { "owner_retail_tr", TeamRole::owner, false, "tr", false },
        { "owner_retail_en", TeamRole::owner, false, "en", false },
        { "owner_wholesale_tr", TeamRole::owner, true, "tr", false },
        { "staff_retail_tr", TeamRole::staff, false, "tr", false },
        { "staff_wholesale_en", TeamRole::staff, true, "en", false },
        { "owner_retail_dark", TeamRole::owner, false, "tr", true },
        { "owner_new_shop_tr", TeamRole::owner, false, "tr", false, false },
        { "owner_new_wholesale_en", TeamRole::owner, true, "en", false, false },
    };
    for (const Shot &shot : shots)
        for (const QSize size : { QSize(1280, 720), QSize(800, 600) })
            take(shot, size);
    // The whole page at once, down to the newest records.
    take(shots[0], QSize(1280, 1500));
    take(shots[4], QSize(1280, 1000));
    take(shots[0], QSize(1280, 720), Sheet::debtors);
    take(shots[1], QSize(1280, 720), Sheet::notifications);
    take(shots[7], QSize(1280, 720), Sheet::debtors);
}
