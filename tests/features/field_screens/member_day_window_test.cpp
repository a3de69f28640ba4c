// The member's day in the app's router view, opened as the route map opens it: the position
// card, the summary, the next stop, an order with more than three items and today's stops.
// Pictures at 1280×720 and 800×600 when KP_SCREENSHOT_DIR names a folder (run under Xvfb with
// QT_QPA_PLATFORM=xcb for the real look).

#include "features/field/field_window_fixture.h"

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

// Adds nothing to the fixture; the type gives the test its own suite name.
class MemberDayWindow : public FieldWindowFixture
{
};

TEST_F(MemberDayWindow, TheOwnerReadsAMembersDay)
{
    // Taken from the fixture's clock in local time, so the visit and the dealers' weekday fall on
    // one and the same day.
    const QDate today = clock.now().toLocalTime().date();
    // Qt counts weekdays from 1 for Monday to 7 for Sunday, so a Wednesday gives "3", the form
    // visitDays takes.
    const QString weekday = QString::number(today.dayOfWeek());
    // All three dealers are due today in the order 1, 2, 3. With a visit at d1 alone, the summary
    // must read 1/3 and d2 must be next.
    addDealer({ .id = "d1", .name = "Akın Market", .visitDays = weekday, .routeOrder = 1 });
    addDealer({ .id = "d2",
        .name = "Çamlıca Toptan Gıda ve Temizlik Ürünleri Dağıtım Ltd. Şti.",
        .visitDays = weekday,
        .routeOrder = 2 });
    addDealer({ .id = "d3", .name = "Deniz Bakkal", .visitDays = weekday, .routeOrder = 3 });
    exec(QStringLiteral("UPDATE customers SET address = 'Atatürk Cd. 12, Meram' WHERE id = 'd2'"));
    addVisit(QStringLiteral("v1"), QStringLiteral("d1"), today, QStringLiteral("ordered"), "u2");
    // Four items, one more than the page writes out: three are listed and the rest become "+1
    // kalem" (4 - 3 = 1).
    addOrder(QStringLiteral("o1"), QStringLiteral("d1"),
        { { "i1", {}, "Ayçiçek Yağı 5 L", 4, "koli" }, { "i2", {}, "Un 25 kg", 2, "çuval" },
            { "i3", {}, "Şeker 1 kg", 10, "paket" }, { "i4", {}, "Çay 1 kg", 6, "paket" } });
    // Ties the order to the member whose day is opened; the addOrder call above names no user.
    exec(QStringLiteral("UPDATE orders SET user_id = 'u2', total_amount = 3450 WHERE id = 'o1'"));
    // The position travels with the route as an argument, so this test needs no location backend.
    // It is stamped 120 seconds before the fixture's clock, two minutes old.
    const QVariantMap position { { "userId", "u2" }, { "latitude", 37.87 }, { "longitude", 32.49 },
        { "recordedAt", clock.now().addSecs(-120) }, { "speedKmh", 34.0 }, { "batteryPct", 64 } };

    // The rows are written once, ahead of the loop, because the test changes no data while the
    // page is open and both sizes can read the same day.
    for (const QSize size : { QSize(1280, 720), QSize(800, 600) }) {
        SCOPED_TRACE(size.width());
        QmlHarness h(size);
        ASSERT_TRUE(h.load(QStringLiteral("RouterView { anchors.fill: parent }")))
            << h.errors().toStdString();
        Router::instance().push(QStringLiteral("/orders/member-day"),
            QVariantMap { { "memberId", "u2" }, { "memberName", "Mehmet Yılmaz" },
                { "position", position } });
        // The next stop can be named only after dealers and visits are read, so its text marks the
        // page as loaded. The checks below then look once, without waiting.
        ASSERT_TRUE(h.waitFor([&] {
            return h.findText(QStringLiteral(
                       "Sırada: Çamlıca Toptan Gıda ve Temizlik Ürünleri Dağıtım Ltd. Şti."))
                != nullptr;
        }));
        EXPECT_NE(h.findText(QStringLiteral("Mehmet Yılmaz")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("1/3")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("Atatürk Cd. 12, Meram")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("4 koli Ayçiçek Yağı 5 L, 2 çuval Un 25 kg, 10 paket "
                                            "Şeker 1 kg +1 kalem")),
            nullptr);
        EXPECT_NE(h.findText(QStringLiteral("sipariş alındı")), nullptr);
        EXPECT_NE(h.findByObjectName(QStringLiteral("memberDayMap")), nullptr);
        EXPECT_TRUE(h.errors().isEmpty()) << h.errors().toStdString();
        shoot(h, "member_day", size);
        // Leaves the page before this window is destroyed, so the next size opens it anew from
        // home.
        Router::instance().resetTo(QStringLiteral("/home"));
    }
}

} // namespace
} // namespace kp::test
