// The standing that permission gates read: roles, the default of staff without rights,
// overlapping loads, the guest owner, member names and the member filter of the staff-aware
// lists.

#include "core/translation_service.h"
#include "features/business/fake_rest_backend.h"
#include "features/business/fake_team_repository.h"
#include "features/business/team_service.h"
#include "support/await_task.h"
#include "support/test_ledger.h"

#include <QCoreApplication>

#include "support/notify_spy.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kp;
using kp::test::awaitTask;

namespace {

// Checks TeamService over a fake repository: the standing it reports before, during and after a
// load, the changes it refuses, and the signals it sends. Role parsing, member naming and
// LocalTeamRepository's queries on a test ledger are covered separately. Two businesses are
// prepared: in "mine" the viewer is the owner, in "theirs" staff with the product right. A test
// awaits load() and then reads the service's answers; before that, the service answers as for
// staff without rights.
class Team : public ::testing::Test
{
protected:
    Team()
    {
        TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
        backend.signIn(QStringLiteral("me"));
        repository->standings.insert(QStringLiteral("mine"), Yetkiler::owner());
        repository->standings.insert(
            QStringLiteral("theirs"), Yetkiler { TeamRole::staff, true, false });
        repository->members.insert(QStringLiteral("theirs"),
            { TeamMember { QStringLiteral("boss"), TeamRole::owner },
                TeamMember { QStringLiteral("me"), TeamRole::staff } });
    }

    kp::test::FakeRestBackend backend;
    std::shared_ptr<kp::test::FakeTeamRepository> repository
        = std::make_shared<kp::test::FakeTeamRepository>();
    TeamService team { repository, [this]() -> BackendClient & { return backend; } };
};

} // namespace

TEST(TeamRoles, ParseOnlyExactKeysAndLabelThem)
{
    EXPECT_EQ(parseTeamRole(QStringLiteral("owner")), TeamRole::owner);
    EXPECT_EQ(parseTeamRole(QStringLiteral("admin")), TeamRole::admin);
    // Keys are compared exactly, case included. Anything unknown or empty becomes staff, the role
    // with the fewest rights, so a misspelt key cannot raise anyone's standing.
    for (const QString &other : { QStringLiteral("Owner"), QStringLiteral("ADMIN"),
             QStringLiteral("staff"), QStringLiteral("patron"), QString() })
        EXPECT_EQ(parseTeamRole(other), TeamRole::staff) << other.toStdString();
    EXPECT_EQ(roleLabel(TeamRole::admin), u"Ortak");
    EXPECT_EQ(toString(TeamRole::owner), u"TeamRole.owner");
    EXPECT_EQ(toString(RolDurumu::biliniyor), u"RolDurumu.biliniyor");
    EXPECT_EQ(Yetkiler {}.toString(), u"Yetkiler(staff, urun: false, rapor: false)");
    // The two flags are the product right and the report right, in that order, and only the first
    // one allows staff to edit products.
    EXPECT_TRUE((Yetkiler { TeamRole::staff, true, false }).canEditProducts());
    EXPECT_FALSE((Yetkiler { TeamRole::staff, false, true }).canEditProducts());
    EXPECT_TRUE(Yetkiler::owner().canEditProducts());
}

TEST(TeamRoles, MembersAreNamedByProfileElseByRole)
{
    TeamMember named { QStringLiteral("u1"), TeamRole::staff };
    // The spaces around the name are trimmed before use. The viewer's own name gets "(siz)" added;
    // without a name, the viewer is "Siz" and anyone else is called by role.
    named.displayName = QStringLiteral("  Ayşe ");
    const TeamMember anonymous { QStringLiteral("u2"), TeamRole::admin };
    EXPECT_EQ(memberDisplayName(named, true), u"Ayşe (siz)");
    EXPECT_EQ(memberDisplayName(anonymous, true), u"Siz");
    EXPECT_EQ(memberDisplayName(named, false), u"Ayşe");
    EXPECT_EQ(memberDisplayName(anonymous, false), u"Ortak");
}

TEST_F(Team, UntilKnownEveryAnswerIsThatOfStaffWithoutRights)
{
    // No load has been started, yet the service reports loading: it means the standing is not
    // settled, so a gate can wait instead of refusing.
    EXPECT_TRUE(team.isMembershipLoading());
    EXPECT_EQ(team.role(), TeamRole::staff);
    EXPECT_FALSE(team.isOwnerOrAdmin());
    EXPECT_FALSE(team.canManageProducts());
    EXPECT_FALSE(team.hasTeam());
    // Even a request for every member's rows is narrowed to the viewer's own id while the standing
    // is unknown.
    EXPECT_EQ(team.effectiveMemberFilter(TeamService::allMembers), u"me");
}

