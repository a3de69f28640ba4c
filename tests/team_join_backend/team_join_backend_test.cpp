// Joining a team against a real gateway, with two users each on their own app: the owner
// invites, the staff member joins by code on a second ledger and session, waits for approval
// with the verification code the owner also sees, is approved and lands in the business with
// staff rights; the access gate then confirms the membership, and after the owner removes the
// member it locks the app and removes the local membership row.

#include "client_fixture.h"

#include "backend_client/settings_service.h"
#include "core/analytics_service.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "core/translation_service.h"
#include "features/business/business_service.h"
#include "features/business/business_sync_port.h"
#include "features/business/join_team_controller.h"
#include "features/business/membership_gate.h"
#include "features/business/team_join.h"
#include "features/business/team_repository.h"
#include "features/business/team_service.h"
#include "support/await_task.h"
#include "support/test_ledger.h"

#include <QSignalSpy>

using namespace kp;
using namespace kp::test;

namespace {

/// One running app of one user: its own session, ledger, business context and join screen.
struct App
{
    App(const QString &url, const QString &anonKey)
        : http(std::make_unique<HttpBackendClient>(url, anonKey, sessions))
    {
        auto backend = [this]() -> BackendClient & { return *http; };
        BusinessService::Collaborators c;
        c.ledger = ledger.handle();
        c.backend = backend;
        c.selection = std::make_shared<SettingsService>(secure, backend, clock);
        c.sync = std::make_shared<EngineSyncPort>(
            UserBusinessDownload(ledger.handle(), backend, clock));
        c.clock = &clock;
        c.analytics = &analytics;
        businesses = std::make_unique<BusinessService>(c);
        join = std::make_shared<TeamJoinService>(backend, ledger.handle(), &clock);
        screen.setBusinessService(businesses.get());
        screen.setCollaborators({ join, backend, &prefs, &clock, &analytics });
        team = std::make_unique<TeamService>(
            std::make_shared<LocalTeamRepository>(ledger.handle(), backend), backend);
    }

    std::shared_ptr<MemorySessionStore> sessions = std::make_shared<MemorySessionStore>();
    std::unique_ptr<HttpBackendClient> http;
    TestLedger ledger;
    FakeClock clock { QDateTime::currentDateTimeUtc() };
    MemoryPreferences prefs;
    AnalyticsService analytics;
    std::shared_ptr<SecureStore> secure
        = std::make_shared<SecureStore>(std::make_shared<MemorySecureStoreBackend>());
    std::unique_ptr<BusinessService> businesses;
    std::shared_ptr<TeamJoinService> join;
    JoinTeamController screen;
    std::unique_ptr<TeamService> team;
};

class TeamJoinAgainstBackend : public ClientTest
{
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
        ownerId = account(QStringLiteral("patron@example.com"));
        staffId = account(QStringLiteral("personel@example.com"));
        seed("businesses",
            { kpb::test::row({ { "id", "B" }, { "user_id", ownerId }, { "name", "Patron Market" },
                { "updated_at", "2025-01-01T09:00:00.000Z" } }) });
        const QString url = m_gateway->url();
        const QString key = QString::fromLatin1(m_gateway->anonKey());
        owner = std::make_unique<App>(url, key);
        staff = std::make_unique<App>(url, key);
        ASSERT_TRUE(awaitTask(owner->http->signInWithPassword(
                                  { QStringLiteral("patron@example.com"), {} }, kPassword))
                        .isSuccess());
        ASSERT_TRUE(awaitTask(staff->http->signInWithPassword(
                                  { QStringLiteral("personel@example.com"), {} }, kPassword))
                        .isSuccess());
    }

    void TearDown() override
    {
        staff.reset();
        owner.reset();
        ClientTest::TearDown();
    }

    /// The owner's pending join requests as the procedure lists them.
    QJsonArray pendingRequests()
    {
        const auto listed = awaitTask(owner->http->rpc(QStringLiteral("ekip_katilim_talepleri"),
            { { QStringLiteral("p_business_id"), "B" } }));
        EXPECT_TRUE(listed.isSuccess());
        return listed.isSuccess() ? listed.value().toArray() : QJsonArray();
    }

