// The session state: following the auth stream, the start fallback, the lock against wrong
// passwords, the guest migration trigger, the session store and the session questions.

#include "core/analytics_service.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "features/auth/auth_controller.h"
#include "features/auth/guest_mode_service.h"
#include "features/auth/secure_session_storage.h"
#include "features/auth/session_functions.h"
#include "features/business/business_fixture.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include "support/notify_spy.h"

#include <gtest/gtest.h>

using namespace kp;
using kp::test::awaitTask;

namespace {

// Drives an AuthController against a fake backend, a real guest-mode service over a test ledger,
// and a clock moved by hand, so long waits take no time. Tests prepare the backend first and then
// create the controller, because its first state depends on what it finds there. Session changes
// reach it through the backend's signal, or by a direct call when a test wants to choose the
// session that comes with the event. Guest data and its migration live in the ledger, where SQL
// counts show the result. The last two tests need no controller and cover the session questions
// and the session store.
class Auth : public ::testing::Test
{
protected:
    // The controller reaches the backend and the guest service through references to this fixture,
    // so it may not outlive the test. Each call builds an independent controller over the same
    // fakes.
    std::unique_ptr<AuthController> makeController(QString domain = {})
    {
        AuthController::Collaborators c;
        c.backend = [this]() -> BackendClient & { return backend; };
        c.guestMode = [this]() -> GuestModeService & { return guest; };
        c.clock = &clock;
        c.analytics = &analytics;
        c.phoneSignupDomain = domain;
        return std::make_unique<AuthController>(c);
    }

    kp::test::TestLedger ledger;
    kp::test::FakeRestBackend backend;
    FakeClock clock;
    SequentialIds ids;
    std::shared_ptr<MemorySecureStoreBackend> store = std::make_shared<MemorySecureStoreBackend>();
    // Members are built in the order they are declared, so the store, ledger, clock and ids that
    // this one takes must stay above it.
    GuestModeService guest { std::make_shared<SecureStore>(store), ledger.handle(), clock, ids };
    AnalyticsService analytics;
};

} // namespace

TEST_F(Auth, WithoutBackendTheStateSettlesSignedOutRightAfterCreation)
{
    backend.configured = false;
    auto auth = makeController();
    EXPECT_EQ(auth->status(), AuthStatus::Loading); // the creator sees it loading first
    EXPECT_EQ(clock.pending(), 0); // no ten-second wait
    // The state is settled only after the constructor has returned. Waiting here lets that pending
    // step run.
    awaitTask(auth->waitUntilInitialised());
    EXPECT_TRUE(auth->isInitialised());
    EXPECT_EQ(auth->status(), AuthStatus::Unauthenticated);
}

TEST_F(Auth, SilentStreamFallsBackToTheStoredSessionAfterTenSeconds)
{
    // The backend has a session, but no event announces it to the controller made next, so that
    // one stays loading until its timer runs out.
    backend.signIn(QStringLiteral("u1"));
    auto auth = makeController();
    EXPECT_EQ(toString(auth->status()), u"AuthStatus.loading");
    // Screens compare the state with the enum's members, never with a text.
    EXPECT_EQ(auth->property("status").value<AuthController::Status>(), AuthStatus::Loading);
    // One millisecond short of the limit nothing may have changed. The next millisecond must end
    // the wait.
    clock.advance(AuthController::initFallbackMs - 1);
    EXPECT_FALSE(auth->isInitialised());
    clock.advance(1);
    EXPECT_TRUE(auth->isInitialised());
    EXPECT_EQ(auth->status(), AuthStatus::Authenticated);
    EXPECT_EQ(auth->userId(), u"u1");

    // A later event still updates the state.
    backend.signOut();
    // Marks the sign-out as asked for. Without the mark, the same event would be reported as a
    // lost session.
    auth->setSigningOut(true);
    backend.emitAuth(AuthEvent::signedOut);
    EXPECT_EQ(auth->status(), AuthStatus::Unauthenticated);
    EXPECT_FALSE(auth->sessionLost());
}

TEST_F(Auth, AClientStartedBeforeTheControllerGivesTheFirstStateAtOnce)
{
    // The start-up restored the session before any holder existed; its event is gone.
    backend.signIn(QStringLiteral("u7"));
    // Tells the controller that the client is already running, so it reads the session directly
    // and does not wait for a first event.
    backend.started = true;
    auto auth = makeController();
    EXPECT_EQ(clock.pending(), 0); // no ten-second wait
    awaitTask(auth->waitUntilInitialised());
    EXPECT_EQ(auth->status(), AuthStatus::Authenticated);
    EXPECT_EQ(auth->userId(), u"u7");
}