TEST_F(Team, StaffStandingIsLoadedWithItsRightsAndTheCostWipe)
{
    awaitTask(team.load(QStringLiteral("theirs")));
    EXPECT_EQ(team.state(), RolDurumu::biliniyor);
    EXPECT_FALSE(team.isMembershipLoading());
    EXPECT_TRUE(team.canManageProducts());
    EXPECT_FALSE(team.isOwnerOrAdmin());
    EXPECT_TRUE(team.hasTeam());
    // Loading a staff standing also removes the costs kept on the device for that business.
    EXPECT_EQ(repository->wipes, QStringList { QStringLiteral("theirs") });
    EXPECT_TRUE(team.invites().isEmpty());
    // The lists are not merely hidden from staff: the counters show that the service did not ask
    // for them.
    EXPECT_EQ(repository->inviteReads, 0);
    EXPECT_EQ(repository->requestReads, 0);
    EXPECT_EQ(team.memberDisplayName(QStringLiteral("boss"), QStringLiteral("me")), u"Sahip");
    EXPECT_EQ(team.memberDisplayName(QStringLiteral("me"), QStringLiteral("me")), u"Siz");
    // An id outside the team gives no value instead of a role label, so the caller has to choose
    // what to show.
    EXPECT_EQ(team.memberDisplayName(QStringLiteral("nobody"), QStringLiteral("me")), std::nullopt);
}

TEST_F(Team, StaffNeverGetsEveryMembersRows)
{
    awaitTask(team.load(QStringLiteral("theirs")));
    // All three requests end at the viewer's own id, even one that names another member.
    for (const QString &asked :
        { TeamService::allMembers, TeamService::mine, QStringLiteral("boss") })
        EXPECT_EQ(team.effectiveMemberFilter(asked), u"me") << asked.toStdString();
    // With nobody signed in the result is still a filter, only without an id. It must not be
    // nullopt, which means no filter and is what the owner gets below.
    backend.signOut();
    EXPECT_EQ(team.effectiveMemberFilter(TeamService::allMembers), QString());

    backend.signIn(QStringLiteral("me"));
    awaitTask(team.load(QStringLiteral("mine")));
    EXPECT_EQ(team.effectiveMemberFilter(TeamService::allMembers), std::nullopt);
    EXPECT_EQ(team.effectiveMemberFilter(TeamService::mine), u"me");
    // For an owner, a member's id is passed on as asked, without needing to be in the loaded
    // member list.
    EXPECT_EQ(team.effectiveMemberFilter(QStringLiteral("staff-7")), u"staff-7");
}

TEST_F(Team, OwnerSeesInvitesAndJoinRequests)
{
    awaitTask(team.load(QStringLiteral("mine")));
    EXPECT_TRUE(team.isOwnerOrAdmin());
    EXPECT_EQ(team.invites().size(), 1);
    EXPECT_EQ(team.joinRequests().size(), 1);
    // The wipe belongs to staff standings; an owner's costs stay on the device.
    EXPECT_TRUE(repository->wipes.isEmpty());
    // Changes return nullopt on success and the text of the error otherwise.
    EXPECT_EQ(awaitTask(team.createInvite(TeamRole::admin)), std::nullopt);
    // The list is fresh after the call, with the new invite in first place.
    EXPECT_EQ(team.invites().first().code, u"XYZW6789");
}

TEST_F(Team, NonMemberEndsUnknownAndCountsAsStaff)
{
    // The fake has neither a standing nor members for this id. The finished load ends in
    // "bilinmiyor", which no longer counts as loading, so gates stop waiting and go on treating
    // the viewer as staff.
    awaitTask(team.load(QStringLiteral("strangers")));
    EXPECT_EQ(team.state(), RolDurumu::bilinmiyor);
    EXPECT_FALSE(team.isMembershipLoading());
    EXPECT_FALSE(team.isOwnerOrAdmin());
    EXPECT_FALSE(team.canManageProducts());
}

