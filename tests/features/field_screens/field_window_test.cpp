// The route planning page and the route day in the app's router view: the plan ticked by clicks
// and saved with its answer; the day's stops, directions and a visit recorded from the stop
// sheet. Pictures at 1280×720 and 800×600 when KP_SCREENSHOT_DIR names a folder (run under
// Xvfb with QT_QPA_PLATFORM=xcb for the real look).

#include "features/field/field_window_fixture.h"

#include "core/preferences.h"
#include "core/state_holders.h"
#include "features/field/route_repository.h"
#include "shell/routes/router.h"
#include "support/qml_harness.h"
#include "ui/ledger_screen_session.h"
#include "ui/snack_bars.h"
#include "ui/url_launcher.h"

#include <QDir>
#include <QQuickItem>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>

namespace kp::test {
namespace {

// Adds a way to read one customer column back from the database, so tests can check what was
// stored and not only what the page shows.
class FieldWindow : public FieldWindowFixture
{
protected:
    QVariant column(const QString &column, const QString &customer)
    {
        // Column names come from this test only.
        return scalar(
            QStringLiteral("SELECT ") + column + QStringLiteral(" FROM customers WHERE id = ?"),
            { customer });
    }
};

// Plans Monday for a dealer without any visit day and follows the change from the tick through the
// save to the database, the page's answer and the message.
TEST_F(FieldWindow, ADayIsPlannedByClicksAndSaved)
{
    // The days 1 and 3 are Monday and Wednesday. On the Monday plan this dealer is the one already
    // counted, and the other day shows as "Ayrıca: Çarşamba".
    addDealer({ .id = "a", .name = "Akın Market", .visitDays = "1,3", .routeOrder = 1 });
    addDealer({ .id = "b", .name = "Bora Gıda", .visitDays = std::nullopt });
    // Its only day is Friday, so it does not count in "1 bayi". The long name tests the row's
    // layout at both widths.
    addDealer({ .id = "c",
        .name = QStringLiteral("Çamlıca Toptan Gıda ve Temizlik Ürünleri Dağıtım Pazarlama Ltd."),
        .visitDays = "5",
        .member = "u2" });
    // Seven more dealers bring the list to ten, and the search field is expected at that length.
    for (int k = 1; k <= 7; ++k)
        addDealer({ .id = QStringLiteral("m%1").arg(k),
            .name = QStringLiteral("Mahalle Bakkalı %1").arg(k),
            .visitDays = std::nullopt });

    for (const QSize size : { QSize(1280, 720), QSize(800, 600) }) {
        SCOPED_TRACE(size.width());
        QmlHarness h(size);
        ASSERT_TRUE(h.load(QStringLiteral("RouterView { anchors.fill: parent }")));
        QVariant answer;
        // The harness root is the context object, so the connection ends with its window.
        // Otherwise the second size would still call the first lambda, which writes to an answer
        // that no longer exists.
        QObject::connect(&Router::instance(), &Router::pageClosed, h.root(),
            [&](quint64, const QVariant &result) { answer = result; });
        // Weekday 1 is Monday, which gives the title "Pazartesi Rotası".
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
        // The row's position is only final after the layout has settled, and the click below is
        // sent to that position.
        h.settle();

        h.click(h.findByObjectName(QStringLiteral("planRow_b")));
        // One dealer was planned already and the tick adds b, so the count goes from 1 to 2 before
        // anything is saved.
        ASSERT_TRUE(h.waitFor([&] { return h.findText(QStringLiteral("2 bayi")) != nullptr; }));
        EXPECT_NE(h.findText(QStringLiteral("Kaydet")), nullptr);
        shoot(h, "route_planning_ticked", size);

        h.click(h.findByObjectName(QStringLiteral("planSave")));
        // The answer stays invalid until the page closes with a result, so this also waits for the
        // save to finish.
        ASSERT_TRUE(h.waitFor([&] { return answer.isValid(); }));
        EXPECT_EQ(answer, QVariant(true));
        EXPECT_EQ(column("visit_days", "b").toString(), QStringLiteral("1"));
        // The dealer planned before keeps place 1 on that day, so the newly ticked one goes to
        // place 2.
        EXPECT_EQ(column("route_order", "b").toInt(), 2);
        EXPECT_EQ(SnackBars::instance().message(),
            QStringLiteral("Pazartesi rotası güncellendi (2 bayi)"));
        // Undo for the second window size.
        exec(QStringLiteral("UPDATE customers SET visit_days = NULL WHERE id = 'b'"));
        // The assignment is cleared for both dealers on the Monday plan, so the second size starts
        // with them unassigned, as they were added.
        exec(QStringLiteral("UPDATE customers SET assigned_user_id = NULL WHERE id IN ('a', 'b')"));
    }
}

/// Records the addresses the screen asks the desktop to open.
class RecordingLauncher : public UrlLauncher
{
public:
    // Returning true tells the caller that the address was opened, so the page carries on as if a
    // browser had started.
    bool open(const QString &address) override
    {
        opened << address;
        return true;
    }
    QStringList opened;
};

// One dealer has coordinates and a finished visit, the next only an address, so the directions
// link must be built from text. The same dealer is then skipped to see the progress and the
// current stop move on.
TEST_F(FieldWindow, TheRouteDayListsTheStopsGivesDirectionsAndRecordsAVisit)
{
    // The fixed clock stands on a Thursday (weekday 4).
    addDealer({ .id = "a",
        .name = "Akın Market",
        .visitDays = "4",
        .routeOrder = 1,
        .lat = 41.01,
        .lng = 28.97 });
    // No coordinates are given here, so the directions have to fall back on the address set below.
    addDealer({ .id = "b", .name = "Bora Gıda", .visitDays = "4", .routeOrder = 2 });
    addDealer({ .id = "c",
        .name = QStringLiteral("Çamlıca Toptan Gıda ve Temizlik Ürünleri Dağıtım Pazarlama Ltd."),
        .visitDays = "4,1",
        .routeOrder = 3 });
    exec(QStringLiteral("UPDATE customers SET address = 'Bağdat Cd. 12, Kadıköy', balance = 250 "
                        "WHERE id = 'b'"));
    RecordingLauncher launcher;
    UrlLauncher::setInstance(&launcher);
    // The guard is declared after the launcher and therefore runs before the launcher is
    // destroyed. It also runs when a failed ASSERT leaves the test early, so no dangling pointer
    // stays behind.
    const auto restore = qScopeGuard([] { UrlLauncher::setInstance(nullptr); });

    for (const QSize size : { QSize(1280, 720), QSize(800, 600) }) {
        SCOPED_TRACE(size.width());
        // The first size records a skip for b. Deleting all visits and adding only the one for a
        // brings the progress back to "1/3".
        exec(QStringLiteral("DELETE FROM route_visits"));
        // 20 March 2025 is the Thursday of the fixed clock; a visit on another date would not
        // belong to this route day.
        addVisit(QStringLiteral("v-a"), QStringLiteral("a"), QDate(2025, 3, 20), "completed");
        // The launcher is shared by both sizes, and the wait below expects exactly one address.
        launcher.opened.clear();
        Router::instance().resetTo(QStringLiteral("/home"));
        QmlHarness h(size);
        ASSERT_TRUE(h.load(QStringLiteral("RouterView { anchors.fill: parent }")));
        Router::instance().push(QStringLiteral("/orders/route-day"));
        ASSERT_TRUE(h.waitFor([&] { return h.findText(QStringLiteral("Bora Gıda")) != nullptr; }));
        EXPECT_NE(h.findText(QStringLiteral("Perşembe Rotası")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("20.3.2025 · 3 durak")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("1/3")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("tamamlandı")), nullptr);
        shoot(h, "route_day", size);
        ASSERT_TRUE(h.waitFor([&] { return !h.root()->property("busy").toBool(); }));
        h.settle();

        // The current stop is b, the first without a visit: directions go to its address.
        h.click(h.findByObjectName(QStringLiteral("directions_b")));
        ASSERT_TRUE(h.waitFor([&] { return launcher.opened.size() == 1; }));
        // The address is percent-encoded as UTF-8, so "Bağdat" becomes "Ba%C4%9Fdat" and the space
        // and comma are encoded too. The result is plain ASCII, which is why reading it as Latin-1
        // loses nothing.
        EXPECT_EQ(launcher.opened.first(),
            QStringLiteral("https://www.google.com/maps/dir/?api=1&destination=")
                + QString::fromLatin1(
                    QUrl::toPercentEncoding(QStringLiteral("Bağdat Cd. 12, Kadıköy")))
                + QStringLiteral("&travelmode=driving&dir_action=navigate"))
            << launcher.opened.first().toStdString();

        // Skipping b through its sheet closes the stop and moves the current stop to c.
        h.click(h.findByObjectName(QStringLiteral("stop_b")));
        ASSERT_TRUE(h.waitFor([&] {
            QObject *sheet = h.root()->findChild<QObject *>(QStringLiteral("routeStopSheet"));
            return sheet && sheet->property("opened").toBool();
        }));
        shoot(h, "route_stop_sheet", size);
        QQuickItem *skip = h.findByObjectName(QStringLiteral("stopSkip"));
        ASSERT_NE(skip, nullptr);
        h.click(skip);
        ASSERT_TRUE(h.waitFor([&] { return h.findText(QStringLiteral("atlandı")) != nullptr; }));
        EXPECT_EQ(scalar(QStringLiteral("SELECT outcome FROM route_visits WHERE customer_id = 'b'"))
                      .toString(),
            QStringLiteral("skipped"));
        // A skipped stop counts as dealt with: one completed and one skipped give 2 of 3.
        EXPECT_TRUE(h.waitFor([&] { return h.findText(QStringLiteral("2/3")) != nullptr; }));
        EXPECT_NE(h.findByObjectName(QStringLiteral("directions_c")), nullptr);
        shoot(h, "route_day_after_skip", size);
    }
}

// Drags the last stop to the top, checks the stored order of all three, and then opens the moved
// stop's sheet to reach the order form.
TEST_F(FieldWindow, AStopIsDraggedToTheTopAndItsSheetLeadsToTheOrderForm)
{
    addDealer({ .id = "a", .name = "Akın Market", .visitDays = "4", .routeOrder = 1 });
    addDealer({ .id = "b", .name = "Bora Gıda", .visitDays = "4", .routeOrder = 2 });
    addDealer({ .id = "c", .name = "Cem Toptan", .visitDays = "4", .routeOrder = 3 });
    // The sheet must show this phone as "0532 *** ** **", with only the first four digits
    // readable, and the balance of 250 as "₺250,00".
    exec(QStringLiteral("UPDATE customers SET address = 'Bağdat Cd. 12', phone = '0532 123 45 "
                        "67', balance = 250 WHERE id = 'c'"));
    for (const QSize size : { QSize(1280, 720), QSize(800, 600) }) {
        SCOPED_TRACE(size.width());
        // The drag in the first size leaves c, a, b in the database. This puts back 1, 2 and 3 for
        // a, b and c, so the second drag starts from the same order.
        exec(QStringLiteral("UPDATE customers SET route_order = CASE id WHEN 'a' THEN 1 WHEN 'b' "
                            "THEN 2 ELSE 3 END"));
        Router::instance().resetTo(QStringLiteral("/home"));
        QmlHarness h(size);
        ASSERT_TRUE(h.load(QStringLiteral("RouterView { anchors.fill: parent }")));
        Router::instance().push(QStringLiteral("/orders/route-day"));
        ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName(QStringLiteral("stopDrag_c")); }));
        ASSERT_TRUE(h.waitFor([&] { return !h.root()->property("busy").toBool(); }));
        h.settle();