TEST_F(Auth, StreamErrorBeforeTheFirstEventEndsTheWait)
{
    // Nobody is signed in here, so the error settles the state as signed out, and the fallback
    // timer must be gone as well.
    auto auth = makeController();
    emit backend.authStreamError(QStringLiteral("socket closed"));
    EXPECT_TRUE(auth->isInitialised());
    EXPECT_EQ(auth->status(), AuthStatus::Unauthenticated);
    EXPECT_EQ(clock.pending(), 0);
}

TEST_F(Auth, EventsWithoutSessionChangeOnlyWhatTheyMean)
{
    backend.signIn(QStringLiteral("u1"));
    auto auth = makeController();
    backend.emitAuth(AuthEvent::initialSession);
    ASSERT_EQ(auth->status(), AuthStatus::Authenticated);
    EXPECT_EQ(clock.pending(), 0); // the fallback timer is gone

    // Created once the first state is settled, so it records only the changes made by the events
    // below.
    kp::test::NotifySpy spy(auth.get());
    // A missing session in the event is not a sign-out by itself. Only the kind of event decides,
    // so a refresh without one leaves the user signed in and notifies nobody.
    auth->onAuthStateChange(AuthEvent::tokenRefreshed, std::nullopt);
    EXPECT_EQ(spy.fired(), QStringList());
    EXPECT_EQ(auth->status(), AuthStatus::Authenticated);

    // The backend ended the session on its own: exactly the session's properties change.
    auth->onAuthStateChange(AuthEvent::signedOut, std::nullopt);
    EXPECT_TRUE(auth->sessionLost());
    EXPECT_EQ(auth->status(), AuthStatus::Unauthenticated);
    // The whole list is compared, so a notification too many, such as one for the error message,
    // fails the test as surely as a missing one.
    EXPECT_EQ(spy.fired(),
        (QStringList {
            "isSignedInChanged", "sessionLostChanged", "statusChanged", "userIdChanged" }));
    // Takes back the mark left by the first sign-out, so that the check after the deletion speaks
    // for the deletion alone.
    auth->clearSessionLost();

    // A sign-out the user asked for, or an account deletion, is not a lost session.
    backend.emitAuth(AuthEvent::signedIn);
    auth->setDeletingAccount(true);
    auth->onAuthStateChange(AuthEvent::signedOut, std::nullopt);
    EXPECT_FALSE(auth->sessionLost());

    spy.clear();
    // Sets the recovery mark and touches nothing else: the user is signed out by now and stays so.
    auth->onAuthStateChange(AuthEvent::passwordRecovery, std::nullopt);
    EXPECT_TRUE(auth->passwordRecovery());
    EXPECT_EQ(spy.fired(), QStringList { "passwordRecoveryChanged" });
}

TEST_F(Auth, ErrorsClearBackToTheSessionState)
{
    backend.signIn(QStringLiteral("u1"));
    auto auth = makeController();
    backend.emitAuth(AuthEvent::signedIn);
    auth->setError(QStringLiteral("Hata"));
    EXPECT_EQ(auth->status(), AuthStatus::Error);
    // The status is worked out again from the session, so a signed-in user returns to
    // Authenticated and not to a fixed state.
    auth->dismissError();
    EXPECT_EQ(auth->status(), AuthStatus::Authenticated);
    EXPECT_TRUE(auth->errorMessage().isEmpty());
}

