// The access gate of a member's device: offline grace by the last confirmed stamp, the
// backend's no locking the app and removing the local membership, a stamp from the future, the
// re-check timer, and signing out before anything else.

#include "core/translation_service.h"
#include "features/business/business_fixture.h"
#include "features/business/membership_gate.h"
#include "features/business/team_join.h"
#include "support/await_task.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::awaitTask;

namespace {

constexpr qint64 kHour = 3600LL * 1000;

class MembershipGateTest : public ::testing::Test
{
protected:
    MembershipGateTest()
    {
        TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
        ledger.sync([](db::SqliteConnection &c) {
            c.execute(QStringLiteral("INSERT INTO businesses (id, user_id, name) VALUES "
                                     "('boss-shop', 'boss', 'Patron Market')"));
            c.execute(
                QStringLiteral("INSERT INTO business_members (id, business_id, user_id, role) "
                               "VALUES ('m1', 'boss-shop', 'staff', 'staff')"));
            c.execute(QStringLiteral("INSERT INTO customers (id, business_id, user_id, name) "
                                     "VALUES ('c1', 'boss-shop', 'staff', 'Ayşe')"));
        });
        gate.setUserId(QStringLiteral("staff"));
        gate.setBusinessId(QStringLiteral("boss-shop"));
        gate.setHooks(hooks());
    }

    MembershipGate::Hooks hooks()
    {
        MembershipGate::Hooks h;
        h.checkMembership = [this](QString, QString) -> QCoro::Task<std::optional<bool>> {
            ++asked;
            if (holdMs > 0) {
                QCoro::Task<void> waiting = clock.sleep(holdMs);
                co_await waiting;
            }
            co_return answer;
        };
        h.deleteLocalMembership
            = [this](QString b, QString u) { return local.deleteLocalMembership(b, u); };
        h.resetTeam = [this] { events << QStringLiteral("reset"); };
        h.pauseRealtime = [this] { events << QStringLiteral("pause"); };
        h.resumeRealtime = [this] { events << QStringLiteral("resume"); };
        h.signOut = [this]() -> QCoro::Task<std::optional<QString>> {
            events << QStringLiteral("signOut");
            // A copy: GCC 12 moves from a member named in co_return.
            const std::optional<QString> reason = signOutRefusal;
            co_return reason;
        };
        h.prefs = &prefs;
        h.clock = &clock;
        return h;
    }

    /// A stored confirmation this many hours old (negative: in the future).
    void confirmedHoursAgo(qint64 hours)
    {
        prefs.setValue(gate.stampKey(),
            clock.now().addMSecs(-hours * kHour).toLocalTime().toString(Qt::ISODateWithMs));
    }

    int memberRows()
    {
        return ledger.count(QStringLiteral("SELECT COUNT(*) FROM business_members WHERE "
                                           "business_id = 'boss-shop' AND user_id = 'staff'"));
    }

    /// blocked, checking, revoked as three letters (B/-, C/-, R/-).
    QString shown() const
    {
        return QString(gate.blocked() ? u'B' : u'-') + (gate.checking() ? u'C' : u'-')
            + (gate.revoked() ? u'R' : u'-');
    }

