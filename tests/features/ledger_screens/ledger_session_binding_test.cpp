// What the credit screens' session learns from the business, team and sign-in holders.

#include "features/ledger/ledger_session_binding.h"
#include "ui/ledger_screen_session.h"

#include "support/notify_spy.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kp;

namespace {

// Tests two steps that feed the credit screens. ledgerSessionInputs folds an optional business, a
// team standing and a user id into one plain value; applyLedgerSessionInputs copies that value
// into a LedgerScreenSession and signals only what differs. The first test runs a table through
// the fold, the second applies a guest baseline and then one change at a time with a spy
// listening. The helper here builds the same business "b1" each time, so a case names only the
// owner, mode and currency that matter to it.
db::Business business(const QString &owner, const QString &mode = QStringLiteral("retail"),
    const QString &currency = QStringLiteral("TRY"))
{
    db::Business b;
    b.id = QStringLiteral("b1");
    b.name = QStringLiteral("Bakkal");
    b.userId = owner;
    b.businessMode = mode;
    b.currency = currency;
    return b;
}

} // namespace

TEST(LedgerSessionInputs, FollowTheBusinessTheStandingAndTheSignedInUser)
{
    // The label is followed by three inputs (business, team standing, user) and then by the four
    // values expected from them.
    struct Case
    {
        const char *what;
        std::optional<db::Business> business;
        bool teamOwnerOrAdmin;
        QString user;
        // Needs both a business owned by the guest id and an empty user: the same business with
        // "u1" signed in gives false.
        bool guestMode;
        // Follows the team standing, with two exceptions: without a business it is false even when
        // the standing is true, and in guest mode it is true even when the standing is false.
        bool ownerOrAdmin;
        bool wholesale;
        QString currency;
    };
    const QString guest = QStringLiteral("guest-local-user");
    const Case cases[] = {
        { "no business", std::nullopt, true, QStringLiteral("u1"), false, false, false, "TRY" },
        // The account-less user owns the guest business whatever the team standing says.
        { "guest", business(guest), false, QString(), true, true, false, "TRY" },
        // Signed in on the guest business (a move into the account pending): not guest mode.
        { "signed in on guest rows", business(guest), false, QStringLiteral("u1"), false, false,
            false, "TRY" },
        { "staff", business(QStringLiteral("u1")), false, QStringLiteral("u2"), false, false, false,
            "TRY" },
        { "owner", business(QStringLiteral("u1")), true, QStringLiteral("u1"), false, true, false,
            "TRY" },
        { "wholesale in euros", business(QStringLiteral("u1"), "wholesale", "EUR"), true,
            QStringLiteral("u1"), false, true, true, "EUR" },
        // Only the exact key is wholesale; no currency is TRY.
        { "odd mode, no currency", business(QStringLiteral("u1"), "Wholesale", QString()), true,
            QStringLiteral("u1"), false, true, false, "TRY" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const LedgerSessionInputs in = ledgerSessionInputs(c.business, c.teamOwnerOrAdmin, c.user);
        // Without a business both ids must be empty strings, while the signed-in user is still
        // passed through.
        EXPECT_EQ(in.businessId, c.business ? QStringLiteral("b1") : QString());
        EXPECT_EQ(in.businessOwnerId, c.business ? c.business->userId : QString());
        EXPECT_EQ(in.signedInUserId, c.user);
        EXPECT_EQ(in.guestMode, c.guestMode);
        EXPECT_EQ(in.ownerOrAdmin, c.ownerOrAdmin);
        EXPECT_EQ(in.wholesale, c.wholesale);
        EXPECT_EQ(in.currency, c.currency);
    }
}

TEST(LedgerSessionInputs, TheGuestWritesUnderTheAccountLessIdAndTheSessionNotifiesOnce)
{
    LedgerScreenSession session { nullptr };
    // Attached before the first apply, so it hears the signals of the session leaving its initial
    // values.
    test::NotifySpy spy(&session);
    const auto guest
        = ledgerSessionInputs(business(QStringLiteral("guest-local-user")), false, QString());
    applyLedgerSessionInputs(session, guest);
    // The signed-in id is empty here, yet both writer ids come out as the guest id, so guest
    // writes still carry an author.
    EXPECT_EQ(session.customerWriterId(), QStringLiteral("guest-local-user"));
    EXPECT_EQ(session.ledgerWriterId(), QStringLiteral("guest-local-user"));
    EXPECT_TRUE(session.ownerOrAdmin());
    EXPECT_FALSE(spy.fired().isEmpty());
    spy.clear();
    applyLedgerSessionInputs(session, guest);
    EXPECT_EQ(spy.fired(), QStringList()) << "the same inputs again change nothing";

    // One changed input announces only its own property.
    struct Case
    {
        const char *signal;
        // Alters one field of a copy of the baseline; everything else stays equal and must stay
        // silent.
        std::function<void(LedgerSessionInputs &)> change;
    };
    const Case cases[] = {
        { "businessIdChanged", [](LedgerSessionInputs &in) { in.businessId = "b2"; } },
        { "businessNameChanged", [](LedgerSessionInputs &in) { in.businessName = "Yeni"; } },
        { "businessOwnerIdChanged", [](LedgerSessionInputs &in) { in.businessOwnerId = "o2"; } },
        { "currencyChanged", [](LedgerSessionInputs &in) { in.currency = "EUR"; } },
        { "wholesaleChanged", [](LedgerSessionInputs &in) { in.wholesale = !in.wholesale; } },
        { "ownerOrAdminChanged",
            [](LedgerSessionInputs &in) { in.ownerOrAdmin = !in.ownerOrAdmin; } },
        { "signedInUserIdChanged", [](LedgerSessionInputs &in) { in.signedInUserId = "u9"; } },
        { "guestModeChanged", [](LedgerSessionInputs &in) { in.guestMode = !in.guestMode; } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.signal);
        // Undoes the previous case's change before the spy is cleared. Without it the second case
        // would announce businessId going back to "b1" as well as its own name change.
        applyLedgerSessionInputs(session, guest);
        spy.clear();
        LedgerSessionInputs changed = guest;
        c.change(changed);
        applyLedgerSessionInputs(session, changed);
        // Compares the whole list, so a missing, repeated or extra signal fails. Values derived
        // from the user or guest mode, such as the writer ids, must not add one.
        EXPECT_EQ(spy.fired(), QStringList { QString::fromLatin1(c.signal) });
    }
}
