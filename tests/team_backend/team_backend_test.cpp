// The team against a real gateway, with two users on two running copies of the app: an owner
// and a staff member. Refusals come from the device and from the backend alike; a join by code
// waits for the owner; the new member reaches the owner's app live; a rights change reaches
// the staff member's app while it runs; product and report rights take effect on both sides.

#include "sync_live_backend/live_device.h"

#include "features/business/team_activity_feed.h"
#include "features/business/team_repository.h"
#include "features/business/team_service.h"
#include "shell/routes/permissions.h"
#include "shell/routes/route_table.h"
#include "shell/team_live_wiring.h"

#include <QRegularExpression>

using namespace kp;
using namespace kp::sync;
using namespace kp::test;
using kpb::test::row;

namespace {

const QString kOwnerEmail = QStringLiteral("patron@example.com");
const QString kStaffEmail = QStringLiteral("personel@example.com");
// Registered only inside the refusals test. SetUp makes accounts for the other two users alone.
const QString kPartnerEmail = QStringLiteral("ortak@example.com");

// Stands in for the system's notifications: a message becomes one "title: body" line in a list,
// and nothing appears on screen. The channel and the number passed with it are dropped.
class SilentNotifications : public TeamNotificationPort
{
public:
    void show(const TeamActivityChannel &, int, const QString &title, const QString &body) override
    {
        shown << title + QStringLiteral(": ") + body;
    }
    QStringList shown;
};

/// One user's app: its sync engine (Device), its team repository and service, and the feed,
/// wired to live sync the way the app wires them.
struct App
{
    // The lambdas and the feed's callback capture this, so an App must stay at one address. The
    // tests therefore hold it by unique_ptr and never move the object itself.
    App(const QString &url, const QString &anonKey)
        : device(url, anonKey)
    {
        // Looks up device.http on each call instead of keeping a reference. The repository and the
        // service share this one way to the backend, so both act under the same signed-in session.
        client = [this]() -> BackendClient & { return *device.http; };
        repository = std::make_shared<BackendTeamRepository>(device.ledger.handle(), client);
        team = std::make_unique<TeamService>(repository, client);
        feed = std::make_unique<TeamActivityNotifier>(repository, device.ledger.handle(),
            Clock::system(), notifications, [this] { return team->selfId(); });
        // Comes last because it dereferences the service, the team and the feed, which must all
        // exist by now.
        wireTeamToLiveSync(*device.service, *team, *feed);
    }

    // Declaration order matters. Members are destroyed from the bottom up, so the feed goes first,
    // while the notifications and the team its callback reads still exist; the device, which
    // everything else leans on, goes last.
    Device device;
    std::function<BackendClient &()> client;
    std::shared_ptr<BackendTeamRepository> repository;
    std::unique_ptr<TeamService> team;
    SilentNotifications notifications;
    std::unique_ptr<TeamActivityNotifier> feed;
};

// Gives each test one business "B" with two signed-in apps. No staff membership is seeded here:
// the refusals test writes that row directly, while the join test has to earn it through an
// invite.
class TeamBackendTest : public ClientTest
{
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it is checked here
        // before the gateway and the accounts are used.
        if (HasFatalFailure())
            return;
        m_ownerId = account(kOwnerEmail);
        m_staffId = account(kStaffEmail);
        seed("businesses",
            { row({ { "id", "B" }, { "user_id", m_ownerId }, { "name", "Dükkan" } }) });
        // The display name is the one the join test later expects on the join request and in the
        // owner's member list.
        seed("profiles", { row({ { "id", m_staffId }, { "display_name", "Ayşe" } }) });
        m_owner = signedInApp(kOwnerEmail);
        m_staff = signedInApp(kStaffEmail);
    }

    void TearDown() override
    {
        // Both apps talk to the fixture's gateway, so they are destroyed before the base class
        // tears down. Resetting a pointer that SetUp never filled does nothing.
        m_owner.reset();
        m_staff.reset();
        ClientTest::TearDown();
    }

