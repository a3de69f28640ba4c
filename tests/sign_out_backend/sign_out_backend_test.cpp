// Sign-out and account deletion against a real gateway: what the logout's answer means for the
// session and the wipe, the reason stored with the deletion, one renewal when "delete-user"
// first refuses the token, and a server failure that leaves the computer untouched.

#include "client_fixture.h"

#include "backend_client/settings_service.h"
#include "core/analytics_service.h"
#include "features/auth/auth_controller.h"
#include "features/auth/guest_mode_service.h"
#include "features/auth/sign_out_guard.h"
#include "features/sign_out/sign_out_fakes.h"

#include "support/await_task.h"

using namespace kp;
using namespace kp::test;

namespace {

// Signs a fresh account in through a real client, fills the ledger and the secure store, and puts
// an AuthController with its SignOutGuard on top. A test plants a fault on the gateway before the
// call it should hit, runs signOutGuarded() or deleteAccount(), then compares the client's
// session, the ledger's rows, the secure store's keys and the controller's state. These have to
// agree: either everything local is kept, or everything but the ledger's key is gone. SetUp must
// also work a second time within one test, as the logout cases run it again after a case that
// signed out.
class SignOutAgainstBackend : public ClientTest
{
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        userId = account(QStringLiteral("cikis@example.com"));
        client = makeClient();
        ASSERT_TRUE(awaitTask(
            client->signInWithPassword({ QStringLiteral("cikis@example.com"), {} }, kPassword))
                        .isSuccess());
        fillEveryTable(ledger);
        // Three entries: a finished wipe leaves only kLedgerKey, and a failed deletion must still
        // find all three.
        memory->write(kLedgerKey, QStringLiteral("anahtar"));
        memory->write(QStringLiteral("user_id"), userId);
        memory->write(SettingsService::selectedBusinessKey, QStringLiteral("r1"));

        AuthController::Collaborators c;
        // A getter, so each call reaches the client of the moment; a repeated SetUp replaces it.
        c.backend = [this]() -> BackendClient & { return *client; };
        c.guestMode = [this]() -> GuestModeService & { return guest; };
        c.analytics = &analytics;
        auth = std::make_unique<AuthController>(c);
        SignOutGuard::Collaborators g;
        g.backend = c.backend;
        g.store = store;
        g.ledger = ledger.handle();
        g.sync = [] { return std::shared_ptr<SignOutSync>(); }; // nothing waits for upload
        g.settings = [this]() -> SettingsService & { return settings; };
        auth->setSignOutGuard(std::make_unique<SignOutGuard>(*auth, g));
        // The client signed in before the controller existed, so the controller has to take the
        // session over here; the assertion below stops a test that would start signed out.
        auth->initialiseFromCurrentSession();
        ASSERT_EQ(auth->status(), AuthStatus::Authenticated);
    }

    // Asks the server through a client of its own, so the answer is about the account and not
    // about the session the test has just kept or ended. Any failed sign-in reads as false.
    bool accountStillSignsIn()
    {
        auto other = makeClient();
        return awaitTask(
            other->signInWithPassword({ QStringLiteral("cikis@example.com"), {} }, kPassword))
            .isSuccess();
    }

    QString userId;
    std::unique_ptr<HttpBackendClient> client;
    TestLedger ledger;
    // Kept beside the store built on it, so a test can list and read the raw entries.
    std::shared_ptr<MemorySecureStoreBackend> memory = std::make_shared<MemorySecureStoreBackend>();
    std::shared_ptr<SecureStore> store = std::make_shared<SecureStore>(memory);
    FakeClock clock;
    SequentialIds ids;
    // Members are built in the order they are declared, so the store, clock and ids handed over
    // here must stay above this line.
    GuestModeService guest { store, ledger.handle(), clock, ids };
    // The client is still null when this is built; the lambda looks it up only when called.
    SettingsService settings { store, [this]() -> BackendClient & { return *client; }, clock };
    AnalyticsService analytics;
    // Declared last so that it is destroyed first, before the services its getters return.
    std::unique_ptr<AuthController> auth;
};

} // namespace