TEST_F(Auth, WrongPasswordsLockFromTheSixthOnDoublingUpToFiveMinutes)
{
    backend.configured = false;
    auto auth = makeController();
    // Five wrong passwords are free. The sixth, the first one in the loop below, starts the first
    // lock.
    for (int i = 0; i < 5; ++i)
        auth->registerFailedAttempt();
    EXPECT_TRUE(auth->checkThrottle());

    // lockMs is the lock that the next failure starts, waitMs the time already passed when the
    // throttle is asked. The messages fit whole seconds left plus one, then minutes rounded up
    // from 60 on. With 59 s left that gives 60, so 1 minute. With 60 s left it gives 61, so 2
    // minutes.
    const struct
    {
        qint64 lockMs;
        qint64 waitMs;
        QString message;
    } steps[] = {
        { 30'000, 1, QStringLiteral("Çok fazla hatalı deneme. 30 saniye sonra tekrar deneyin.") },
        { 60'000, 1'000,
            QStringLiteral(
                "Çok fazla hatalı deneme. 1 dakika sonra tekrar deneyin.") }, // 59 s left
        { 120'000, 2'000,
            QStringLiteral("Çok fazla hatalı deneme. 2 dakika sonra tekrar deneyin.") },
        { 240'000, 1, QStringLiteral("Çok fazla hatalı deneme. 4 dakika sonra tekrar deneyin.") },
        { 300'000, 1, QStringLiteral("Çok fazla hatalı deneme. 5 dakika sonra tekrar deneyin.") },
        { 300'000, 240'000,
            QStringLiteral("Çok fazla hatalı deneme. 2 dakika sonra tekrar deneyin.") }, // 60 s
    };
    for (const auto &step : steps) {
        // The count is not reset between steps, so these are failures six to eleven. The lock
        // doubles from 30 s to 60, 120 and 240 s; the tenth would reach 480 s and is held at 300,
        // as is the eleventh.
        auth->registerFailedAttempt();
        clock.advance(step.waitMs);
        EXPECT_FALSE(auth->checkThrottle()) << step.lockMs;
        EXPECT_EQ(auth->errorMessage(), step.message) << step.lockMs;
        EXPECT_EQ(auth->status(), AuthStatus::Error);
        // Moves the clock to the exact end of the lock, where a new try must already be allowed.
        clock.advance(step.lockMs - step.waitMs);
        EXPECT_TRUE(auth->checkThrottle()) << step.lockMs;
    }

    // After the reset a failure counts as the first again. Without it, this would be the twelfth
    // and lock for five minutes.
    auth->resetThrottle();
    auth->registerFailedAttempt();
    EXPECT_TRUE(auth->checkThrottle());
}

TEST_F(Auth, TwoSignInEventsStartOneGuestMigration)
{
    backend.signIn(QStringLiteral("u1"));
    // Creates the guest's business in the ledger. Its id is kept to find the membership row after
    // the migration.
    const db::Business business = awaitTask(guest.startGuestMode()).value();
    auto auth = makeController();
    QSignalSpy finished(auth.get(), &AuthController::guestMigrationFinished);

    ledger
        .hold(); // the first migration is still waiting on the database when the second event comes
    backend.emitAuth(AuthEvent::signedIn);
    EXPECT_TRUE(auth->isGuestMigrationRunning());
    // A refresh that carries a session is also a reason to migrate. It comes while the first run
    // is held, so only the running mark can stop a second one.
    backend.emitAuth(AuthEvent::tokenRefreshed);
    ledger.release();
    ASSERT_TRUE(ledger.settleUntil([&] { return finished.size() >= 1; }));
    ledger.settle(); // a second migration, if one had started, would finish here
    EXPECT_EQ(finished.size(), 1);
    EXPECT_FALSE(auth->isGuestMigrationRunning());
    // The guest's business now belongs to the user, and only once.
    EXPECT_EQ(
        ledger.count(QStringLiteral("SELECT COUNT(*) FROM businesses WHERE user_id = 'u1'")), 1);
    // A repeated migration could leave a second membership behind even if the business itself were
    // moved only once.
    EXPECT_EQ(
        ledger.count(QStringLiteral("SELECT COUNT(*) FROM business_members WHERE business_id = ?"),
            { business.id }),
        1);
    EXPECT_FALSE(awaitTask(guest.isGuestModeActive()));
}

TEST_F(Auth, DeferredMigrationWaitsForTheCodeScreen)
{
    backend.signIn(QStringLiteral("u1"));
    awaitTask(guest.startGuestMode());
    auto auth = makeController();
    // Must be set before the sign-in event, since that event is what starts the migration.
    auth->setGuestMigrationDeferred(true);
    backend.emitAuth(AuthEvent::signedIn);
    // Gives a migration started by mistake the time to finish, so that the zero below means
    // something.
    ledger.settle();
    EXPECT_TRUE(awaitTask(guest.isGuestModeActive()));
    EXPECT_EQ(
        ledger.count(QStringLiteral("SELECT COUNT(*) FROM businesses WHERE user_id = 'u1'")), 0);
}

TEST_F(Auth, PhoneSignupAccountsWaitForTheirCode)
{
    auto auth = makeController(QStringLiteral("tel.kalvoren.app"));
    BackendSession user { QStringLiteral("u1"), QStringLiteral("905321234567@tel.kalvoren.app"), {},
        {}, true };
    auth->onAuthStateChange(AuthEvent::signedIn, user);
    // The local part "905321234567" has twelve characters and the domain is the configured one, so
    // the address stands for the number "+905321234567".
    EXPECT_TRUE(auth->phoneVerificationNeeded());
    EXPECT_EQ(auth->pendingPhone(), u"+905321234567");
    EXPECT_FALSE(auth->otpIsSms()); // no phone on the account yet: a phone change

    // The number is now on the account but not confirmed, so the code belongs to an SMS sign-in
    // and no longer to a phone change.
    user.phone = QStringLiteral("905321234567");
    auth->onAuthStateChange(AuthEvent::userUpdated, user);
    EXPECT_TRUE(auth->otpIsSms());

    // The time of confirmation ends the wait, and with it the pending number disappears.
    user.phoneConfirmedAt = clock.now();
    auth->onAuthStateChange(AuthEvent::userUpdated, user);
    EXPECT_FALSE(auth->phoneVerificationNeeded());
    EXPECT_FALSE(auth->pendingPhone());

    // An address whose local part is not twelve characters stands for no number.
    auto other = makeController(QStringLiteral("tel.kalvoren.app"));
    other->onAuthStateChange(AuthEvent::signedIn,
        BackendSession {
            QStringLiteral("u2"), QStringLiteral("5321234567@tel.kalvoren.app"), {}, {}, true });
    // "5321234567" has only ten characters, so the account needs no code although its domain
    // matches.
    EXPECT_FALSE(other->phoneVerificationNeeded());
}

TEST(SessionFunctions, RowsOfAGuestCarryTheGuestIdAndSignedInRowsTheUsers)
{
    kp::test::FakeRestBackend backend;
    db::Business guestBusiness {};
    guestBusiness.userId = GuestModeService::guestUserId;
    // Nobody is signed in yet, so the row takes the id stored in the guest's business.
    EXPECT_EQ(effectiveUserId(guestBusiness, backend), u"guest-local-user");
    backend.signIn(QStringLiteral("u1"));
    // The business still carries the guest's id, but the signed-in user goes first.
    EXPECT_EQ(effectiveUserId(guestBusiness, backend), u"u1");
    EXPECT_EQ(currentUserIdOr(QStringLiteral("x"), backend), u"u1");

    EXPECT_TRUE(isPhoneSignupEmail(
        QStringLiteral("905321234567@tel.example"), QStringLiteral("tel.example")));
    EXPECT_FALSE(
        isPhoneSignupEmail(QStringLiteral("ali@example.com"), QStringLiteral("tel.example")));
    // With no domain configured, a bare "a@" would pass a simple test of the ending. It must not
    // count as a sign-up address.
    EXPECT_FALSE(isPhoneSignupEmail(QStringLiteral("a@"), QString()));
    EXPECT_FALSE(isPhoneSignupEmail(std::nullopt, QStringLiteral("tel.example")));
    // The spaces are ignored, and the leading 0 stands for the same country as "+90".
    EXPECT_TRUE(isSamePhone(QStringLiteral("0532 123 45 67"), QStringLiteral("+905321234567")));
    // A missing number matches nothing.
    EXPECT_FALSE(isSamePhone(QStringLiteral("0532 123 45 67"), std::nullopt));
}

TEST(SecureSessionStorageTest, KeepsTheSessionAndAnswersNoneWhenTheStoreFails)
{
    // The test keeps its own pointer to the memory backend, so it can make reads fail underneath
    // the storage.
    auto store = std::make_shared<MemorySecureStoreBackend>();
    SecureSessionStorage storage(std::make_shared<SecureStore>(store));
    EXPECT_FALSE(awaitTask(storage.hasAccessToken()));
    awaitTask(storage.persistSession(QStringLiteral("{\"access_token\":\"t\"}")));
    EXPECT_TRUE(awaitTask(storage.hasAccessToken()));
    // The session text comes back whole, as it was stored, and not just the token inside it.
    EXPECT_EQ(awaitTask(storage.accessToken()), u"{\"access_token\":\"t\"}");

    // A store that cannot be read is answered like an empty one, so the caller sees no session
    // rather than an error.
    store->failReads = true;
    EXPECT_FALSE(awaitTask(storage.hasAccessToken()));
    EXPECT_FALSE(awaitTask(storage.accessToken()));
    // Reads have to work again, or the last check would pass even if nothing had been removed.
    store->failReads = false;
    awaitTask(storage.removePersistedSession());
    EXPECT_FALSE(awaitTask(storage.accessToken()));
}