    QString ownerId;
    QString staffId;
    std::unique_ptr<App> owner;
    std::unique_ptr<App> staff;
};

TEST_F(TeamJoinAgainstBackend, StaffJoinsByCodeIsApprovedAndIsGatedOutWhenRemoved)
{
    // The owner invites a staff member; the backend sets the code's expiry.
    RestRequest invite { .method = RestRequest::Method::Insert,
        .table = QStringLiteral("business_invites"),
        .columns = QStringLiteral("id, code, expires_at"),
        .body = QJsonObject { { "business_id", "B" }, { "code", "KT7PM2XQ" }, { "role", "staff" },
            { "created_by", ownerId } } };
    const auto invited = awaitTask(owner->http->rest(invite));
    ASSERT_TRUE(invited.isSuccess()) << qPrintable(invited.failure().toString());
    ASSERT_FALSE(invited.value().toArray().first().toObject().value("expires_at").isNull());

    // The staff member types the code on their own computer and waits for approval.
    staff->screen.setCode(QStringLiteral("kt7p m2xq"));
    staff->screen.start();
    awaitTask(staff->screen.sendCode(false));
    const QString shown = staff->screen.verificationCode();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(staff->screen.polling());
    EXPECT_EQ(
        PendingJoinCode(&staff->prefs, &staff->clock).pending().value_or(QString()), u"KT7PM2XQ");

    // The owner sees the same verification code on the request and approves it.
    const QJsonArray requests = pendingRequests();
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject request = requests.first().toObject();
    EXPECT_EQ(request.value("dogrulama_kodu").toVariant().toString(), shown);
    const auto decided = awaitTask(owner->http->rpc(QStringLiteral("ekip_katilim_karar"),
        { { QStringLiteral("p_request_id"), request.value("id") },
            { QStringLiteral("p_onay"), true } }));
    ASSERT_TRUE(decided.isSuccess());
    EXPECT_EQ(decided.value().toObject().value("ok"), QJsonValue(true));

    // The next quiet re-check admits the member: the business is downloaded and selected.
    QSignalSpy finished(&staff->screen, &JoinTeamController::finished);
    staff->clock.advance(JoinTeamController::pollIntervalMs);
    ASSERT_TRUE(staff->ledger.settleUntil([&] { return finished.size() == 1; }, 15000));
    EXPECT_EQ(finished.first().first().toString(), u"/home");
    EXPECT_EQ(staff->businesses->currentBusinessId(), u"B");
    EXPECT_FALSE(staff->businesses->findInList(QStringLiteral("B"))->userId == staffId);
    EXPECT_FALSE(staff->prefs.contains(PendingJoinCode::codeKey));

    // With staff rights: not a manager, no product right.
    awaitTask(staff->team->load(QStringLiteral("B")));
    EXPECT_TRUE(staff->team->isMembershipKnown());
    EXPECT_EQ(staff->team->roleKey(), u"staff");
    EXPECT_FALSE(staff->team->isOwnerOrAdmin());
    EXPECT_FALSE(staff->team->canManageProducts());

    // The access gate on the staff member's app confirms the membership.
    MembershipGate::Hooks hooks;
    hooks.checkMembership
        = [this](QString b, QString u) { return staff->join->checkMembership(b, u); };
    hooks.deleteLocalMembership
        = [this](QString b, QString u) { return staff->join->deleteLocalMembership(b, u); };
    hooks.prefs = &staff->prefs;
    hooks.clock = &staff->clock;
    MembershipGate gate;
    gate.setUserId(staffId);
    gate.setBusinessId(QStringLiteral("B"));
    gate.setHooks(hooks);
    awaitTask(gate.verifyMembership());
    EXPECT_FALSE(gate.blocked());
    EXPECT_EQ(awaitTask(owner->join->checkMembership(QStringLiteral("B"), ownerId)),
        std::optional<bool>(true));

    const QString memberRows = QStringLiteral(
        "SELECT COUNT(*) FROM business_members WHERE business_id = 'B' AND user_id = ?");
    ASSERT_EQ(staff->ledger.count(memberRows, { staffId }), 1);

    // The owner removes the member: the backend's no locks the app and removes the local row.
    RestRequest removal { .method = RestRequest::Method::Delete,
        .table = QStringLiteral("business_members"),
        .filters = { { "business_id", "eq", "B" }, { "user_id", "eq", staffId } } };
    ASSERT_TRUE(awaitTask(owner->http->rest(removal)).isSuccess());
    awaitTask(gate.verifyMembership());
    EXPECT_TRUE(gate.blocked());
    EXPECT_TRUE(gate.revoked());
    EXPECT_EQ(gate.title(), u"Bu işletmeye erişiminiz kapatıldı.");
    EXPECT_EQ(staff->ledger.count(memberRows, { staffId }), 0);
}