TEST_F(Team, AnswerForThePreviousBusinessIsDropped)
{
    // The hold applies only while the first load starts. It is lifted before the second, so
    // "theirs" completes while "mine" still waits at the gate.
    repository->holdReads = true;
    auto oldLoad = team.load(QStringLiteral("mine"));
    repository->holdReads = false;
    awaitTask(team.load(QStringLiteral("theirs")));
    ASSERT_EQ(team.businessId(), u"theirs");
    repository->gate.release(); // the owner standing of "mine" arrives late
    // The late answer has to be fully processed before the checks; otherwise they would pass
    // without testing that it is dropped.
    awaitTask(std::move(oldLoad));
    EXPECT_EQ(team.businessId(), u"theirs");
    EXPECT_EQ(team.role(), TeamRole::staff);
    EXPECT_EQ(team.members().size(), 2);
    // The dropped load must not leave the loading flag set either.
    EXPECT_FALSE(team.isLoading());
}

TEST_F(Team, ReloadOfAKnownStandingKeepsItKnown)
{
    awaitTask(team.load(QStringLiteral("theirs")));
    // Connected only after the first load, which does pass through the loading state. The |= keeps
    // a single sighting, so even a brief return to loading would be caught and not only the final
    // state.
    bool sawLoading = false;
    QObject::connect(&team, &TeamService::isMembershipLoadingChanged,
        [&] { sawLoading |= team.isMembershipLoading(); });
    awaitTask(team.load(QStringLiteral("theirs")));
    EXPECT_FALSE(sawLoading);
}

TEST_F(Team, GuestOwnsTheGuestBusinessWithoutAnyRead)
{
    // Sets the standing at once, without a task to await. The empty list of reads shows that the
    // repository is not asked.
    team.setGuestOwner(QStringLiteral("guest-biz"));
    EXPECT_TRUE(team.isMembershipKnown());
    EXPECT_TRUE(team.isOwnerOrAdmin());
    EXPECT_TRUE(team.canManageProducts());
    EXPECT_TRUE(repository->reads.isEmpty());
    // Back to the state before any load: unknown, reported as loading, with no owner rights left
    // over.
    team.reset();
    EXPECT_TRUE(team.isMembershipLoading());
    EXPECT_FALSE(team.isOwnerOrAdmin());
}

TEST_F(Team, FailedRightsChangeIsUndoneByTheReload)
{
    // The fixture has no member list for "mine", so this test supplies one, with the clerk at
    // index 1.
    repository->members.insert(QStringLiteral("mine"),
        { TeamMember { QStringLiteral("me"), TeamRole::owner },
            TeamMember { QStringLiteral("clerk"), TeamRole::staff } });
    awaitTask(team.load(QStringLiteral("mine")));
    // Set after the load so that only the change itself fails.
    repository->failChanges = true;
    // The new right is put into the list and announced before the repository has answered, so it
    // can be seen only from inside the signal. The size is checked first because index 1 exists
    // only in a two-member list.
    bool sawOptimistic = false;
    QObject::connect(&team, &TeamService::teamChanged,
        [&] { sawOptimistic |= team.members().size() == 2 && team.members()[1].urunYetkisi; });
    EXPECT_EQ(awaitTask(team.setRights(QStringLiteral("clerk"), true, std::nullopt)),
        u"Yetki değiştirilemedi");
    EXPECT_TRUE(sawOptimistic);
    EXPECT_FALSE(team.members()[1].urunYetkisi); // the repository's truth after the reload
    // The attempt did reach the repository and failed there; it was not refused on the device.
    EXPECT_EQ(repository->rightUpdates, 1);

    team.reset();
    // After reset() there is no business to change, which has an error text of its own.
    EXPECT_EQ(awaitTask(team.setRights(QStringLiteral("clerk"), true, std::nullopt)),
        u"İşletme seçili değil");
}