TEST_F(SignOutAgainstBackend, TheLogoutsAnswerDecidesWhetherTheSessionEnds)
{
    struct Case
    {
        const char *name;
        QJsonObject fault; // on "auth:logout"; empty for none
        bool signedOut;
    };
    // The rule behind the table: no answer or a 500 proves nothing about the session, so it is
    // kept; 401, 403 and 404 mean the server no longer honours it, so the sign-out goes through as
    // if answered.
    const std::vector<Case> cases {
        // Dropped twice: the network layer sends once more on a closed connection by itself.
        { "no answer", { { "drop", true }, { "times", 2 } }, false },
        { "server fault", { { "status", 500 }, { "code", "unexpected_failure" } }, false },
        { "session already gone (404)", { { "status", 404 }, { "code", "session_not_found" } },
            true },
        { "forbidden (403)", { { "status", 403 }, { "code", "bad_jwt" } }, true },
        // Refused twice: the first refusal renews the token, the second stands.
        { "token refused (401)", { { "status", 401 }, { "code", "bad_jwt" }, { "times", 2 } },
            true },
        { "answered", {}, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A case that kept the session leaves the setup as it was, so the first three cases share
        // one; from the fourth on each gets its own.
        if (!auth->hasUser()) {
            // The previous case signed out: a fresh signed-in computer.
            TearDown();
            // The ledger and the secure store outlive this call. The refill gives 26 rows again,
            // not 52, because the previous case wiped them.
            SetUp();
        }
        if (!c.fault.isEmpty()) {
            QJsonObject fault = c.fault;
            fault.insert("target", "auth:logout");
            addFault(fault);
        }
        const int logoutsBefore = requestsTo("auth:logout", "scope=local");
        EXPECT_EQ(awaitTask(auth->signOutGuarded()), c.signedOut);
        // More than before, not an exact number: a dropped or refused logout may be sent again.
        EXPECT_GT(requestsTo("auth:logout", "scope=local"), logoutsBefore);
        EXPECT_EQ(client->isSignedIn(), !c.signedOut);
        // The stored session must go with the one in memory, or the next start would find it
        // again.
        EXPECT_EQ(m_store->m_items.contains(HttpBackendClient::sessionKey), !c.signedOut);
        // 26 is what fillEveryTable wrote, so a partial wipe fails as well.
        EXPECT_EQ(rowsInEveryTable(ledger), c.signedOut ? 0 : 26);
        QStringList keys = memory->keys();
        keys.sort();
        if (c.signedOut) {
            EXPECT_EQ(keys, QStringList({ kLedgerKey }));
            EXPECT_EQ(auth->status(), AuthStatus::Unauthenticated);
        } else {
            // The same text for a dropped connection and for a 500.
            EXPECT_EQ(auth->errorMessage(),
                u"İnternet bağlantısı yok. Bağlantıyı kontrol edip tekrar deneyin.");
            EXPECT_FALSE(memory->read(SignOutGuard::markerKey).has_value());
            EXPECT_TRUE(auth->hasUser());
        }
        // A sign-out the user asked for is not reported as a lost session, even when the token was
        // refused.
        EXPECT_FALSE(auth->sessionLost());
    }
}

TEST_F(SignOutAgainstBackend, DeletionStoresTheReasonAndRenewsTheTokenOnce)
{
    addFault({ { "target", "function:delete-user" }, { "status", 401 }, { "code", "bad_jwt" },
        { "message", "JWT expired" } });
    const int refreshesBefore = requestsTo("auth:token", "grant_type=refresh_token");
    // The first argument ends up in the details column, the second in reason.
    ASSERT_TRUE(
        awaitTask(auth->deleteAccount(QStringLiteral("Çok pahalı"), QStringLiteral("fiyat"))))
        << qPrintable(auth->errorMessage());

    // The reason's payload as the procedure stored it.
    const auto reasons = db().exec(
        "SELECT user_id, reason, details, app_version FROM kp.account_deletion_reasons");
    ASSERT_TRUE(reasons.has_value());
    ASSERT_EQ(reasons->rows(), 1);
    // Read after the deletion, so the row outlives the account it names.
    EXPECT_EQ(reasons->text(0, 0), userId);
    EXPECT_EQ(reasons->text(0, 1), u"fiyat");
    EXPECT_EQ(reasons->text(0, 2), u"Çok pahalı");
    EXPECT_EQ(reasons->text(0, 3), u"1.39.8+139");

    // 401, one renewal, the same call again: deleted. (A read after that, with the deleted
    // account's token, is refused at once and may try one more renewal, which fails.)
    EXPECT_EQ(requestsTo("function:delete-user"), 2);
    // Keeps only deletions and token renewals, in order, each as target and status, such as
    // "auth:token 200".
    QStringList sequence;
    for (const QJsonValue &e : call("GET", "/__control/requests").json.array()) {
        const QJsonObject o = e.toObject();
        if (o.value("target").toString() == "function:delete-user"
            || o.value("query").toString().contains("grant_type=refresh_token"))
            sequence << o.value("target").toString() + QLatin1Char(' ')
                    + QString::number(o.value("status").toInt());
    }
    const qsizetype first = sequence.indexOf("function:delete-user 401");
    ASSERT_GE(first, 0) << qPrintable(sequence.join(", "));
    // Only the three entries from the first refusal on are compared, which leaves room for a later
    // renewal.
    EXPECT_EQ(sequence.mid(first, 3),
        QStringList({ "function:delete-user 401", "auth:token 200", "function:delete-user 200" }))
        << qPrintable(sequence.join(", "));
    EXPECT_GE(requestsTo("auth:token", "grant_type=refresh_token") - refreshesBefore, 1);
    EXPECT_FALSE(accountStillSignsIn());

    // Then the wipe and the end of this device's session.
    EXPECT_EQ(rowsInEveryTable(ledger), 0);
    EXPECT_EQ(memory->keys(), QStringList({ kLedgerKey }));
    EXPECT_FALSE(client->isSignedIn());
    EXPECT_EQ(auth->status(), AuthStatus::Unauthenticated);
    EXPECT_FALSE(auth->sessionLost());
}

TEST_F(SignOutAgainstBackend, AServerFailureOnDeletionTouchesNothingLocal)
{
    addFault({ { "target", "function:delete-user" }, { "status", 500 }, { "code", "INTERNAL" },
        { "message", "boom" } });
    // The server's deletion decides: when it fails, the wipe must not begin.
    EXPECT_FALSE(awaitTask(auth->deleteAccount(std::nullopt, std::nullopt)));
    EXPECT_EQ(auth->errorMessage(),
        u"Hesabınız sunucuda silinemedi, bu yüzden bu bilgisayardaki kayıtlara da dokunmadık. "
        u"İnternet bağlantınızı kontrol edip tekrar deneyin; sorun sürerse destekle iletişime "
        u"geçin.");
    EXPECT_EQ(requestsTo("rpc:hesap_silme_nedeni_kaydet"), 0); // no reason chosen
    EXPECT_EQ(rowsInEveryTable(ledger), 26);
    EXPECT_EQ(memory->keys().size(), 3);
    EXPECT_FALSE(memory->read(SignOutGuard::markerKey).has_value());
    EXPECT_TRUE(client->isSignedIn());
    EXPECT_TRUE(accountStillSignsIn());
}
