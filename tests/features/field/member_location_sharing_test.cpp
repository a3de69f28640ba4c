// Position sharing through the platform seam with a fake phone: the desktop never uploads; the
// first tick after switching on always writes; standing still writes again only after 300 s,
// moving 30 m on the next tick; uploads stop on sign-out, follow a change of business, and are
// never written for another user than the one who switched sharing on; a switch stored by an
// earlier run starts them again only where the phone may share.

#include "features/business/fake_rest_backend.h"
#include "features/field/member_location_sharing.h"

#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace kp::test {
namespace {

// Runs the position sharing against a scripted phone, an in-memory backend and a clock the test
// moves by hand, so minutes pass without waiting. A test sets the phone's fields, starts sharing
// through enableSharing() or a switch put in the store, and lets time pass with tick(). What was
// uploaded is read back from the backend's member_locations table, and the clock's pending count
// shows whether a timer is still running. The phone, the signed-in user and the store are changed
// in the middle of a test to reach each refusal. The distance and time rule is also called
// directly, with fixed times.
class FakePhone : public PositionSource
{
public:
    bool isDesktop() const override { return desktop; }
    bool serviceEnabled() const override { return service; }
    Permission permission() const override { return granted; }
    // The answer becomes the standing permission, so later permission() calls see it. A test that
    // wants the question to succeed has to set answer first, as it starts as denied.
    QCoro::Task<Permission> requestPermission() override
    {
        ++asked;
        granted = answer;
        co_return answer;
    }
    // Builds the fix from the current fields, so a test moves the phone by assigning here or
    // speedMps before the next tick.
    QCoro::Task<std::optional<PositionFix>> currentPosition() override
    {
        co_return PositionFix { here, 8, speedMps };
    }
    std::optional<int> batteryPercent() const override { return 76; }

    bool desktop = false;
    bool service = true;
    Permission granted = Permission::whileInUse;
    // Kept apart from granted so that a test can tell asking for a permission from only reading
    // it.
    Permission answer = Permission::denied;
    int asked = 0;
    GeoPoint here { 37.8746, 32.4932 };
    // Metres per second, while the uploaded row holds km/h.
    double speedMps = 0;
};

class MemberLocationSharingTest : public ::testing::Test
{
protected:
    MemberLocationSharingTest() { backend.signIn(QStringLiteral("u1")); }

