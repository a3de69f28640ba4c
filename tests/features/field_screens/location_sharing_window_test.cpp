// The location sharing card on a field member's route day, in the app's router view: absent on
// the desktop; on a phone (a fake position source behind the sharing seam) switched on, with the
// history's delete dialog dismissed by "Vazgeç" (nothing deleted) and confirmed by "Sil".
// Pictures at 1280×720 and 800×600 when KP_SCREENSHOT_DIR names a folder (run under Xvfb with
// QT_QPA_PLATFORM=xcb for the real look).

#include "features/field/field_window_fixture.h"

#include "core/preferences.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "core/state_holders.h"
#include "features/business/fake_rest_backend.h"
#include "features/field/member_location_sharing.h"
#include "features/field/route_repository.h"
#include "shell/routes/router.h"
#include "support/qml_harness.h"
#include "ui/ledger_screen_session.h"
#include "ui/snack_bars.h"

#include <QDir>
#include <QQuickItem>

namespace kp::test {
namespace {

/// A phone that may share its position.
class SharingPhone : public PositionSource
{
public:
    // Each override returns a constant, so sharing can be switched on without a real device: no
    // desktop, service on, permission already granted.
    bool isDesktop() const override { return false; }
    bool serviceEnabled() const override { return true; }
    Permission permission() const override { return Permission::whileInUse; }
    QCoro::Task<Permission> requestPermission() override { co_return Permission::whileInUse; }
    QCoro::Task<std::optional<PositionFix>> currentPosition() override
    {
        // Nothing is awaited before the return, so the same fix is ready at once whenever a
        // position is asked for.
        co_return PositionFix { { 37.87, 32.49 }, 5, 0 };
    }
    std::optional<int> batteryPercent() const override { return 80; }
};

// Signs the member u2 in on both sides, in the fixture's roles and in the fake backend, and keeps
// backend and store as members, so both outlive the sharing object that a test body builds on
// them.
class LocationSharingWindow : public FieldWindowFixture
{
protected:
    // Set in the constructor because the framework calls SetUp after construction, so the base
    // SetUp already finds these roles.
    LocationSharingWindow() { roles = { QStringLiteral("u2"), true, false }; }
    void SetUp() override
    {
        FieldWindowFixture::SetUp();
        backend.signIn(QStringLiteral("u2"));
    }
    void TearDown() override
    {
        // The test body registers the address of a local, which is gone by the time TearDown runs.
        // The global pointer is dropped before the base fixture takes its own parts down, also
        // when an ASSERT ended the body early.
        MemberLocationSharing::setInstance(nullptr);
        FieldWindowFixture::TearDown();
    }
    int deletes() const
    {
        // A running total over the life of the backend, so callers compare it with a count taken
        // earlier instead of with a fixed number.
        return backend.countRequests(RestRequest::Method::Delete, "member_locations");
    }

    FakeRestBackend backend;
    std::shared_ptr<SecureStore> store
        = std::make_shared<SecureStore>(std::make_shared<MemorySecureStoreBackend>());
};

TEST_F(LocationSharingWindow, TheDesktopShowsNoCard)
{
    QmlHarness h(QSize(1280, 720));
    ASSERT_TRUE(h.load(QStringLiteral("RouterView { anchors.fill: parent }")))
        << h.errors().toStdString();
    Router::instance().push(QStringLiteral("/orders/route-day"));
    // The header is the sign that the page is built. Without this wait a missing card would prove
    // nothing.
    ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("dayHeader") != nullptr; }));
    QQuickItem *card = h.findByObjectName(QStringLiteral("locationSharingCard"));
    ASSERT_NE(card, nullptr);
    // The card item exists on the desktop too, so absent here means hidden and of zero height,
    // leaving no gap in the page.
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(card->height(), 0);
    EXPECT_EQ(h.findText(QStringLiteral("Konumumu paylaş")), nullptr);
    EXPECT_TRUE(h.errors().isEmpty()) << h.errors().toStdString();
    // The router is one object for the whole process, so the page is left before the next test
    // starts.
    Router::instance().resetTo(QStringLiteral("/home"));
}

