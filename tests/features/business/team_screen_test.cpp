// The team screen's rules without a window: what each role sees and may do, the invitation
// texts, the code alphabet, the confirmations before a change, and the team activity texts.

#include "core/clock.h"
#include "core/translation_service.h"
#include "features/business/fake_rest_backend.h"
#include "features/business/fake_team_repository.h"
#include "features/business/fixed_team_repository.h"
#include "features/business/team_activity_feed.h"
#include "features/business/team_invite_text.h"
#include "features/business/team_repository.h"
#include "features/business/team_screen_state.h"
#include "features/business/team_service.h"
#include "support/await_task.h"
#include "support/qstring_printing.h"
#include "support/test_ledger.h"
#include "ui/clipboard_service.h"
#include "ui/screen_prompts.h"
#include "ui/snack_bars.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::awaitTask;

namespace {

// Drives TeamScreenState over a fake repository, backend, clock and clipboard and checks the rows,
// texts and confirmations it derives from the viewer's standing; the invite code and activity
// helpers and the activity notifier are checked on their own. In the fixture, viewAs() rewrites
// the member list and loads TeamService, and the screen state takes its rows from that service.
// Flows that change the team stop at a prompt until answer() is called. The fake clocks start from
// this fixed UTC instant, so the results do not depend on when the tests run.
const QDateTime kNow(QDate(2026, 12, 18), QTime(10, 0), Qt::UTC);

// Keeps the copied text in memory, so a test can read back what copyCode() and shareInvite() wrote
// without using the system clipboard.
class MemoryClipboard : public ClipboardService
{
public:
    void setText(const QString &text) override { m_text = text; }
    QString text() const override { return m_text; }
    QString m_text;
};

/// A business with an owner, a partner and two staff members, seen by the viewer "me".
class TeamScreen : public ::testing::Test
{
protected:
    TeamScreen()
    {
        TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
        backend.signIn(QStringLiteral("me"));
        TeamMember named { QStringLiteral("ayse"), TeamRole::staff, true };
        named.displayName = QStringLiteral("Ayşe");
        const QList<TeamMember> members { TeamMember { QStringLiteral("boss"), TeamRole::owner },
            TeamMember { QStringLiteral("partner"), TeamRole::admin }, named,
            TeamMember { QStringLiteral("veli"), TeamRole::staff } };
        // The three businesses share the same four members and differ only in the viewer's
        // standing. Standing and member list are separate entries in the fake, so a test has to
        // pair them itself: "asAdmin" with "partner", "asStaff" with "veli", "asOwner" with
        // "boss".
        for (const QString &business :
            { QStringLiteral("asOwner"), QStringLiteral("asAdmin"), QStringLiteral("asStaff") })
            repository->members.insert(business, members);
        repository->standings.insert(QStringLiteral("asOwner"), Yetkiler::owner());
        repository->standings.insert(QStringLiteral("asAdmin"), Yetkiler { TeamRole::admin });
        repository->standings.insert(QStringLiteral("asStaff"), Yetkiler { TeamRole::staff });
        // The screen gets the addresses of the three helpers. They are declared before it, so they
        // are destroyed after it.
        screen.setClock(&clock);
        screen.setClipboard(&clipboard);
        screen.setSnackBars(&snacks);
    }

    /// The viewer "me" takes the place of the member with the role.
    void viewAs(const QString &business, const QString &replaced)
    {
        // value() returns a copy, so the changed list has to be inserted again before load() reads
        // it.
        QList<TeamMember> members = repository->members.value(business);
        for (TeamMember &m : members) {
            if (m.userId == replaced)
                m.userId = QStringLiteral("me");
        }
        repository->members.insert(business, members);
        awaitTask(team.load(business));
    }

    // Keeps the row order, so comparing the list also checks the order of the cards.
    QStringList memberTitles() const
    {
        QStringList titles;
        for (int i = 0; i < screen.members()->rowCount(); ++i)
            titles << screen.members()->rows()[i].title;
        return titles;
    }

