// Cash handovers through the app's real backend client against a gateway over PostgreSQL: two
// members of one business hand cash over, the owner confirms one and rejects the other, a
// second decision on a decided record is refused out loud, nobody decides their own record,
// and the counts and today's states follow.

#include "client_fixture.h"

#include "core/clock.h"
#include "features/field/cash_handover_service.h"
#include "support/await_task.h"

#include <QJsonArray>

namespace kp::test {
namespace {

// Three accounts of one shop, an owner and two staff, sign in through separate clients, and
// CashHandoverService is driven as whichever of them a step needs. SetUp seeds the shop and opens
// the sessions but stores no handover, so a test begins with an empty day. Steps inside a test
// build on each other: records are created, re-read through the owner's list, decided and re-read,
// with counts and day states compared in between. The later tests cover a list longer than one
// answer and calls that fail before the table is reached.
class CashHandoverBackendTest : public ClientTest
{
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        ownerId = account(QStringLiteral("patron@example.com"));
        aliId = account(QStringLiteral("ali@example.com"));
        veliId = account(QStringLiteral("veli@example.com"));
        seedShop(QStringLiteral("B"), ownerId, aliId);
        // seedShop takes a single member, so Veli joins the same business through a membership row
        // of his own.
        seed(QStringLiteral("business_members"),
            { kpb::test::row(
                { { "business_id", "B" }, { "user_id", veliId }, { "role", "staff" } }) });
        // Signing in comes after the accounts are made, since the password sign-in needs an
        // existing account.
        owner = signedIn(QStringLiteral("patron@example.com"));
        ali = signedIn(QStringLiteral("ali@example.com"));
        veli = signedIn(QStringLiteral("veli@example.com"));
    }

    /// A client of its own (its own session store) signed in as the account.
    std::unique_ptr<HttpBackendClient> signedIn(const QString &email)
    {
        auto client = std::make_unique<HttpBackendClient>(m_gateway->url(),
            QString::fromLatin1(m_gateway->anonKey()), std::make_shared<MemorySessionStore>());
        const auto in = awaitTask(client->signInWithPassword({ email, {} }, kPassword));
        // EXPECT rather than ASSERT, because ASSERT macros cannot be used in a function that
        // returns a value. A failed sign-in is reported and the client is still handed back,
        // signed out.
        EXPECT_TRUE(in.isSuccess()) << qPrintable(in.toString());
        return client;
    }

    /// The one record of the member in the owner's list.
    CashHandover recordOf(const QString &userId)
    {
        // The list is fetched anew on every call and the match is returned as a copy, so a record
        // kept from before a decision does not change; call again to see the new state. With
        // several records of one member, the first in list order is taken.
        const auto list = awaitTask(CashHandoverService(owner.get(), clock).listHandovers("B"));
        EXPECT_TRUE(list.isSuccess()) << qPrintable(list.toString());
        // The failure is already reported above; leaving here keeps value() from being read on a
        // failed result.
        if (list.isFailure())
            return {};
        for (const CashHandover &h : list.value())
            if (h.userId == userId)
                return h;
        ADD_FAILURE() << "no record of " << qPrintable(userId);
        return {};
    }