    // Builds a fresh app with its own ledger and session. The email must already have been
    // registered through account(). Calling it twice for one user gives two devices of that user,
    // as the join test does for the owner's phone.
    std::unique_ptr<App> signedInApp(const QString &email)
    {
        auto app
            = std::make_unique<App>(m_gateway->url(), QString::fromLatin1(m_gateway->anonKey()));
        app->device.queue->start();
        const auto signedIn
            = awaitTask(app->device.http->signInWithPassword({ email, {} }, kPassword));
        // ASSERT cannot be used in a function that returns a value, so a failed sign-in is
        // recorded and the app is still returned.
        EXPECT_TRUE(signedIn.isSuccess());
        return app;
    }

    // Connects the app to business B, then waits until its channels have joined. The connected
    // status alone is not enough, because the later steps rely on changes arriving through those
    // channels without a reload.
    void startLive(App &app)
    {
        awaitTask(app.device.service->start(QStringLiteral("B")));
        ASSERT_EQ(app.device.service->status(), RealtimeSyncService::Status::connected);
        ASSERT_TRUE(settle([&] {
            for (RealtimeChannel *c : app.device.realtime.channels()) {
                if (c->state() != RealtimeChannel::State::joined)
                    return false;
            }
            return true;
        }));
    }

    // Waits for a condition while flushing the ledgers of both main apps, whichever one the
    // condition reads. It dereferences m_owner and m_staff, so it may only be called while both
    // exist. Extra apps such as the phone are not flushed here.
    bool settle(const std::function<bool()> &done)
    {
        return settleUntil(done, 15000, [&] {
            m_owner->device.ledger.flush();
            m_staff->device.ledger.flush();
        });
    }

    QString m_ownerId;
    QString m_staffId;
    std::unique_ptr<App> m_owner;
    std::unique_ptr<App> m_staff;
};

} // namespace