    /// Answers the screen's open confirmation.
    void answer(bool yes) { screen.prompts()->answer(yes); }

    test::FakeRestBackend backend;
    std::shared_ptr<test::FakeTeamRepository> repository
        = std::make_shared<test::FakeTeamRepository>();
    TeamService team { repository, [this]() -> BackendClient & { return backend; } };
    FakeClock clock { kNow };
    MemoryClipboard clipboard;
    SnackBars snacks { clock };
    // The screen asks for the business through the lambda below. It stays "asOwner" even when
    // viewAs() loads another id; its name is the one that opens the invitation messages.
    std::optional<TeamScreenBusiness> business
        = TeamScreenBusiness { QStringLiteral("asOwner"), QStringLiteral("Kardeşler Market") };
    TeamScreenState screen { team, [this] { return business; } };
};

} // namespace

TEST_F(TeamScreen, StaffSeesOnlyTheirOwnCardAndWhoSeesWhat)
{
    // "veli" has no display name, so the remaining card reads plain "Siz".
    viewAs(QStringLiteral("asStaff"), QStringLiteral("veli"));
    EXPECT_EQ(memberTitles(), QStringList { QStringLiteral("Siz") });
    const TeamMemberRow own = screen.members()->rows().first();
    EXPECT_FALSE(own.hasMenu);
    EXPECT_FALSE(own.showsProductSwitch);
    EXPECT_FALSE(screen.isManager());
    EXPECT_FALSE(screen.isOwner());
    // The fake does hold an invite, as the partner's test shows; it is the staff standing that
    // keeps the list empty here.
    EXPECT_EQ(screen.invites()->rowCount(), 0);
    EXPECT_EQ(screen.joinRequests()->rowCount(), 0);
    EXPECT_EQ(screen.inviteRoles()->rowCount(), 0);
    // The guide is not a management tool, so staff keep all three rows of it.
    EXPECT_EQ(screen.roleGuide()->rowCount(), 3);
}

TEST_F(TeamScreen, PartnerManagesStaffButNeitherPartnersNorRequests)
{
    viewAs(QStringLiteral("asAdmin"), QStringLiteral("partner"));
    // Rows follow the order of the member list. "boss" and "veli" have no display name and show
    // their role labels, "partner" is now the viewer, and only "ayse" has a name to show.
    EXPECT_EQ(memberTitles(),
        (QStringList { QStringLiteral("Sahip"), QStringLiteral("Siz"), QStringLiteral("Ayşe"),
            QStringLiteral("Personel") }));
    const auto rows = screen.members()->rows();
    EXPECT_FALSE(rows[0].hasMenu); // the owner
    EXPECT_FALSE(rows[1].hasMenu); // oneself
    EXPECT_TRUE(rows[2].hasMenu);
    EXPECT_FALSE(rows[2].canMakeAdmin); // only the owner makes a partner
    EXPECT_FALSE(rows[2].canMakeStaff);
    EXPECT_TRUE(rows[2].showsProductSwitch);
    // Comes from the third value given to "ayse" in the constructor, the product right.
    EXPECT_TRUE(rows[2].productRight);
    EXPECT_EQ(screen.invites()->rowCount(), 1);
    EXPECT_EQ(screen.joinRequests()->rowCount(), 0);
    // first() needs a row, so the count is an ASSERT and ends the test before an empty list is
    // read.
    ASSERT_EQ(screen.inviteRoles()->rowCount(), 1);
    EXPECT_EQ(screen.inviteRoles()->rows().first().label, u"Personel");
}