TEST_F(LocationSharingWindow, AMemberSwitchesSharingOnAndDeletesTheHistory)
{
    SharingPhone phone;
    // Built after the phone and destroyed before it, since it works on that object. The windows in
    // the loop are destroyed earlier still.
    MemberLocationSharing sharing { phone, backend, clock, store };
    // Registered before a window is loaded, so the page finds the sharing object when it is
    // created.
    MemberLocationSharing::setInstance(&sharing);

    for (const QSize size : { QSize(1280, 720), QSize(800, 600) }) {
        SCOPED_TRACE(size.width());
        QmlHarness h(size);
        ASSERT_TRUE(h.load(QStringLiteral("RouterView { anchors.fill: parent }")))
            << h.errors().toStdString();
        Router::instance().push(QStringLiteral("/orders/route-day"));
        ASSERT_TRUE(h.waitFor([&] { return h.findText("Konumumu paylaş") != nullptr; }));
        EXPECT_NE(h.findText(QStringLiteral("Kapalı — kimse konumunuzu göremez.")), nullptr);
        shoot(h, "location_sharing_off", size);

        // The switch toggles, so it is clicked only while sharing is off; a click while on would
        // turn it off again.
        if (!sharing.isSharing()) {
            h.settle();
            h.click(h.findByObjectName(QStringLiteral("locationSharingSwitch")));
            // If sharing does not start, the snack bar's text is printed, as it may hold the
            // reason.
            ASSERT_TRUE(h.waitFor([&] { return sharing.isSharing(); }))
                << SnackBars::instance().message().toStdString();
        }
        ASSERT_TRUE(h.waitFor([&] {
            return h.findText(QStringLiteral("Açık — konumunuz dakikada bir gönderiliyor. "
                                             "Uygulama kapalıyken gönderilmez."))
                != nullptr;
        }));
        // The text on the card and the row at the backend are separate results: the first says
        // sharing is on, this one that a position arrived.
        EXPECT_TRUE(h.waitFor(
            [&] { return !backend.tables.value(QStringLiteral("member_locations")).isEmpty(); }));
        shoot(h, "location_sharing_on", size);

        QQuickItem *remove = h.findByObjectName(QStringLiteral("locationHistoryDelete"));
        ASSERT_NE(remove, nullptr);
        // Backend and counter live through both window sizes, so the second pass begins with the
        // first pass's delete already counted.
        const int before = deletes();
        h.click(remove);
        ASSERT_TRUE(h.waitFor(
            [&] { return h.findText(QStringLiteral("Konum geçmişim silinsin mi?")) != nullptr; }));
        shoot(h, "location_sharing_delete", size);
        h.settle();
        h.click(h.findByObjectName(QStringLiteral("confirmCancel")));
        ASSERT_TRUE(h.waitFor(
            [&] { return h.findText(QStringLiteral("Konum geçmişim silinsin mi?")) == nullptr; }));
        // Lets pending events run before counting, so a delete sent late by the cancelled dialog
        // would still be noticed.
        h.settle();
        EXPECT_EQ(deletes(), before) << "\"Vazgeç\" deletes nothing";
        h.click(remove);
        ASSERT_TRUE(h.waitFor(
            [&] { return h.findText(QStringLiteral("Konum geçmişim silinsin mi?")) != nullptr; }));
        h.settle();
        h.click(h.findByObjectName(QStringLiteral("confirmAccept")));
        // The request follows the click through the event loop, so it is waited for. From a count
        // of 1, for example, the total must reach 2.
        ASSERT_TRUE(h.waitFor([&] { return deletes() == before + 1; }));
        EXPECT_TRUE(sharing.isSharing()) << "deleting the history keeps sharing on";
        EXPECT_TRUE(h.errors().isEmpty()) << h.errors().toStdString();
        Router::instance().resetTo(QStringLiteral("/home"));
        // Sharing outlives the window, and the next size first expects the "Kapalı" text, so it is
        // switched off here.
        sharing.disableSharing();
    }
}

} // namespace
} // namespace kp::test