// Checks each refusal by its text and by how many requests reached the invites table, then goes
// past the repository with raw requests to show that the backend holds the same rules by itself.
TEST_F(TeamBackendTest, RefusalsOnTheDeviceAndOnTheBackend)
{
    seed("business_members",
        { row({ { "business_id", "B" }, { "user_id", m_staffId }, { "role", "staff" } }) });
    // The service judges by the loaded role, so both teams are loaded before any case runs.
    awaitTask(m_owner->team->load(QStringLiteral("B")));
    awaitTask(m_staff->team->load(QStringLiteral("B")));
    ASSERT_EQ(m_owner->team->role(), TeamRole::owner);
    ASSERT_EQ(m_staff->team->role(), TeamRole::staff);

    // Five clashing codes in a row: the same code every time, which the backend already has.
    seed("business_invites",
        { row({ { "business_id", "B" }, { "code", "AAAAAAAA" }, { "created_by", m_ownerId } }) });
    // The picker returns 0 whatever bound it is given, so every position takes the first letter of
    // the code alphabet. Eight times "A" gives AAAAAAAA, the code seeded just above.
    BackendTeamRepository clashing(
        m_owner->device.ledger.handle(), m_owner->client, [](quint32) { return quint32(0); });

    struct Case
    {
        const char *name;
        std::function<QString()> call;
        QString refusal;
        // Requests to business_invites during the call: 0 when the device refuses first, 1 when
        // the backend is asked once and says no, 5 when every retry clashes. A rights change does
        // not touch this table, so its 0 does not tell which side refused.
        int inviteWrites;
    };
    // Calls through team pass the service's role check; calls through repository skip it. That is
    // why the same staff invite appears twice, once with 1 request and the backend's wording, once
    // with 0 and the device's.
    const Case cases[] = {
        { "an owner invite",
            [&] { return awaitTask(m_owner->team->createInvite(TeamRole::owner)).value_or(""); },
            QStringLiteral("Sahiplik daveti verilemez"), 0 },
        { "five duplicate codes",
            [&] {
                return awaitTask(clashing.createInvite("B", TeamRole::staff)).failure().message();
            },
            QStringLiteral("Davet kodu üretilemedi, tekrar deneyin"), 5 },
        { "changing one's own rights",
            [&] {
                return awaitTask(m_owner->repository->updateRights("B", m_ownerId, true, {}))
                    .failure()
                    .message();
            },
            QStringLiteral("Kendi yetkinizi değiştiremezsiniz"), 0 },
        { "removing the owner",
            [&] {
                return awaitTask(m_owner->repository->removeMember("B", m_ownerId))
                    .failure()
                    .message();
            },
            QStringLiteral("İşletme sahibi ekipten çıkarılamaz"), 0 },
        { "staff inviting, refused by the backend",
            [&] {
                return awaitTask(m_staff->repository->createInvite("B", TeamRole::staff))
                    .failure()
                    .message();
            },
            QStringLiteral("Davet üretme yetkiniz yok. Yalnız işletme sahibi ve ortaklar davet "
                           "edebilir."),
            1 },
        { "staff changing rights, refused by the backend",
            [&] {
                // The target is the owner, not the caller, so the refusal of changing one's own
                // rights does not apply and the backend's answer is what comes back.
                return awaitTask(m_staff->repository->updateRights("B", m_ownerId, false, {}))
                    .failure()
                    .message();
            },
            QStringLiteral("Yetki değiştirme izniniz yok. Bunu yalnız işletme sahibi ve ortaklar "
                           "yapabilir."),
            0 },
        { "staff inviting on the device",
            [&] { return awaitTask(m_staff->team->createInvite(TeamRole::staff)).value_or(""); },
            QStringLiteral("Bu işlem için yetkiniz yok. Ekibi yalnız işletme sahibi ve ortaklar "
                           "yönetebilir."),
            0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The request counter runs on through the whole test, so each case is measured as a
        // difference. The call has to happen between the two readings.
        const int before = requestsTo(QStringLiteral("table:business_invites"));
        EXPECT_EQ(c.call(), c.refusal);
        EXPECT_EQ(requestsTo(QStringLiteral("table:business_invites")) - before, c.inviteWrites);
    }

    // A partner may invite staff but not another partner: the backend says no too.
    const QString partner = account(kPartnerEmail);
    // A partner is stored under the role "admin".
    seed("business_members",
        { row({ { "business_id", "B" }, { "user_id", partner }, { "role", "admin" } }) });
    auto partnerApp = signedInApp(kPartnerEmail);
    const auto partnerInvite
        = awaitTask(partnerApp->repository->createInvite("B", TeamRole::admin));
    ASSERT_TRUE(partnerInvite.isFailure());
    EXPECT_EQ(partnerInvite.failure().message(),
        u"Davet üretme yetkiniz yok. Yalnız işletme sahibi ve ortaklar davet edebilir.");
    EXPECT_TRUE(awaitTask(partnerApp->repository->createInvite("B", TeamRole::staff)).isSuccess());
    // Nor may a partner make a partner, nor remove the owner's row by hand.
    RestRequest promote { .method = RestRequest::Method::Update,
        .table = QStringLiteral("business_members"),
        .filters = { RestFilter { "user_id", "eq", m_staffId } },
        .body = QJsonObject { { "role", "admin" } } };
    // Sent straight through the HTTP client, so no check in the repository or the service can
    // answer first. 42501 is PostgreSQL's code for insufficient privilege.
    const auto promoted = awaitTask(partnerApp->device.http->rest(promote));
    ASSERT_TRUE(promoted.isFailure());
    EXPECT_EQ(promoted.failure().code(), u"42501");
    RestRequest removeOwner { .method = RestRequest::Method::Delete,
        .table = QStringLiteral("business_members"),
        .filters = { RestFilter { "user_id", "eq", m_ownerId } } };
    // This one goes out under the staff member's session, not the partner's.
    const auto removed = awaitTask(m_staff->device.http->rest(removeOwner));
    ASSERT_TRUE(removed.isFailure());
    EXPECT_EQ(removed.failure().code(), u"42501");
    // The staff and partner rows seeded above plus the owner's, which this test does not seed
    // itself. A delete that got through would leave 2.
    EXPECT_EQ(dump("business_members").size(), 3);

    // The lifetime is the backend's, whatever the request asked for.
    RestRequest longLived { .method = RestRequest::Method::Insert,
        .table = QStringLiteral("business_invites"),
        .columns = QStringLiteral("expires_at"),
        .body = QJsonObject { { "business_id", "B" }, { "code", "KM7P2QXZ" }, { "role", "staff" },
            { "created_by", m_ownerId }, { "expires_at", "2099-01-01T00:00:00Z" } } };
    const auto inserted = awaitTask(m_owner->device.http->rest(longLived));
    ASSERT_TRUE(inserted.isSuccess());
    const QDateTime expires = QDateTime::fromString(
        inserted.value().toArray().first().toObject().value("expires_at").toString(),
        Qt::ISODateWithMs);
    // Must come before the comparison: daysTo() gives 0 for an invalid date, which would pass as
    // less than 8.
    ASSERT_TRUE(expires.isValid());
    // daysTo() counts calendar days, so an expiry seven days ahead gives 7 and passes, while the
    // requested 2099 date would give thousands.
    EXPECT_LT(QDateTime::currentDateTimeUtc().daysTo(expires), 8);
}

// Follows one membership from invite to approval to a granted right. Live sync is started on each
// app before the change it should receive, and the waits after those changes call no load(), so
// only a live update can satisfy them.
TEST_F(TeamBackendTest, JoinLiveMemberRightsAndTheirEffect)
{
    startLive(*m_owner);
    awaitTask(m_owner->team->load(QStringLiteral("B")));
    EXPECT_EQ(m_owner->team->members().size(), 1);

    // The owner invites; the staff member asks to join with the code.
    ASSERT_EQ(awaitTask(m_owner->team->createInvite(TeamRole::staff)), std::nullopt);
    // Taken as a copy, because the team is loaded again below and its invite list may be replaced.
    const TeamInvite invite = m_owner->team->invites().first();
    // The alphabet leaves out I, L, O, 0 and 1, which are easily misread when a code is typed by
    // hand.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[ABCDEFGHJKMNPQRSTUVWXYZ23456789]{8}$"))
                    .match(invite.code)
                    .hasMatch());
    const auto asked = awaitTask(m_staff->device.http->rpc(
        QStringLiteral("ekip_davet_talep_et"), { { "p_kod", invite.code } }));
    ASSERT_TRUE(asked.isSuccess());
    const QString verification = asked.value().toObject().value("dogrulama_kodu").toString();
    ASSERT_FALSE(verification.isEmpty());

    // The request was made on the other user's app, so the owner's team is loaded again to fetch
    // it. Both sides must then show the same verification code.
    awaitTask(m_owner->team->load(QStringLiteral("B")));
    ASSERT_EQ(m_owner->team->joinRequests().size(), 1);
    EXPECT_EQ(m_owner->team->joinRequests().first().verificationCode, verification);
    EXPECT_EQ(m_owner->team->joinRequests().first().name, u"Ayşe");

    // The owner approves from another device (their phone): the running app sees the new
    // member without being asked.
    const QString requestId = m_owner->team->joinRequests().first().id;
    // A third app on the owner's account with its own session and ledger. The approval therefore
    // cannot reach m_owner through shared memory, only through the backend.
    auto phone = signedInApp(kOwnerEmail);
    const auto decided = awaitTask(phone->repository->decideJoinRequest(requestId, true));
    ASSERT_TRUE(decided.isSuccess());
    EXPECT_TRUE(settle([&] { return m_owner->team->members().size() == 2; }));
    EXPECT_EQ(m_owner->team->memberDisplayName(m_staffId, m_ownerId), u"Ayşe");
    // A second decision of the same request is refused, not reported as made.
    const auto again = awaitTask(phone->repository->decideJoinRequest(requestId, true));
    ASSERT_TRUE(again.isFailure());
    EXPECT_EQ(again.failure().message(),
        u"Kod geçersiz ya da süresi dolmuş. İşletme sahibinden yeni kod isteyin.");

    // The staff member's app: staff without rights, products read without purchase prices.
    startLive(*m_staff);
    awaitTask(m_staff->team->load(QStringLiteral("B")));
    ASSERT_EQ(m_staff->team->role(), TeamRole::staff);
    EXPECT_FALSE(m_staff->team->canManageProducts());
    // Judges a route by the staff member's state and membership at the moment of the call, so the
    // same check can give denied before the right arrives and screen after it. A route without a
    // gate fails the expectation and returns waiting, which no check below accepts.
    const auto gateOf = [&](const char *route) {
        const RoutePlan plan = routeTable(QString::fromUtf8(route), QStringLiteral("p1"));
        EXPECT_TRUE(plan.gate.has_value()) << route;
        return plan.gate
            ? decideGate(plan.gate->predicate, m_staff->team->state(), m_staff->team->membership())
                  .view
            : GateView::waiting;
    };
    EXPECT_EQ(gateOf("/products/edit"), GateView::denied);
    EXPECT_EQ(gateOf("/reports"), GateView::denied);

    // The owner turns the product right on: it reaches the staff member's running app.
    ASSERT_EQ(awaitTask(m_owner->team->setRights(m_staffId, true, std::nullopt)), std::nullopt);
    EXPECT_TRUE(settle([&] { return m_staff->team->canManageProducts(); }));
    EXPECT_EQ(gateOf("/products/edit"), GateView::screen);
    EXPECT_EQ(gateOf("/reports"), GateView::denied); // the report right opens no manager screen

    // With the right, the staff member edits a product; a purchase price sent along is not
    // taken, and none is ever read back.
    seed("products",
        { row({ { "id", "p1" }, { "user_id", m_ownerId }, { "business_id", "B" }, { "name", "Çay" },
            { "sale_price", 10 }, { "purchase_price", 6 } }) });
    // The id matches the seeded product, so the upsert changes that row: the sale price goes from
    // 10 to 12, while a purchase price of 1 is sent against the stored 6. Both columns are asked
    // for in the reply.
    RestRequest edit { .method = RestRequest::Method::Upsert,
        .table = QStringLiteral("products"),
        .columns = QStringLiteral("sale_price,purchase_price"),
        .body = QJsonObject { { "id", "p1" }, { "user_id", m_ownerId }, { "business_id", "B" },
            { "name", "Çay" }, { "sale_price", 12 }, { "purchase_price", 1 } } };
    const auto edited = awaitTask(m_staff->device.http->rest(edit));
    ASSERT_TRUE(edited.isSuccess()) << qPrintable(edited.failure().toString());
    const QJsonObject back = edited.value().toArray().first().toObject();
    EXPECT_EQ(back.value("sale_price").toDouble(), 12);
    // isNull() is false for a missing key, so the reply must carry the column with an explicit
    // null.
    EXPECT_TRUE(back.value("purchase_price").isNull());
    // Read from the backend's own table: still 6, neither the 1 that was sent nor the null shown
    // to staff.
    EXPECT_EQ(dump("products").first().toObject().value("purchase_price").toDouble(), 6);
    // The staff member's ledger keeps no purchase price after the standing loads.
    m_staff->device.ledger.exec(QStringLiteral(
        "INSERT INTO products (id, user_id, business_id, name, sale_price, purchase_price) "
        "VALUES ('p2', 'x', 'B', 'Şeker', 5, 3)"));
    awaitTask(m_staff->team->load(QStringLiteral("B")));
    // The wipe may finish after load() returns, so the count is polled. A NULL price does not
    // satisfy "<> 0" in SQL, so both NULL and 0 count as wiped.
    const bool wiped = settle([&] {
        return m_staff->device.count(
                   "SELECT COUNT(*) FROM products WHERE business_id = 'B' AND purchase_price <> 0")
            == 0;
    });
    EXPECT_TRUE(wiped)
        << "p1 " << m_staff->device.count("SELECT purchase_price FROM products WHERE id = 'p1'")
        << " p2 " << m_staff->device.count("SELECT purchase_price FROM products WHERE id = 'p2'")
        << " state " << qPrintable(toString(m_staff->team->state())) << " role "
        << qPrintable(m_staff->team->roleKey());
}