    kp::test::TestLedger ledger;
    TeamJoinService local { {}, ledger.handle() };
    MemoryPreferences prefs;
    FakeClock clock;
    MembershipGate gate;
    std::optional<bool> answer;
    std::optional<QString> signOutRefusal;
    int asked = 0;
    /// The backend's answer waits this long on the clock (0: at once).
    qint64 holdMs = 0;
    QStringList events;
};

TEST_F(MembershipGateTest, OfflineGraceFollowsTheLastConfirmation)
{
    struct Case
    {
        qint64 hoursAgo;
        bool opens;
    };
    // No answer from the backend: only a confirmation younger than a day opens.
    const Case cases[]
        = { { 10, true }, { 0, true }, { 23, true }, { 24, false }, { 30, false }, { -1, false } };
    for (const Case &c : cases) {
        MembershipGate g;
        g.setUserId(QStringLiteral("staff"));
        g.setBusinessId(QStringLiteral("boss-shop"));
        g.setHooks(hooks());
        confirmedHoursAgo(c.hoursAgo);
        EXPECT_TRUE(g.checking() && g.blocked());
        awaitTask(g.verifyMembership());
        EXPECT_EQ(g.blocked(), !c.opens) << c.hoursAgo;
        EXPECT_FALSE(g.checking());
        EXPECT_FALSE(g.revoked());
        if (!c.opens) {
            EXPECT_EQ(g.title(), u"İşletme üyeliğiniz doğrulanamadı.");
        }
    }
    EXPECT_EQ(gate.explanation(),
        u"İnternete bağlanıp yeniden deneyin. Personel çevrimdışı erişimi 24 saat geçerlidir.");
    EXPECT_FALSE(MembershipGate::isFreshStamp(QStringLiteral("dün"), clock.now()));
}

TEST_F(MembershipGateTest, TenHourStampOpensAtOnceAndTheDayLaterRunBlocks)
{
    confirmedHoursAgo(10);
    gate.start();
    // Opened before the backend (which gives no answer) was even asked.
    EXPECT_EQ(shown(), u"---");
    ledger.settle();
    EXPECT_EQ(shown(), u"---");

    // A day after the last confirmation, still without an answer, the next run shows the
    // offline panel.
    confirmedHoursAgo(24);
    const int before = asked;
    clock.advance(MembershipGate::recheckIntervalMs);
    ledger.settle();
    EXPECT_EQ(asked, before + 1);
    EXPECT_EQ(shown(), u"B--");
    EXPECT_EQ(gate.title(), u"İşletme üyeliğiniz doğrulanamadı.");
}

TEST_F(MembershipGateTest, BackendNoLocksForgetsTheTeamAndRemovesTheMemberRow)
{
    confirmedHoursAgo(1);
    answer = false;
    awaitTask(gate.verifyMembership());
    EXPECT_EQ(shown(), u"B-R");
    EXPECT_EQ(gate.title(), u"Bu işletmeye erişiminiz kapatıldı.");
    EXPECT_EQ(gate.explanation(), u"Üyeliğiniz için işletme sahibiyle görüşün.");
    EXPECT_EQ(events, (QStringList { QStringLiteral("reset"), QStringLiteral("pause") }));
    EXPECT_EQ(memberRows(), 0);
    EXPECT_TRUE(prefs.value(gate.revokedKey()).toBool());
    // The business's records stay.
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM customers")), 1);

    // Offline later, with a fresh stamp even, the refusal stands.
    MembershipGate later;
    later.setUserId(QStringLiteral("staff"));
    later.setBusinessId(QStringLiteral("boss-shop"));
    later.setHooks(hooks());
    answer.reset();
    awaitTask(later.verifyMembership());
    EXPECT_TRUE(later.blocked());
    EXPECT_TRUE(later.revoked());

    // Added back: let in, the refusal forgotten, realtime resumed.
    answer = true;
    events.clear();
    awaitTask(later.verifyMembership());
    EXPECT_FALSE(later.blocked());
    EXPECT_FALSE(prefs.value(gate.revokedKey()).toBool());
    EXPECT_TRUE(
        MembershipGate::isFreshStamp(prefs.string(gate.stampKey()), clock.now().toLocalTime()));
    EXPECT_EQ(events, QStringList { QStringLiteral("resume") });
}

TEST_F(MembershipGateTest, TeamTableChangeRechecksAndRunsNeverOverlap)
{
    answer = true;
    gate.start();
    ledger.settle();
    EXPECT_EQ(asked, 1);
    MembershipGate::announceTableChange(QStringLiteral("customers"));
    ledger.settle();
    EXPECT_EQ(asked, 1);
    MembershipGate::announceTableChange(QStringLiteral("business_members"));
    ledger.settle();
    EXPECT_EQ(asked, 2);

    // A run asked for while one is in flight is dropped.
    answer = false;
    holdMs = 1000;
    QCoro::Task<void> first = gate.verifyMembership();
    EXPECT_TRUE(gate.inFlight());
    gate.recheck();
    clock.advance(holdMs);
    ASSERT_TRUE(ledger.settleUntil([&] { return !gate.inFlight(); }));
    holdMs = 0;
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(gate.revoked());

    // In the background nothing is asked; back in front at once.
    gate.onApplicationStateChanged(Qt::ApplicationSuspended);
    clock.advance(5 * MembershipGate::recheckIntervalMs);
    ledger.settle();
    EXPECT_EQ(asked, 3);
    gate.onApplicationStateChanged(Qt::ApplicationActive);
    ledger.settle();
    EXPECT_EQ(asked, 4);
}

TEST_F(MembershipGateTest, SignOutComesFirstAndARefusalStaysOnThePanel)
{
    answer = false;
    awaitTask(gate.verifyMembership());
    QSignalSpy signedOut(&gate, &MembershipGate::signedOut);

    signOutRefusal = QStringLiteral("3 kayıt henüz buluta yüklenemedi. İnternet bağlantınızı "
                                    "kontrol edip tekrar deneyin.");
    awaitTask(gate.runSignOut());
    EXPECT_EQ(signedOut.size(), 0); // the login is never opened over a signed-in user
    EXPECT_EQ(gate.extraMessage(), *signOutRefusal);
    EXPECT_TRUE(gate.blocked());

    signOutRefusal.reset();
    awaitTask(gate.runSignOut());
    EXPECT_EQ(signedOut.size(), 1);
    EXPECT_TRUE(gate.extraMessage().isEmpty());
    EXPECT_EQ(events.count(QStringLiteral("signOut")), 2);
}

} // namespace