    int rows() const
    {
        return int(backend.tables.value(QStringLiteral("member_locations")).size());
    }
    // Needs at least one row, so a test checks rows() or a successful start first.
    QJsonObject lastRow() const
    {
        return backend.tables.value(QStringLiteral("member_locations")).last().toObject();
    }
    /// One minute passes and its tick's upload ends.
    void tick()
    {
        clock.advance(60'000);
        // The upload is a coroutine, so the event loop gets a turn before a test counts the rows.
        QCoreApplication::processEvents();
    }

    FakePhone phone;
    FakeRestBackend backend;
    FakeClock clock { QDateTime(QDate(2025, 3, 20), QTime(9, 0), Qt::UTC) };
    std::shared_ptr<SecureStore> store
        = std::make_shared<SecureStore>(std::make_shared<MemorySecureStoreBackend>());
    // Declared last: it is built from the four members above and must be destroyed before them.
    MemberLocationSharing sharing { phone, backend, clock, store };
};

TEST_F(MemberLocationSharingTest, TheDesktopNeverUploads)
{
    phone.desktop = true;
    const auto on = awaitTask(sharing.enableSharing(QStringLiteral("b1")));
    ASSERT_TRUE(on.isFailure());
    EXPECT_EQ(on.failure().message(),
        QStringLiteral("Konum paylaşımını telefonunuzdan açın. Bilgisayardan ekibinizi takip "
                       "edebilirsiniz."));
    // After the refusal neither of the other two entry points may start uploads, and no timer may
    // be left waiting.
    sharing.resume();
    sharing.businessChanged(QStringLiteral("b2"));
    tick();
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(sharing.isUploading());
    EXPECT_EQ(clock.pending(), 0);
}

TEST_F(MemberLocationSharingTest, StandingStillWritesEveryFiveMinutesAndMovingOnTheNextTick)
{
    ASSERT_TRUE(awaitTask(sharing.enableSharing(QStringLiteral("b1"))).isSuccess());
    EXPECT_EQ(rows(), 1) << "the first upload always writes";
    EXPECT_EQ(lastRow()["business_id"].toString(), QStringLiteral("b1"));
    EXPECT_EQ(lastRow()["user_id"].toString(), QStringLiteral("u1"));
    EXPECT_EQ(lastRow()["battery_pct"].toInt(), 76);
    // These ticks come 60, 120, 180 and 240 s after the first row, with the phone at the same
    // place, so each one is skipped.
    for (int minute = 1; minute <= 4; ++minute) {
        tick();
        EXPECT_EQ(rows(), 1) << minute;
    }
    tick(); // 300 s since the last row
    EXPECT_EQ(rows(), 2);
    // Only 60 s have passed since the second row, so the distance alone must cause the third:
    // 0.0003 degrees x 111,319.5 m is about 33.4 m, over the 30 m limit.
    phone.here = { 37.8746 + 0.0003, 32.4932 }; // about 33 m north
    phone.speedMps = 5;
    tick();
    EXPECT_EQ(rows(), 3);
    // 5 m/s x 3.6 = 18 km/h.
    EXPECT_DOUBLE_EQ(lastRow()["speed_kmh"].toDouble(), 18.0);
    EXPECT_EQ(clock.pending(), 1) << "one timer at a time";
}

TEST_F(MemberLocationSharingTest, SignOutStopsAndABusinessChangeMovesTheUploads)
{
    ASSERT_TRUE(awaitTask(sharing.enableSharing(QStringLiteral("b1"))).isSuccess());
    sharing.businessChanged(QStringLiteral("b2"));
    // The second row comes with no tick in between and from the same place: a new business is
    // written at once, past the skip rule.
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(lastRow()["business_id"].toString(), QStringLiteral("b2"));
    tick();
    tick();
    EXPECT_EQ(lastRow()["business_id"].toString(), QStringLiteral("b2"));

    // Another user signs in on this computer: nothing is written in the member's name or theirs.
    backend.signIn(QStringLiteral("u9"));
    // Far more than 30 m away, so the skip rule cannot be what keeps the count at 2; the changed
    // user is.
    phone.here = { 38.0, 33.0 };
    tick();
    EXPECT_EQ(rows(), 2);

    backend.signOut();
    sharing.signedOut();
    EXPECT_FALSE(sharing.isUploading());
    backend.signIn(QStringLiteral("u1"));
    // The same member is back, yet resume() must not bring back sharing that a sign-out ended. The
    // six ticks that follow make 360 s, past the 300 s limit, so uploads still running would have
    // added a row.
    sharing.resume();
    for (int i = 0; i < 6; ++i)
        tick();
    EXPECT_EQ(rows(), 2) << "after a sign-out sharing must be switched on again";
    EXPECT_EQ(clock.pending(), 0);
}

TEST_F(MemberLocationSharingTest, RefusalsLeaveSharingOff)
{
    // The permission is already granted here, so the refusal can come only from the location
    // service.
    phone.service = false;
    auto off = awaitTask(sharing.enableSharing(QStringLiteral("b1")));
    ASSERT_TRUE(off.isFailure());
    EXPECT_EQ(off.failure().message(),
        QStringLiteral("Telefonun konum servisi kapalı. Ayarlardan konumu açıp tekrar deneyin."));
    phone.service = true;
    phone.granted = PositionSource::Permission::denied;
    off = awaitTask(sharing.enableSharing(QStringLiteral("b1")));
    ASSERT_TRUE(off.isFailure());
    EXPECT_EQ(off.failure().message(), QStringLiteral("Konum izni verilmedi."));
    // A plain denial may be asked again, so the phone is asked once and answers denied.
    EXPECT_EQ(phone.asked, 1);
    phone.granted = PositionSource::Permission::deniedForever;
    off = awaitTask(sharing.enableSharing(QStringLiteral("b1")));
    ASSERT_TRUE(off.isFailure());
    EXPECT_EQ(phone.asked, 1) << "a permission denied for ever is not asked again";
    EXPECT_FALSE(sharing.isSharing());
    EXPECT_EQ(rows(), 0);

    phone.granted = PositionSource::Permission::always;
    ASSERT_TRUE(awaitTask(sharing.enableSharing(QStringLiteral("b1"))).isSuccess());
    EXPECT_EQ(awaitTask(store->read(QStringLiteral("saha_konum_paylasim"))).value(),
        std::optional(QStringLiteral("1")));
    // Nothing is awaited here, so the event loop runs once to let the write to the store end
    // before it is read.
    sharing.disableSharing();
    QCoreApplication::processEvents();
    // Switching off stores "0" and does not remove the key.
    EXPECT_EQ(awaitTask(store->read(QStringLiteral("saha_konum_paylasim"))).value(),
        std::optional(QStringLiteral("0")));
    EXPECT_EQ(clock.pending(), 0);
}

TEST(UploadSkipRule, ThirtyMetresOrFiveMinutes)
{
    const QDateTime t0(QDate(2025, 3, 20), QTime(9, 0), Qt::UTC);
    const GeoPoint here { 37.8746, 32.4932 };
    // Without an earlier position there is nothing to compare with, so even 10 s later the upload
    // is not skipped.
    EXPECT_FALSE(shouldSkipUpload(std::nullopt, t0, here, t0.addSecs(10)));
    // The time limit is inclusive: 299 s still skips, 300 s writes.
    EXPECT_TRUE(shouldSkipUpload(here, t0, here, t0.addSecs(299)));
    EXPECT_FALSE(shouldSkipUpload(here, t0, here, t0.addSecs(300)));
    EXPECT_FALSE(shouldSkipUpload(here, t0, { here.lat + 0.0003, here.lng }, t0.addSecs(60)));
    // 0.0002 degrees is about 22.3 m, under the 30 m limit, while 0.0003 above is about 33.4 m.
    EXPECT_TRUE(shouldSkipUpload(here, t0, { here.lat + 0.0002, here.lng }, t0.addSecs(60)));
    // A distance that is not a number must lead to an upload, not to a skip.
    EXPECT_FALSE(shouldSkipUpload(here, t0, { std::nan(""), here.lng }, t0.addSecs(60)));
    // One degree along the equator with the radius 6,378,137 m: 6,378,137 x pi / 180 = 111,319.49
    // m.
    EXPECT_NEAR(uploadDistanceMeters({ 0, 0 }, { 0, 1 }), 111'319.5, 1);
}

TEST_F(MemberLocationSharingTest, AStoredSwitchStartsUploadsForTheCurrentBusinessOnlyWhenAllowed)
{
    const auto storeFlag = [&](const char *value) {
        // A failed ASSERT leaves only this lambda; the test itself goes on.
        ASSERT_TRUE(awaitTask(
            store->write(QStringLiteral("saha_konum_paylasim"), QString::fromLatin1(value)))
                        .isSuccess());
    };
    // Only "1" counts as switched on.
    for (const char *off : { "true", "yes", "0" }) {
        storeFlag(off);
        awaitTask(sharing.startForBusiness(QStringLiteral("b1")));
        EXPECT_FALSE(sharing.isSharing()) << off;
    }
    storeFlag("1");
    // The permission is only read here: a denied one is not asked for.
    phone.granted = PositionSource::Permission::denied;
    awaitTask(sharing.startForBusiness(QStringLiteral("b1")));
    EXPECT_FALSE(sharing.isSharing());
    EXPECT_EQ(phone.asked, 0);
    phone.granted = PositionSource::Permission::whileInUse;
    phone.service = false;
    awaitTask(sharing.startForBusiness(QStringLiteral("b1")));
    EXPECT_FALSE(sharing.isSharing());
    phone.service = true;
    backend.signOut();
    awaitTask(sharing.startForBusiness(QStringLiteral("b1")));
    EXPECT_FALSE(sharing.isSharing());
    EXPECT_EQ(rows(), 0);

    backend.signIn(QStringLiteral("u1"));
    // The switch is not stored again: the refusals above left the "1" in place, so the same call
    // succeeds once nothing stands against it.
    awaitTask(sharing.startForBusiness(QStringLiteral("b1")));
    ASSERT_TRUE(sharing.isSharing());
    EXPECT_TRUE(sharing.isUploading());
    EXPECT_EQ(rows(), 1) << "the first upload after starting always writes";
    EXPECT_EQ(lastRow()["business_id"].toString(), QStringLiteral("b1"));

    // The same business again (the app came back, a rebuild) changes nothing.
    awaitTask(sharing.startForBusiness(QStringLiteral("b1")));
    // A second start for the same business must neither write a row nor add a second timer.
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(clock.pending(), 1);
    // Another business becomes current: the uploads follow it.
    awaitTask(sharing.startForBusiness(QStringLiteral("b2")));
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(lastRow()["business_id"].toString(), QStringLiteral("b2"));
    EXPECT_EQ(clock.pending(), 1) << "one timer at a time";
}

TEST_F(MemberLocationSharingTest, TheDesktopNeverStartsFromTheStoredSwitch)
{
    phone.desktop = true;
    ASSERT_TRUE(awaitTask(store->write(QStringLiteral("saha_konum_paylasim"), QStringLiteral("1")))
                    .isSuccess());
    awaitTask(sharing.startForBusiness(QStringLiteral("b1")));
    tick();
    EXPECT_FALSE(sharing.isSharing());
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(clock.pending(), 0);
}

TEST_F(MemberLocationSharingTest, DeletingTheHistoryNeedsASignedInMember)
{
    backend.signOut();
    const auto refused = awaitTask(sharing.deleteHistory(QStringLiteral("b1")));
    ASSERT_TRUE(refused.isFailure());
    EXPECT_EQ(refused.failure().code(), std::optional(QStringLiteral("session_expired")));
    // The refusal comes before the backend is called at all.
    EXPECT_TRUE(backend.requests.isEmpty());
    backend.signIn(QStringLiteral("u1"));
    backend.failRest = true;
    const auto failed = awaitTask(sharing.deleteHistory(QStringLiteral("b1")));
    ASSERT_TRUE(failed.isFailure());
    // With a user signed in the call gets as far as the backend, and its failure is shown as this
    // fixed text.
    EXPECT_EQ(failed.failure().message(), QStringLiteral("Konum geçmişi silinemedi"));
}

} // namespace
} // namespace kp::test