TEST_F(TeamScreen, OwnerSeesRequestsAndMayMakePartners)
{
    viewAs(QStringLiteral("asOwner"), QStringLiteral("boss"));
    const auto rows = screen.members()->rows();
    // Indexes follow the member list: 0 is "boss", now the viewer, 1 is "partner", 2 is "ayse" and
    // 3 is "veli".
    EXPECT_EQ(rows[0].title, u"Siz");
    EXPECT_FALSE(rows[0].hasMenu);
    EXPECT_TRUE(rows[1].hasMenu); // a partner: owner only
    // A role the member already has is not offered: the partner can only be made staff, and "veli"
    // in row 3 can be made a partner.
    EXPECT_FALSE(rows[1].canMakeAdmin);
    EXPECT_TRUE(rows[1].canMakeStaff);
    // The product switch appears on staff rows, such as Ayşe's in the partner's view, and not on a
    // partner's.
    EXPECT_FALSE(rows[1].showsProductSwitch);
    EXPECT_TRUE(rows[3].canMakeAdmin);
    ASSERT_EQ(screen.joinRequests()->rowCount(), 1);
    const TeamJoinRequestRow request = screen.joinRequests()->rows().first();
    // The separator is part of the text, so whatever places it after the name must not add
    // another.
    EXPECT_EQ(request.roleText, u" · Personel");
    EXPECT_EQ(request.codeText, u"Doğrulama kodu: 123456");
    // A request without any contact says so rather than showing an empty address.
    EXPECT_EQ(request.emailText, u"E-posta yok");
    QStringList roles;
    for (const TeamRoleRow &r : screen.inviteRoles()->rows())
        roles << r.roleKey;
    // The order counts as well as the content. Owner is missing because ownership cannot be given
    // by invitation.
    EXPECT_EQ(roles, (QStringList { QStringLiteral("admin"), QStringLiteral("staff") }));
}