// A guest shop opening an account: the gate may ask before the shop's row has gone up. The
// server's no is not taken while the shop is still the guest's or its row still waits; once the
// row is marked as on the server, the server's answer holds again.
TEST_F(TeamJoinAgainstBackend, AShopNotYetOnTheServerIsNotClosedToItsOwner)
{
    const struct
    {
        const char *what;
        QString owner;
        int waiting;
        std::optional<bool> answer;
    } cases[] = {
        { "still the guest's, moving in", QStringLiteral("guest-local-user"), 1,
            std::optional<bool>(true) },
        { "moved, its row not yet up", ownerId, 1, std::optional<bool>(true) },
        { "marked as up, yet the server has none", ownerId, 0, std::optional<bool>(false) },
        { "somebody else's, waiting", staffId, 1, std::optional<bool>(false) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        owner->ledger.exec(QStringLiteral("DELETE FROM business_members"));
        owner->ledger.exec(QStringLiteral("DELETE FROM businesses WHERE id = 'G'"));
        owner->ledger.exec(QStringLiteral("INSERT INTO businesses (id, user_id, name, needs_sync) "
                                          "VALUES ('G', ?, 'Ayşe Bakkal', ?)"),
            { c.owner, c.waiting });
        owner->ledger.exec(QStringLiteral("INSERT INTO business_members (id, business_id, "
                                          "user_id, role) VALUES ('m-G', 'G', ?, 'owner')"),
            { ownerId });
        EXPECT_EQ(awaitTask(owner->join->checkMembership(QStringLiteral("G"), ownerId)), c.answer);

        MembershipGate::Hooks hooks;
        hooks.checkMembership
            = [this](QString b, QString u) { return owner->join->checkMembership(b, u); };
        hooks.deleteLocalMembership
            = [this](QString b, QString u) { return owner->join->deleteLocalMembership(b, u); };
        MemoryPreferences prefs;
        hooks.prefs = &prefs;
        hooks.clock = &owner->clock;
        MembershipGate gate;
        gate.setUserId(ownerId);
        gate.setBusinessId(QStringLiteral("G"));
        gate.setHooks(hooks);
        awaitTask(gate.verifyMembership());
        EXPECT_EQ(gate.blocked(), !*c.answer);
        EXPECT_EQ(owner->ledger.count(QStringLiteral("SELECT COUNT(*) FROM business_members")),
            *c.answer ? 1 : 0)
            << "the owner's membership row stays while the shop is not on the server";
    }
}

TEST_F(TeamJoinAgainstBackend, AWrongCodeIsRefusedAndForgotten)
{
    PendingJoinCode(&staff->prefs, &staff->clock).save(QStringLiteral("ZZZZ9999"));
    staff->screen.start();
    EXPECT_EQ(staff->screen.code(), u"ZZZZ9999");
    QSignalSpy errors(&staff->screen, &JoinTeamController::errorOccurred);
    awaitTask(staff->screen.sendCode(false));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().first().toString(),
        u"Kod geçersiz ya da süresi dolmuş. İşletme sahibinden yeni kod isteyin.");
    EXPECT_FALSE(staff->prefs.contains(PendingJoinCode::codeKey));
    EXPECT_TRUE(pendingRequests().isEmpty());
}

} // namespace