// The device checks the caller before any team change reaches the backend: the screen hides
// what a role may not do, but a stale screen or another caller must not get past the rules.
TEST_F(Team, ChangesBeyondTheCallersStandingAreRefusedBeforeTheBackend)
{
    repository->standings.insert(QStringLiteral("partner"), Yetkiler { TeamRole::admin });
    repository->members.insert(QStringLiteral("partner"),
        { TeamMember { QStringLiteral("boss"), TeamRole::owner },
            TeamMember { QStringLiteral("me"), TeamRole::admin },
            TeamMember { QStringLiteral("clerk"), TeamRole::staff } });
    // The call is kept as a function, not as a task, because a task would start when the list is
    // built, before the case's business is loaded.
    struct Case
    {
        const char *name;
        QString business;
        std::function<QCoro::Task<std::optional<QString>>()> call;
        QString refusal;
    };
    const QString managersOnly = QStringLiteral(
        "Bu işlem için yetkiniz yok. Ekibi yalnız işletme sahibi ve ortaklar yönetebilir.");
    // The business decides who is asking: "theirs" makes the viewer staff, "partner" an admin and
    // "mine" the owner. Managers get a separate text for each rule: own rights and role, the
    // owner's rights and membership, and ownership itself. Deciding on join requests has its own
    // text too, since it is the owner's alone and not the managers'.
    const QList<Case> cases {
        { "staff invites", QStringLiteral("theirs"),
            [&] { return team.createInvite(TeamRole::staff); }, managersOnly },
        { "staff revokes", QStringLiteral("theirs"),
            [&] { return team.revokeInvite(QStringLiteral("i1")); }, managersOnly },
        { "staff changes rights", QStringLiteral("theirs"),
            [&] { return team.setRights(QStringLiteral("boss"), true, std::nullopt); },
            managersOnly },
        { "staff removes", QStringLiteral("theirs"),
            [&] { return team.removeMember(QStringLiteral("x")); }, managersOnly },
        { "staff decides", QStringLiteral("theirs"),
            [&] { return team.decideJoinRequest(QStringLiteral("r1"), true); },
            QStringLiteral("Bu işlemi yalnız işletme sahibi yapabilir.") },
        { "partner invites a partner", QStringLiteral("partner"),
            [&] { return team.createInvite(TeamRole::admin); },
            QStringLiteral("Ortak davetini yalnız işletme sahibi verebilir.") },
        { "anyone invites an owner", QStringLiteral("mine"),
            [&] { return team.createInvite(TeamRole::owner); },
            QStringLiteral("Sahiplik daveti verilemez") },
        { "own rights", QStringLiteral("partner"),
            [&] { return team.setRights(QStringLiteral("me"), true, std::nullopt); },
            QStringLiteral("Kendi yetkinizi değiştiremezsiniz") },
        { "the owner's rights", QStringLiteral("partner"),
            [&] { return team.setRights(QStringLiteral("boss"), false, std::nullopt); },
            QStringLiteral("İşletme sahibinin yetkileri değiştirilemez") },
        { "removing the owner", QStringLiteral("partner"),
            [&] { return team.removeMember(QStringLiteral("boss")); },
            QStringLiteral("İşletme sahibi ekipten çıkarılamaz") },
        { "own role", QStringLiteral("partner"),
            [&] { return team.changeRole(QStringLiteral("me"), TeamRole::staff); },
            QStringLiteral("Kendi rolünüzü değiştiremezsiniz") },
        { "making an owner", QStringLiteral("partner"),
            [&] { return team.changeRole(QStringLiteral("clerk"), TeamRole::owner); },
            QStringLiteral("Sahiplik devri bu ekrandan yapılamaz") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        awaitTask(team.load(c.business));
        // Counted after this case's load and before its call, because the number differs between
        // businesses: staff see none.
        const int invites = int(team.invites().size());
        EXPECT_EQ(awaitTask(c.call()), c.refusal);
        // The counter is not reset between cases, so one update that slipped through would fail
        // every case after it too.
        EXPECT_EQ(repository->rightUpdates, 0);
        EXPECT_EQ(team.invites().size(), invites);
    }
    // What a partner may do goes through.
    awaitTask(team.load(QStringLiteral("partner")));
    // The same partner on the same business now succeeds, so the refusals above came from the role
    // or the member asked for, not from being a partner.
    EXPECT_EQ(awaitTask(team.createInvite(TeamRole::staff)), std::nullopt);
    EXPECT_EQ(awaitTask(team.setRights(QStringLiteral("clerk"), true, std::nullopt)), std::nullopt);
    EXPECT_EQ(repository->rightUpdates, 1);
}

TEST(LocalTeam, StandingComesFromTheMembershipRowElseFromOwnership)
{
    kp::test::TestLedger ledger;
    // "boss" appears only as the owner of the business and "clerk" only as a member, so each of
    // the two sources is tested alone.
    ledger.sync([](db::SqliteConnection &c) {
        c.exec(QStringLiteral(
            "INSERT INTO businesses (id, user_id, name) VALUES ('b1', 'boss', 'Dükkan'); "
            "INSERT INTO business_members (id, business_id, user_id, role, urun_yetkisi) "
            "VALUES ('m1', 'b1', 'clerk', 'staff', 1)"));
    });
    const auto standing = [&](const QString &user) {
        return ledger.sync([&](db::SqliteConnection &c) {
            return LocalTeamRepository::readLocalMembership(c, QStringLiteral("b1"), user);
        });
    };
    // The urun_yetkisi of 1 becomes the product right. The insert names no report right, and it
    // reads as false.
    EXPECT_EQ(standing(QStringLiteral("clerk")), (Yetkiler { TeamRole::staff, true, false }));
    // Without a membership row the owner is recognised by the user_id of the business. A user
    // found in neither place gets no standing at all, which differs from staff without rights.
    EXPECT_EQ(standing(QStringLiteral("boss")), Yetkiler::owner());
    EXPECT_EQ(standing(QStringLiteral("stranger")), std::nullopt);
}

TEST(LocalTeam, StaffDeviceKeepsNoCostsOfOthers)
{
    kp::test::TestLedger ledger;
    kp::test::FakeRestBackend backend;
    // The signed-in user decides whose rows are spared from the wipe.
    backend.signIn(QStringLiteral("clerk"));
    // Each movement tests one condition. s1 is another's purchase, with its type in lower case; s2
    // is the clerk's own purchase; s3 is another's sale, whose unit price is not a cost.
    ledger.sync([](db::SqliteConnection &c) {
        c.exec(QStringLiteral(
            "INSERT INTO businesses (id, user_id, name) VALUES ('b1', 'boss', 'Dükkan'); "
            "INSERT INTO products (id, user_id, business_id, name, sale_price, purchase_price) "
            "VALUES ('p1', 'boss', 'b1', 'Çay', 10, 7); "
            "INSERT INTO stock_movements (id, user_id, business_id, product_id, movement_type, "
            "quantity, converted_quantity, unit_price) VALUES "
            "('s1', 'boss', 'b1', 'p1', 'in', 1, 1, 7), ('s2', 'clerk', 'b1', 'p1', 'IN', 1, 1, "
            "6), "
            "('s3', 'boss', 'b1', 'p1', 'OUT', 1, 1, 10)"));
    });
    LocalTeamRepository repository(ledger.handle(), [&]() -> BackendClient & { return backend; });
    awaitTask(repository.wipeStaffCosts(QStringLiteral("b1")));
    // The table has one product, so the count helper returns its purchase price: 7 before the
    // wipe, 0 after it.
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT purchase_price FROM products")), 0);
    // One movement has lost its price, and the next check says it is s1. Together they show that
    // s2 and s3 keep theirs and that the lower-case type is still matched.
    EXPECT_EQ(ledger.count(
                  QStringLiteral("SELECT COUNT(*) FROM stock_movements WHERE unit_price IS NULL")),
        1);
    EXPECT_EQ(ledger.count(QStringLiteral(
                  "SELECT COUNT(*) FROM stock_movements WHERE id = 's1' AND unit_price IS NULL")),
        1);
}

namespace {

TEST_F(Team, EachStepAnnouncesOnlyWhatItChanged)
{
    kp::test::NotifySpy spy(&team);
    // Compares the complete list of signals, so an extra one fails as well as a missing one. The
    // expected names are in alphabetical order, not in order of sending, and a signal sent twice
    // is listed twice.
    const auto step
        = [&](const char *name, const std::function<void()> &change, const QStringList &fired) {
              SCOPED_TRACE(name);
              // Clears only the record; the service keeps its state, so each step starts from
              // where the one before ended and the order of the steps matters.
              spy.clear();
              change();
              EXPECT_EQ(spy.fired(), fired);
          };
    // No role signal is expected: staff was already the answer before the load. Loading is
    // announced twice, once when it begins and once when it ends.
    step("first load of a staff standing with the product right",
        [&] { awaitTask(team.load(QStringLiteral("theirs"))); },
        { "canManageProductsChanged", "hasTeamChanged", "isLoadingChanged", "isLoadingChanged",
            "isMembershipKnownChanged", "isMembershipLoadingChanged" });
    step("a reload that finds the same", [&] { awaitTask(team.load(QStringLiteral("theirs"))); },
        { "isLoadingChanged", "isLoadingChanged" });
    // The product right does not fire, because the staff standing already had it and the guest
    // owner has it too. The standing was already known, so no signal about that is expected
    // either, and without a load there is none for loading.
    step("the guest owns another business", [&] { team.setGuestOwner(QStringLiteral("guest")); },
        { "hasTeamChanged", "isOwnerOrAdminChanged", "roleChanged" });
}

} // namespace
