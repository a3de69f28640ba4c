// The dealer location sheet from a stop of the route day in the app's router view: "Konumu
// ayarla" opens it, and pasting copied coordinates stores the shop's position and closes it.
// Pictures at 1280×720 and 800×600 when KP_SCREENSHOT_DIR names a folder.

#include "features/field/field_window_fixture.h"

#include "core/preferences.h"
#include "core/state_holders.h"
#include "features/field/route_repository.h"
#include "shell/routes/router.h"
#include "support/qml_harness.h"
#include "ui/clipboard_service.h"
#include "ui/ledger_screen_session.h"
#include "ui/snack_bars.h"

#include <QDir>
#include <QQuickItem>

namespace kp::test {
namespace {

// A clipboard that is a plain string, so the test decides what a paste reads and the system
// clipboard is left alone. setText and text share the one field, which the test also writes
// directly.
class HeldClipboard : public ClipboardService
{
public:
    void setText(const QString &t) override { held = t; }
    QString text() const override { return held; }
    QString held;
};

class DealerLocationWindow : public FieldWindowFixture
{
protected:
    // The constructor runs before SetUp, so the roles are already in place when the fixture's own
    // SetUp runs.
    DealerLocationWindow() { roles = { .wholesale = true, .ownerOrAdmin = false }; }
    void SetUp() override
    {
        FieldWindowFixture::SetUp();
        ClipboardService::setInstance(&clipboard);
    }
    void TearDown() override
    {
        // The service holds a bare pointer to a member of this test, so it is cleared before that
        // member is destroyed.
        ClipboardService::setInstance(nullptr);
        FieldWindowFixture::TearDown();
    }
    bool sheetOpen(QmlHarness &h, const QString &name)
    {
        // A sheet that does not exist yet and one that exists but is closed both give false, so
        // waits can poll this from the start.
        QObject *sheet = h.root()->findChild<QObject *>(name);
        return sheet && sheet->property("opened").toBool();
    }

    HeldClipboard clipboard;
};

TEST_F(DealerLocationWindow, CopiedCoordinatesSetTheShopsPositionFromTheStopSheet)
{
    addDealer({ .id = "b", .name = "Bora Gıda", .visitDays = "4", .routeOrder = 1 });
    for (const QSize size : { QSize(1280, 720), QSize(800, 600) }) {
        SCOPED_TRACE(size.width());
        // The first window size stores a position in the same row. Without this reset the second
        // size would not find the "Konum kayıtlı değil" text.
        exec(QStringLiteral("UPDATE customers SET latitude = NULL, longitude = NULL"));
        clipboard.held = QStringLiteral("37.874, 32.493");
        // The router is shared and outlives each harness, so every size starts again from the home
        // page.
        Router::instance().resetTo(QStringLiteral("/home"));
        QmlHarness h(size);
        ASSERT_TRUE(h.load(QStringLiteral("RouterView { anchors.fill: parent }")));
        Router::instance().push(QStringLiteral("/orders/route-day"));
        ASSERT_TRUE(h.waitFor([&] { return h.findText(QStringLiteral("Bora Gıda")) != nullptr; }));
        ASSERT_TRUE(h.waitFor([&] { return !h.root()->property("busy").toBool(); }));
        h.settle();
        h.click(h.findByObjectName(QStringLiteral("stop_b")));
        ASSERT_TRUE(h.waitFor([&] { return sheetOpen(h, QStringLiteral("routeStopSheet")); }));
        h.settle();
        h.click(h.findByObjectName(QStringLiteral("stopLocation")));
        ASSERT_TRUE(h.waitFor([&] { return sheetOpen(h, QStringLiteral("dealerLocationSheet")); }));
        EXPECT_NE(h.findText(QStringLiteral("Bora Gıda · konum")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral(
                      "Konum kayıtlı değil. Rota sıralaması ve harita için gerekli.")),
            nullptr);
        // The desktop cannot read the phone's position: that choice is absent.
        EXPECT_EQ(h.findText(QStringLiteral("Dükkanın önündeyim")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("1. Google Maps'te dükkanı bul")), nullptr);
        shoot(h, "dealer_location_sheet", size);
        h.settle();
        h.click(h.findByObjectName(QStringLiteral("locationPaste")));
        ASSERT_TRUE(h.waitFor([&] {
            return SnackBars::instance().message() == QStringLiteral("Bora Gıda konumu kaydedildi");
        }));
        // EXPECT lets the stored value below be checked even when the sheet stays open.
        EXPECT_TRUE(
            h.waitFor([&] { return !sheetOpen(h, QStringLiteral("dealerLocationSheet")); }));
        // The number before the comma is the latitude: "37.874, 32.493" must store 37.874, and a
        // swapped pair would give 32.493 here.
        EXPECT_DOUBLE_EQ(
            scalar(QStringLiteral("SELECT latitude FROM customers WHERE id = 'b'")).toDouble(),
            37.874);
    }
}

} // namespace
} // namespace kp::test
