// The route planning page in the app's router view: opened by its route for a weekday, ticked
// by clicks, saved, and closed with its answer; pictures at 1280×720 and 800×600 when
// KP_SCREENSHOT_DIR names a folder (run under Xvfb with QT_QPA_PLATFORM=xcb for the real look).

#include "features/field/field_fixture.h"

#include "core/preferences.h"
#include "core/state_holders.h"
#include "features/field/route_repository.h"
#include "shell/routes/router.h"
#include "support/qml_harness.h"
#include "ui/ledger_screen_session.h"
#include "ui/snack_bars.h"

#include <QDir>
#include <QQuickItem>

namespace kp::test {
namespace {

// Empty when the variable is not set, which shoot takes as the order to save nothing.
QString shotDir()
{
    return qEnvironmentVariable("KP_SCREENSHOT_DIR");
}

// Fills a session by hand and points the process-wide singletons at it and at its repository, so
// the page works on this fixture's ledger, clock and ids.
class RoutePlanningWindow : public FieldFixture
{
protected:
    void SetUp() override
    {
        Preferences::setInstance(std::make_shared<MemoryPreferences>());
        StateHolders::instance().reset();
        addBusiness(QStringLiteral("b1"));
        session.setBusinessId(QStringLiteral("b1"));
        session.setSignedInUserId(QStringLiteral("u1"));
        session.setWholesale(true);
        session.setOwnerOrAdmin(true);
        session.setDesktop(true);
        // Clock, ids and database are handed over as addresses of objects the fixture owns.
        session.setClock(&clock);
        session.setIds(&ids);
        session.setDatabase(&ledger.database());
        // Registered after the fields are filled, so whoever reads the instance finds a complete
        // session.
        LedgerScreenSession::setInstance(&session);
        RouteRepository::setInstance(repository);
        // Clears a message left by an earlier test, since this one compares the snack bar's text.
        SnackBars::instance().dismiss();
        Router::instance().resetTo(QStringLiteral("/home"));
    }
    void TearDown() override
    {
        // The session is a plain member and dies with the fixture, so the global pointers are
        // cleared here, while it still exists.
        RouteRepository::setInstance(nullptr);
        LedgerScreenSession::setInstance(nullptr);
        StateHolders::instance().reset();
        Preferences::setInstance(nullptr);
    }
    // The size goes into the name, as in route_planning_1280x720.png, so the two passes do not
    // overwrite each other. A failed ASSERT leaves this function alone; the calling test runs on
    // with the failure recorded.
    void shoot(QmlHarness &h, const QString &name, QSize size)
    {
        if (shotDir().isEmpty())
            return;
        QDir().mkpath(shotDir());
        h.settle();
        const QImage image = h.grab();
        ASSERT_FALSE(image.isNull());
        ASSERT_TRUE(image.save(shotDir()
            + QStringLiteral("/%1_%2x%3.png").arg(name).arg(size.width()).arg(size.height())));
    }
    // SQL cannot bind a column name as a parameter, so it is joined into the text, while the
    // customer id is bound.
    QVariant column(const QString &column, const QString &customer)
    {
        // Column names come from this test only.
        return scalar(
            QStringLiteral("SELECT ") + column + QStringLiteral(" FROM customers WHERE id = ?"),
            { customer });
    }

    LedgerScreenSession session;
    std::shared_ptr<RouteRepository> repository
        = std::make_shared<RouteRepository>(accessor(), clock, zone, ids);
};

TEST_F(RoutePlanningWindow, ADayIsPlannedByClicksAndSaved)
{
    // Due on Monday and Wednesday, so the page for weekday 1 starts with one dealer ticked and
    // names Wednesday as the other day.
    addDealer({ .id = "a", .name = "Akın Market", .visitDays = "1,3", .routeOrder = 1 });
    addDealer({ .id = "b", .name = "Bora Gıda", .visitDays = std::nullopt });
    // Due on Friday and assigned to u2: listed among the dealers but not counted for Monday. The
    // long name tests the row's layout in the narrow window.
    addDealer({ .id = "c",
        .name = QStringLiteral("Çamlıca Toptan Gıda ve Temizlik Ürünleri Dağıtım Pazarlama Ltd."),
        .visitDays = "5",
        .member = "u2" });
    // Seven more without a day bring the list to 3 + 7 = 10 dealers, enough for the search field
    // to appear.
    for (int k = 1; k <= 7; ++k)
        addDealer({ .id = QStringLiteral("m%1").arg(k),
            .name = QStringLiteral("Mahalle Bakkalı %1").arg(k),
            .visitDays = std::nullopt });

    for (const QSize size : { QSize(1280, 720), QSize(800, 600) }) {
        SCOPED_TRACE(size.width());
        QmlHarness h(size);
        ASSERT_TRUE(h.load(QStringLiteral("RouterView { anchors.fill: parent }")));
        // Stays invalid until a page closes, which is how the wait after saving tells that an
        // answer has come.
        QVariant answer;
        // Connected before the push, so the closing cannot be missed. The window's root is the
        // context object, so the connection ends with that window and does not reach into the next
        // pass.
        QObject::connect(&Router::instance(), &Router::pageClosed, h.root(),
            [&](quint64, const QVariant &result) { answer = result; });
        Router::instance().push(QStringLiteral("/orders/route-planning"),
            QVariantMap { { QStringLiteral("weekday"), 1 } });
        ASSERT_TRUE(h.waitFor([&] { return h.findText(QStringLiteral("Bora Gıda")) != nullptr; }));
        EXPECT_NE(h.findText(QStringLiteral("Pazartesi Rotası")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("1 bayi")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("Ayrıca: Çarşamba")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("Değişiklik yok")), nullptr);
        EXPECT_NE(h.findByObjectName(QStringLiteral("planSearch")), nullptr); // ten dealers
        shoot(h, "route_planning", size);
        // Clicks land once the page has stopped moving in.
        ASSERT_TRUE(h.waitFor([&] { return !h.root()->property("busy").toBool(); }));
        h.settle();

        // Ticking b takes the count from 1 to 2 and turns "Değişiklik yok" into "Kaydet".
        h.click(h.findByObjectName(QStringLiteral("planRow_b")));
        ASSERT_TRUE(h.waitFor([&] { return h.findText(QStringLiteral("2 bayi")) != nullptr; }));
        EXPECT_NE(h.findText(QStringLiteral("Kaydet")), nullptr);
        shoot(h, "route_planning_ticked", size);

        // Saving also closes the page, so this loop needs no reset to home at its end.
        h.click(h.findByObjectName(QStringLiteral("planSave")));
        ASSERT_TRUE(h.waitFor([&] { return answer.isValid(); }));
        EXPECT_EQ(answer, QVariant(true));
        // The day was NULL before, so saving Monday leaves just "1".
        EXPECT_EQ(column("visit_days", "b").toString(), QStringLiteral("1"));
        // a already holds place 1 on Monday, so the newly ticked b is put behind it at 2.
        EXPECT_EQ(column("route_order", "b").toInt(), 2);
        EXPECT_EQ(SnackBars::instance().message(),
            QStringLiteral("Pazartesi rotası güncellendi (2 bayi)"));
        // Undo for the second window size.
        exec(QStringLiteral("UPDATE customers SET visit_days = NULL WHERE id = 'b'"));
        // The assignment is cleared for both dealers of the saved route, a included, so the second
        // pass starts with neither assigned; c keeps its member.
        exec(QStringLiteral("UPDATE customers SET assigned_user_id = NULL WHERE id IN ('a', 'b')"));
    }
}

} // namespace
} // namespace kp::test