        // Cem's handle dragged onto Akın's row: Cem goes first, and the order is stored.
        QQuickItem *handle = h.findByObjectName(QStringLiteral("stopDrag_c"));
        QQuickItem *first = h.findByObjectName(QStringLiteral("stop_a"));
        ASSERT_NE(first, nullptr);
        const QPoint from
            = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
        // The drop point lies 40 pixels in from the row's left edge and halfway down it, in window
        // coordinates like the start point.
        const QPoint to = first->mapToScene(QPointF(40, first->height() / 2)).toPoint();
        QQuickWindow *window = h.root()->window();
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        // Eight moves let the drag begin and follow the pointer. Multiplying before dividing keeps
        // the rounding small, and at step 8 the point is exactly the target.
        for (int step = 1; step <= 8; ++step)
            QTest::mouseMove(window, from + (to - from) * step / 8);
        QTest::mouseRelease(window, Qt::LeftButton, {}, to);
        // The new order is written some time after the release, so the test polls the database and
        // not the page.
        ASSERT_TRUE(h.waitFor([&] {
            return scalar(QStringLiteral("SELECT route_order FROM customers WHERE id = 'c'"))
                       .toInt()
                == 1;
        }));
        // The stop is inserted, not swapped: a moves to 2 and b to 3. A swap of c and a would have
        // left b at 2.
        EXPECT_EQ(scalar(QStringLiteral("SELECT route_order FROM customers WHERE id = 'a'")), 2);
        EXPECT_EQ(scalar(QStringLiteral("SELECT route_order FROM customers WHERE id = 'b'")), 3);
        // The rows have changed places, so the layout must settle before the click below looks up
        // where c now stands.
        h.settle();
        shoot(h, "route_day_dragged", size);

        // Cem is now the current stop; its sheet shows the masked phone and the debt.
        h.click(h.findByObjectName(QStringLiteral("stop_c")));
        ASSERT_TRUE(h.waitFor([&] {
            QObject *sheet = h.root()->findChild<QObject *>(QStringLiteral("routeStopSheet"));
            return sheet && sheet->property("opened").toBool();
        }));
        EXPECT_NE(h.findText(QStringLiteral("Bağdat Cd. 12 · 0532 *** ** **")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("Borç ₺250,00")), nullptr);
        shoot(h, "route_stop_sheet_actions", size);
        h.click(h.findByObjectName(QStringLiteral("stopOrder")));
        ASSERT_TRUE(h.waitFor(
            [&] { return Router::instance().currentName() == QStringLiteral("/orders/form"); }));
        h.settle();
    }
}

} // namespace
} // namespace kp::test
