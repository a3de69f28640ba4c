// A member's trail of today through the app's real backend client against a gateway over
// PostgreSQL: more points than one read of the backend answers come back whole, newest first,
// with points that share a time across a page boundary neither skipped nor read twice.

#include "client_fixture.h"

#include "core/clock.h"
#include "features/field/member_location_service.h"
#include "support/await_task.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace kp::test {
namespace {

class MemberTrailBackendTest : public ClientTest
{
};

TEST_F(MemberTrailBackendTest, ATrailLongerThanOneReadComesBackWholeNewestFirst)
{
    const QString ownerId = account(QStringLiteral("patron@example.com"));
    const QString aliId = account(QStringLiteral("ali@example.com"));
    seedShop(QStringLiteral("B"), ownerId, aliId);
    // 1,600 points of today, two to a second: point i at i/2 seconds before the newest moment,
    // at latitude 40 + i/10000. The newest moment is now, or, in the first quarter of an hour
    // of the day, a little later, so that every point falls on today whenever the test runs.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime newest = std::max(now, now.date().startOfDay().addSecs(900));
    ASSERT_TRUE(db().exec("INSERT INTO member_locations (business_id, user_id, latitude,"
                          " longitude, recorded_at) SELECT 'B', $1, 40 + i / 10000.0, 30,"
                          " $2::timestamptz - (i / 2) * interval '1 second'"
                          " FROM generate_series(1, 1600) AS i",
        { aliId.toUtf8(), newest.toUTC().toString(Qt::ISODateWithMs).toUtf8() }));
    auto owner = std::make_unique<HttpBackendClient>(m_gateway->url(),
        QString::fromLatin1(m_gateway->anonKey()), std::make_shared<MemorySessionStore>());
    ASSERT_TRUE(awaitTask(
        owner->signInWithPassword({ QStringLiteral("patron@example.com"), {} }, kPassword))
                    .isSuccess());

    const QList<GeoPoint> trail
        = awaitTask(MemberLocationService(owner.get(), Clock::system()).trail("B", aliId));
    // Newest first, and of one second the later point first: 1, 3, 2, 5, 4, ...; the first
    // read ends between 1001 and 1000, which share their second.
    QList<int> expected { 1 };
    for (int i = 2; expected.size() < 1500; i += 2)
        expected << i + 1 << i;
    expected.resize(1500);
    QList<int> latitudes;
    for (const GeoPoint &p : trail)
        latitudes << int(std::lround((p.lat - 40) * 10000));
    EXPECT_EQ(latitudes.size(), 1500);
    EXPECT_EQ(latitudes, expected);
}

} // namespace
} // namespace kp::test