    QString ownerId, aliId, veliId;
    std::unique_ptr<HttpBackendClient> owner, ali, veli;
    Clock &clock = Clock::system();
};

TEST_F(CashHandoverBackendTest, TwoMembersHandOverAndTheOwnerDecidesEachOnce)
{
    CashHandoverService byOwner(owner.get(), clock);
    CashHandoverService byAli(ali.get(), clock);
    CashHandoverService byVeli(veli.get(), clock);
    // Taken once, so both handovers and the expected for-date rest on the same moment.
    const QDateTime now = clock.now();

    EXPECT_EQ(awaitTask(byAli.todayState("B", aliId)), KasaTeslimDurumu::yapilmadi);
    // The spaces around the note are there to be trimmed: line up the input "  2 çek dahil " with
    // the "2 çek dahil" expected on reading back.
    const auto sent
        = awaitTask(byAli.createHandover("B", now, QStringLiteral("  2 çek dahil "), 400));
    ASSERT_TRUE(sent.isSuccess()) << qPrintable(sent.toString());
    // A note of spaces alone must come back as no note, and 250.5 shows that a fraction survives
    // storage.
    ASSERT_TRUE(
        awaitTask(byVeli.createHandover("B", now, QStringLiteral("   "), 250.5)).isSuccess());

    EXPECT_EQ(awaitTask(byOwner.pendingCount("B")), 2);
    // Ali's own record is pending at this moment and his list shows it, yet his count is 0: his
    // own record is not one waiting for his decision.
    EXPECT_EQ(awaitTask(byAli.pendingCount("B")), 0) << "a member sees only their own record";
    EXPECT_EQ(awaitTask(byAli.todayState("B", aliId)), KasaTeslimDurumu::onayBekliyor);

    const CashHandover aliRecord = recordOf(aliId);
    const CashHandover veliRecord = recordOf(veliId);
    EXPECT_EQ(aliRecord.amount, 400);
    EXPECT_EQ(aliRecord.note, std::optional(QStringLiteral("2 çek dahil")));
    // The record is kept for a day, not a moment: whatever the time in now, it reads back as the
    // start of that date.
    EXPECT_EQ(aliRecord.forDate, now.date().startOfDay());
    EXPECT_EQ(veliRecord.amount, 250.5);
    EXPECT_EQ(veliRecord.note, std::nullopt);

    // Staff see their own records only.
    const auto aliList = awaitTask(byAli.listHandovers("B"));
    ASSERT_TRUE(aliList.isSuccess());
    // The size is asserted before first() is called, which must not be used on an empty list.
    ASSERT_EQ(aliList.value().size(), 1);
    EXPECT_EQ(aliList.value().first().userId, aliId);

    // Nobody decides their own record, and a member decides nobody else's.
    const auto own = awaitTask(byAli.confirm(aliRecord.id));
    ASSERT_TRUE(own.isFailure());
    EXPECT_EQ(own.failure().kind(), FailureKind::Validation);
    EXPECT_EQ(own.failure().message(),
        QStringLiteral("Kendi teslim kaydınızı onaylayamazsınız. İşletme sahibi ya da ortak "
                       "onaylamalı."));
    EXPECT_TRUE(awaitTask(byAli.confirm(veliRecord.id)).isFailure())
        << "a record the member cannot see is not decided and is not a success";
    // Both are re-read through the owner, who can see the two records, to prove that the refused
    // attempts left them undecided.
    EXPECT_TRUE(recordOf(aliId).isPending());
    EXPECT_TRUE(recordOf(veliId).isPending());

    // The owner confirms Ali's; a second decision on it is refused and changes nothing.
    const auto confirmed = awaitTask(byOwner.confirm(aliRecord.id));
    ASSERT_TRUE(confirmed.isSuccess()) << qPrintable(confirmed.toString());
    // The reason is deliberately not blank: had the refused rejection been written, "eksik" would
    // show up in rejectNote below.
    const auto again = awaitTask(byOwner.reject(aliRecord.id, QStringLiteral("eksik")));
    ASSERT_TRUE(again.isFailure());
    EXPECT_TRUE(again.failure().hasCode(QStringLiteral("handover_not_pending")));
    EXPECT_TRUE(awaitTask(byOwner.confirm(aliRecord.id)).isFailure());
    const CashHandover aliDecided = recordOf(aliId);
    EXPECT_TRUE(aliDecided.confirmedAt.has_value());
    EXPECT_FALSE(aliDecided.rejectedAt.has_value()) << "a confirmed record is never also rejected";
    EXPECT_EQ(aliDecided.rejectNote, std::nullopt);
    // Who confirmed is checked in the stored rows themselves, which must name the owner who made
    // the call.
    const QJsonArray stored = dump(QStringLiteral("cash_handovers"));
    for (const QJsonValue &r : stored) {
        if (r.toObject().value("id").toString() == aliRecord.id) {
            EXPECT_EQ(r.toObject().value("confirmed_by").toString(), ownerId);
        }
    }

    // The owner rejects Veli's with a blank reason, stored as none.
    const auto rejected = awaitTask(byOwner.reject(veliRecord.id, QStringLiteral("  ")));
    ASSERT_TRUE(rejected.isSuccess()) << qPrintable(rejected.toString());
    const CashHandover veliDecided = recordOf(veliId);
    EXPECT_TRUE(veliDecided.rejectedAt.has_value());
    EXPECT_FALSE(veliDecided.confirmedAt.has_value());
    EXPECT_EQ(veliDecided.rejectNote, std::nullopt);
    EXPECT_TRUE(awaitTask(byOwner.confirm(veliRecord.id)).isFailure())
        << "a rejected record is not confirmed afterwards";

    EXPECT_EQ(awaitTask(byOwner.pendingCount("B")), 0);
    EXPECT_EQ(awaitTask(byAli.todayState("B", aliId)), KasaTeslimDurumu::onaylandi);
    EXPECT_EQ(awaitTask(byVeli.todayState("B", veliId)), KasaTeslimDurumu::reddedildi);
    // The owner asking about Veli gets the same answer as Veli asking about himself.
    EXPECT_EQ(awaitTask(byOwner.todayState("B", veliId)), KasaTeslimDurumu::reddedildi);

    // A new handover after the rejection decides Veli's day again.
    ASSERT_TRUE(awaitTask(byVeli.createHandover("B", now, {}, 250)).isSuccess());
    // Veli now has a rejected and a pending record for one day, and the newer one sets the state.
    // The owner's count is 1, as the rejected record does not count.
    EXPECT_EQ(awaitTask(byVeli.todayState("B", veliId)), KasaTeslimDurumu::onayBekliyor);
    EXPECT_EQ(awaitTask(byOwner.pendingCount("B")), 1);
}

TEST_F(CashHandoverBackendTest, TodaysStateSeesTheMembersRecordBehindFiftyOthers)
{
    CashHandoverService byAli(ali.get(), clock);
    CashHandoverService byOwner(owner.get(), clock);
    // Ali's record is written first, so the sixty seeded afterwards come on top of it.
    ASSERT_TRUE(awaitTask(byAli.createHandover("B", clock.now(), {}, 100)).isSuccess());
    QJsonArray others;
    for (int i = 0; i < 60; ++i)
        others.append(kpb::test::row({ { "business_id", "B" }, { "user_id", veliId },
            { "amount", 10 + i }, { "for_date", clock.now().date().toString(Qt::ISODate) } }));
    seed(QStringLiteral("cash_handovers"), others);
    const auto list = awaitTask(byOwner.listHandovers("B"));
    ASSERT_TRUE(list.isSuccess());
    // The day holds 61 records (1 + 60) and the list stops at 50. Ali's state must still be found,
    // so it cannot depend on his record being among those listed.
    EXPECT_EQ(list.value().size(), 50);
    EXPECT_EQ(awaitTask(byOwner.todayState("B", aliId)), KasaTeslimDurumu::onayBekliyor);
}

TEST_F(CashHandoverBackendTest, RefusalsAndAnUnreachableBackendEndInTheirOwnWords)
{
    CashHandoverService byAli(ali.get(), clock);
    const auto zero = awaitTask(byAli.createHandover("B", clock.now(), {}, 0));
    ASSERT_TRUE(zero.isFailure());
    EXPECT_EQ(zero.failure().message(), QStringLiteral("Teslim tutarı sıfırdan büyük olmalı"));

    // This client has never signed in, so the valid amount of 10 gets past the amount rule and
    // fails for want of a session.
    auto nobody = makeClient();
    const auto signedOut = awaitTask(
        CashHandoverService(nobody.get(), clock).createHandover("B", clock.now(), {}, 10));
    ASSERT_TRUE(signedOut.isFailure());
    EXPECT_TRUE(signedOut.failure().hasCode(QStringLiteral("session_expired")));
    // Covers both refusals above: neither the zero amount nor the missing session led to a request
    // for the table. It holds because this test has stored no handover before this point.
    EXPECT_EQ(requestsTo(QStringLiteral("table:cash_handovers")), 0);

    auto away = std::make_unique<HttpBackendClient>(refusedPortUrl(),
        QString::fromLatin1(m_gateway->anonKey()), std::make_shared<MemorySessionStore>());
    // This client has no session either, yet listing reports Offline and not an expired session:
    // the connection failure is what the caller hears about.
    const auto offline = awaitTask(CashHandoverService(away.get(), clock).listHandovers("B"));
    ASSERT_TRUE(offline.isFailure());
    EXPECT_EQ(offline.failure().kind(), FailureKind::Offline);
    EXPECT_EQ(offline.failure().message(),
        QStringLiteral("İnternet bağlantısı yok. Kasa teslimi çevrimiçi kaydediliyor."));
}

} // namespace
} // namespace kp::test