// The procedure's answer as the owner reads it: a requester opened by phone is shown by the
// number, never as an unknown user without an address.
TEST_F(TeamScreen, AJoinRequestShowsTheRequestersAddressOrNumber)
{
    // Each case is checked at two layers: `name` is what the repository reads from the JSON,
    // `contactLine` is what the screen makes of the parsed request.
    struct Case
    {
        const char *what;
        QJsonObject answer;
        const char16_t *name;
        const char16_t *contactLine;
    };
    // The address comes first, then the number, then the text for no contact. A missing
    // "email_verified" counts as unconfirmed, and a JSON null e-mail counts as none, so r3 falls
    // through to its number. 905321234567 loses the leading 90, gains a 0 and is grouped as 0532
    // 123 45 67, while 4915112345678 does not start with 90 and stays as it came.
    const Case cases[] = {
        { "confirmed e-mail",
            { { "id", "r1" }, { "ad", "Ayşe" }, { "email", "ayse@example.com" },
                { "email_verified", true } },
            u"Ayşe", u"ayse@example.com (doğrulanmış e-posta)" },
        { "unconfirmed e-mail", { { "id", "r2" }, { "email", "veli@example.com" } },
            u"İsimsiz kullanıcı", u"veli@example.com (doğrulanmamış e-posta)" },
        { "phone account",
            { { "id", "r3" }, { "email", QJsonValue() }, { "telefon", "905321234567" } },
            u"İsimsiz kullanıcı", u"0532 123 45 67 (telefon numarası)" },
        { "foreign number", { { "id", "r4" }, { "telefon", "4915112345678" } },
            u"İsimsiz kullanıcı", u"4915112345678 (telefon numarası)" },
        { "nothing", { { "id", "r5" } }, u"İsimsiz kullanıcı", u"E-posta yok" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Answers any procedure call with the one stored object wrapped in an array, whatever the
        // name and arguments, so a case tests only how the answer is read.
        class ListingBackend : public test::FakeRestBackend
        {
        public:
            QCoro::Task<Result<QJsonValue>> rpc(QString, QJsonObject) override
            {
                co_return Success(QJsonValue(QJsonArray { answer }));
            }
            QJsonObject answer;
        } listing;
        listing.answer = c.answer;
        // The database handle is default-constructed: the requests are taken from the procedure's
        // answer, not from a ledger.
        BackendTeamRepository backendRepository(
            db::DatabaseHandle(), [&listing]() -> BackendClient & { return listing; });
        const Result<QList<JoinRequest>> read
            = awaitTask(backendRepository.fetchJoinRequests(QStringLiteral("asOwner")));
        ASSERT_TRUE(read.isSuccess());
        ASSERT_EQ(read.value().size(), 1);
        EXPECT_EQ(read.value().first().name, c.name);

        // The list parsed by the backend repository is put into the fake, so the screen is tested
        // on real parsing results. Assigning replaces the previous case's request, which keeps the
        // row count at one.
        repository->joinRequests = read.value();
        // viewAs() is not needed here: the owner standing alone makes the service read the
        // requests, even though "me" is not in the member list.
        awaitTask(team.load(QStringLiteral("asOwner")));
        ASSERT_EQ(screen.joinRequests()->rowCount(), 1);
        EXPECT_EQ(screen.joinRequests()->rows().first().emailText, c.contactLine);
    }
}

TEST_F(TeamScreen, InviteValidityReadsInWholeUnits)
{
    // The largest unit that fits is used and the rest is dropped: 90 minutes read as 1 hour, and 2
    // days and 3 hours as 2 days. Exactly 24 hours already count as a day. The expiry instant
    // itself is still valid with 0 minutes, and one second later the invite has expired.
    const struct
    {
        qint64 seconds;
        const char16_t *text;
    } cases[] = {
        { 90 * 60, u"1 saat geçerli" },
        { 59 * 60, u"59 dakika geçerli" },
        { (2 * 24 + 3) * 3600, u"2 gün geçerli" },
        { 24 * 3600, u"1 gün geçerli" },
        { 0, u"0 dakika geçerli" },
        { -1, u"Süresi doldu" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(inviteValidityText(kNow.addSecs(c.seconds), kNow), QString::fromUtf16(c.text))
            << c.seconds;
}

TEST_F(TeamScreen, InviteMessageCarriesLinkCodeAndValidity)
{
    viewAs(QStringLiteral("asOwner"), QStringLiteral("boss"));
    // The extra minute over three days is dropped, so the message says 3 gün. The admin role
    // appears in the text as "ortak".
    const TeamInvite invite { QStringLiteral("i9"), QStringLiteral("KM7P2QXZ"), TeamRole::admin,
        kNow.addSecs(3 * 24 * 3600 + 60) };
    const QString message = teamInviteMessage(QStringLiteral("Kardeşler Market"), invite, kNow);
    EXPECT_EQ(message,
        QStringLiteral(
            "Kardeşler Market işletmesine ortak olarak davet edildiniz.\n\nKatılmak için: "
            "https://kalvorenplus.com/kalvoren-plus/ekibe-katil?kod=KM7P2QXZ\n\nBağlantı "
            "açılmazsa Kalvoren+ uygulamasını indirip Ayarlar → Ekibe Katıl bölümüne şu kodu "
            "girin:\nKM7P2QXZ\n\nKatılım işletme sahibinin onayından sonra açılır.\nKod 3 gün "
            "geçerli."));

    // "i1" is an invite the fake repository supplies, and the screen finds its code by that id.
    // Only the bare code is copied, not the whole message.
    screen.copyCode(QStringLiteral("i1"));
    EXPECT_EQ(clipboard.text(), u"ABCD2345");
    EXPECT_EQ(snacks.message(), u"Kod kopyalandı: ABCD2345");
    screen.shareInvite(QStringLiteral("i1"));
    // shareInvite() puts the full message on the clipboard. Only its start is compared, since the
    // end carries the validity, which depends on the fake invite's expiry.
    EXPECT_TRUE(clipboard.text().startsWith(u"Kardeşler Market işletmesine personel olarak"));
}

TEST_F(TeamScreen, RemovalAndRevocationWaitForAYes)
{
    viewAs(QStringLiteral("asOwner"), QStringLiteral("boss"));
    // The flow runs up to its question and waits there, so the prompt is already open on the next
    // line. The task has to be kept and awaited after answer(); awaited earlier, it would wait for
    // an answer that never comes.
    auto removing = screen.removeMemberFlow(QStringLiteral("ayse"));
    EXPECT_EQ(screen.prompts()->kind(), u"confirm");
    EXPECT_EQ(screen.prompts()->current().value(QStringLiteral("message")).toString(),
        u"Ayşe bu işletmeyi bir daha göremez. Girdiği satış ve tahsilat kayıtları defterde "
        u"KALIR.");
    answer(false);
    awaitTask(std::move(removing));
    // The one read is the load made by viewAs().
    EXPECT_EQ(repository->reads.size(), 1); // no reload: nothing was removed

    auto revoking = screen.revokeInviteFlow(QStringLiteral("i1"));
    EXPECT_EQ(screen.prompts()->current().value(QStringLiteral("title")).toString(),
        u"Davet iptal edilsin mi?");
    answer(true);
    awaitTask(std::move(revoking));
    // After the yes the flow has revoked the only invite, and the list the screen shows no longer
    // has it.
    EXPECT_EQ(screen.invites()->rowCount(), 0);
}

TEST_F(TeamScreen, ASecondDecisionDuringTheFirstDoesNothing)
{
    viewAs(QStringLiteral("asOwner"), QStringLiteral("boss"));
    // The false means rejection, which is why the confirm button reads "Reddet".
    auto first = screen.decideFlow(QStringLiteral("r1"), false);
    EXPECT_EQ(
        screen.prompts()->current().value(QStringLiteral("confirmLabel")).toString(), u"Reddet");
    // Set only now, because the load in viewAs() must pass, and before the answer, because the
    // decision's reload has to be caught. That keeps the first flow unfinished, so the busy state
    // can be observed.
    repository->holdReads = true; // the reload after the decision waits
    answer(true);
    EXPECT_TRUE(screen.busy());
    auto second = screen.decideFlow(QStringLiteral("r1"), false);
    EXPECT_FALSE(screen.prompts()->isOpen()); // nothing asked while busy
    // Completes although reads are still held, because the second call leaves before it asks or
    // reads anything.
    awaitTask(std::move(second));
    // The hold is lifted before the gate opens. Awaiting the first flow any earlier would not end,
    // since its reload is still waiting at the gate.
    repository->holdReads = false;
    repository->gate.release();
    awaitTask(std::move(first));
    EXPECT_FALSE(screen.busy());
    // Entries have the form id:accepted, so a single "r1:false" shows that the second call sent
    // nothing.
    EXPECT_EQ(repository->decisions, QStringList { QStringLiteral("r1:false") });
}

TEST(InviteCodes, DrawnCodesUseOnlyTheAlphabet)
{
    // The class has 23 letters and 8 digits; I, L, O, 0 and 1 are left out.
    const QRegularExpression shape(QStringLiteral("^[ABCDEFGHJKMNPQRSTUVWXYZ23456789]{8}$"));
    const InviteRandomSource random = systemInviteRandom();
    QSet<QChar> seen;
    for (int i = 0; i < 400; ++i) {
        const QString code = drawInviteCode(random);
        ASSERT_TRUE(shape.match(code).hasMatch()) << code.toStdString();
        ASSERT_TRUE(isInviteCode(code));
        for (QChar c : code)
            seen.insert(c);
    }
    // 400 codes of 8 characters give about 103 draws for each of the 31 characters, so a missing
    // one would point to an index range that cuts off part of the alphabet, not to chance.
    EXPECT_EQ(seen.size(), 31); // 3200 draws reach every character
    // In turn: one character short, a letter outside the alphabet, lower case, and a digit outside
    // the alphabet.
    for (const QString &bad : { QStringLiteral("ABCDEFG"), QStringLiteral("ABCDEFGI"),
             QStringLiteral("abcdefgh"), QStringLiteral("ABCDEFG0") })
        EXPECT_FALSE(isInviteCode(bad)) << bad.toStdString();
    // An injected source decides every character: the last one of the alphabet eight times.
    EXPECT_EQ(drawInviteCode([](quint32 bound) { return bound - 1; }), u"99999999");
}

TEST(TeamActivity, AmountsHashesAndNames)
{
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
    // Whole amounts carry no decimals and others get two, with a dot even in Turkish. Text is
    // trimmed and read as a number; text that is no number, and JSON null, give 0 instead of an
    // error.
    EXPECT_EQ(formatLiraAmount(150), u"150 ₺");
    EXPECT_EQ(formatLiraAmount(150.5), u"150.50 ₺");
    EXPECT_EQ(formatLiraAmount(QStringLiteral(" 12.5 ")), u"12.50 ₺");
    EXPECT_EQ(formatLiraAmount(QStringLiteral("on beş")), u"0 ₺");
    EXPECT_EQ(formatLiraAmount(QJsonValue()), u"0 ₺");
    EXPECT_EQ(stableStringHash(QString()), 0);
    // Each step multiplies the hash by 31 and adds the next character code: "a" gives 97, and "ab"
    // gives 97 × 31 + 98 = 3105.
    EXPECT_EQ(stableStringHash(QStringLiteral("a")), 97);
    EXPECT_EQ(stableStringHash(QStringLiteral("ab")), 3105);
    const int hash
        = stableStringHash(QStringLiteral("payments:0b7c3a52-9a53-4f7e-8e0e-1d2b3c4d5e6f"));
    // A key this long goes far beyond 32 bits, yet the result must not be negative; such hashes of
    // table and row id serve as notification ids.
    EXPECT_GE(hash, 0);

    TeamMember partner { QStringLiteral("p"), TeamRole::admin };
    TeamMember named { QStringLiteral("a"), TeamRole::staff };
    named.displayName = QStringLiteral("Ali");
    // A member without a display name is called by role. A writer who is not in the list at all,
    // like "x", is called "Personel".
    EXPECT_EQ(activityWriterName({ partner, named }, QStringLiteral("p")), u"Ortak");
    EXPECT_EQ(activityWriterName({ partner, named }, QStringLiteral("a")), u"Ali");
    EXPECT_EQ(activityWriterName({ partner, named }, QStringLiteral("x")), u"Personel");

    const QJsonObject payment { { QStringLiteral("amount"), 150 } };
    const auto text = describeTeamActivity(
        QStringLiteral("payments"), payment, QStringLiteral("Ali"), QString());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->title, u"Tahsilat");
    // The customer name passed in was empty, so the sentence falls back to "bayi".
    EXPECT_EQ(text->body, u"Ali, bayi için 150 ₺ tahsil etti");
    // Tables without a text of their own give no value, even when the row carries an amount.
    EXPECT_FALSE(describeTeamActivity(QStringLiteral("route_visits"), {}, {}, {}));
    EXPECT_FALSE(describeTeamActivity(QStringLiteral("notes"), payment, {}, {}));
}

namespace {

// Writes each notification as one line of channel, id, title and body, so a single list comparison
// checks count, order and content together.
class RecordingNotifications : public TeamNotificationPort
{
public:
    void show(const TeamActivityChannel &channel, int id, const QString &title,
        const QString &body) override
    {
        // Title and body are filled in by one arg() call, so a percent sign in the title cannot be
        // taken for the body's placeholder.
        shown << QStringLiteral("%1 %2 %3: %4").arg(channel.id).arg(id).arg(title, body);
    }
    QStringList shown;
};

} // namespace

TEST(TeamActivity, OnlyNewRowsOfOtherMembersReachAManager)
{
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
    test::TestLedger ledger;
    // The payment rows carry only customer_id c1; the name in the expected texts comes from this
    // ledger row.
    ledger.sync([](db::SqliteConnection &c) {
        c.exec(QStringLiteral(
            "INSERT INTO businesses (id, user_id, name) VALUES ('b1', 'boss', 'Dükkan'); "
            "INSERT INTO customers (id, user_id, business_id, name) VALUES ('c1', 'boss', 'b1', "
            "'Yıldız Bakkal')"));
    });
    auto repository = std::make_shared<test::FixedTeamRepository>();
    repository->standings.insert(QStringLiteral("b1"), Yetkiler::owner());
    repository->standings.insert(QStringLiteral("b2"), Yetkiler { TeamRole::staff });
    TeamMember ali { QStringLiteral("ali"), TeamRole::staff };
    ali.displayName = QStringLiteral("Ali");
    // "veli" is left out on purpose of p5, which tests a writer the list does not know.
    repository->members.insert(QStringLiteral("b1"), { ali });
    FakeClock clock { kNow };
    RecordingNotifications port;
    // The last argument supplies the device user's id, "boss", by which the notifier recognises
    // its own user's rows.
    TeamActivityNotifier feed(
        repository, ledger.handle(), clock, port, [] { return QStringLiteral("boss"); });

    // Builds a row as a change event carries it. The id and updated_at matter most: together they
    // let the notifier tell a repeated version from a new one.
    const auto payment = [&](const QString &id, const QString &writer, const QDateTime &at) {
        return QJsonObject { { QStringLiteral("id"), id }, { QStringLiteral("business_id"), "b1" },
            { QStringLiteral("user_id"), writer }, { QStringLiteral("customer_id"), "c1" },
            { QStringLiteral("amount"), 150.5 },
            { QStringLiteral("updated_at"), at.toString(Qt::ISODateWithMs) } };
    };
    // Each change is finished and the ledger settled before the next one is sent, so the recorded
    // order is the order of the calls.
    const auto change = [&](const QJsonObject &row, bool deletion = false) {
        test::awaitTask(feed.onRowChange(QStringLiteral("payments"), deletion, row));
        ledger.settle();
    };

    test::awaitTask(feed.start(QStringLiteral("b1")));
    ASSERT_TRUE(feed.isManager());
    change(payment(QStringLiteral("p0"), QStringLiteral("ali"), kNow)); // the quiet start
    // Moves past the quiet start; p0 arrived inside it and must not be announced.
    clock.advance(21'000);
    const QDateTime later = clock.now();
    change(payment(QStringLiteral("p1"), QStringLiteral("ali"), later));
    change(payment(QStringLiteral("p1"), QStringLiteral("ali"), later)); // the same version
    change(payment(QStringLiteral("p2"), QStringLiteral("boss"), later)); // one's own
    change(payment(QStringLiteral("p3"), QStringLiteral("ali"), later), true); // a deletion
    // This row is new to the notifier, but its stamp lies 121 seconds before the start instant, so
    // its age alone has to keep it out.
    change(payment(QStringLiteral("p4"), QStringLiteral("ali"), kNow.addSecs(-121))); // rewrite
    change(payment(QStringLiteral("p5"), QStringLiteral("veli"), later)); // not in the list
    // Of the seven changes only p1, once, and p5 get through. The id is the hash of "payments:"
    // and the row id, so it depends on the row and not on the time or the text.
    EXPECT_EQ(port.shown,
        (QStringList {
            QStringLiteral("ekip_hareketleri_v2 %1 Tahsilat: Ali, Yıldız Bakkal için 150.50 ₺ "
                           "tahsil etti")
                .arg(stableStringHash(QStringLiteral("payments:p1"))),
            QStringLiteral("ekip_hareketleri_v2 %1 Tahsilat: Personel, Yıldız Bakkal için "
                           "150.50 ₺ tahsil etti")
                .arg(stableStringHash(QStringLiteral("payments:p5"))) }));

    // A staff member's device watches nothing.
    test::awaitTask(feed.start(QStringLiteral("b2")));
    // The notifier was watching b1 until now, so starting it for a business with a staff standing
    // also has to end the earlier watch.
    EXPECT_FALSE(feed.isWatching());
}
