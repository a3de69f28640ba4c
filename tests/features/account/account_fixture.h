#pragma once

// A computer signed in (or about to be) over the in-memory auth service: an AuthController
// whose sign-out runs the real upload guard over a ledger with one row in every table and a
// sync engine the test scripts (stuck(n): n rows that cannot be uploaded, as offline).

#include "features/auth_ops/fake_auth_backend.h"
#include "features/sign_out/sign_out_fakes.h"

#include "support/await_task.h"

namespace kp::test {

/// The auth service, with a reset-mail request that can be made to fail.
class AccountBackend : public FakeAuthBackend
{
public:
    std::optional<AppException> recoverFailure;
    QStringList signInIdentities;

    QCoro::Task<Result<>> resetPasswordForEmail(QString email, QString redirectTo) override
    {
        if (recoverFailure) {
            requests << QStringLiteral("recover");
            co_return Failure(*recoverFailure);
        }
        auto sending = FakeAuthBackend::resetPasswordForEmail(email, redirectTo);
        co_return co_await sending;
    }
    QCoro::Task<Result<BackendSession>> signInWithPassword(
        AuthIdentity who, QString password) override
    {
        signInIdentities << (who.email.isEmpty() ? who.phone : who.email);
        auto signingIn = FakeAuthBackend::signInWithPassword(who, password);
        co_return co_await signingIn;
    }
    void emitAuth(AuthEvent event) { emit authStateChanged(event, session); }
};

struct AccountWorld
{
    static inline const QString kEmail = QStringLiteral("ayse@example.com");
    static inline const QString kPhone = QStringLiteral("+905321234567");
    static inline const QString kPassword = QStringLiteral("Kalem-Defter-93");

    AccountWorld()
    {
        fillEveryTable(ledger);
        memory->write(SettingsService::selectedBusinessKey, QStringLiteral("r1"));
        auth = guardedController([this]() -> BackendClient & { return backend; });
        backend.emitAuth(AuthEvent::initialSession);
    }
    /// An AuthController over the backend whose sign-out runs the real upload guard over this
    /// ledger, secure store and scripted sync engine.
    std::unique_ptr<AuthController> guardedController(std::function<BackendClient &()> client)
    {
        AuthController::Collaborators c;
        c.backend = client;
        c.guestMode = [this]() -> GuestModeService & { return guest; };
        c.clock = &clock;
        c.analytics = &analytics;
        c.secureStore = store;
        auto controller = std::make_unique<AuthController>(c);
        SignOutGuard::Collaborators g;
        g.backend = client;
        g.store = store;
        g.ledger = ledger.handle();
        g.sync = [this] { return sync; };
        g.settings = [this]() -> SettingsService & { return settings; };
        controller->setSignOutGuard(std::make_unique<SignOutGuard>(*controller, g));
        return controller;
    }
    /// Signs the account in as the app would have (the session restored at start).
    void signInAs(const QString &key)
    {
        ASSERT_TRUE(awaitTask(
            backend.signInWithPassword(key.startsWith(QLatin1Char('+')) ? AuthIdentity { {}, key }
                                                                        : AuthIdentity { key, {} },
                kPassword))
                        .isSuccess());
        backend.requests.clear();
        backend.signInIdentities.clear();
    }
    std::function<AuthController &()> controller()
    {
        return [this]() -> AuthController & { return *auth; };
    }
    int ledgerRows() { return rowsInEveryTable(ledger); }

    TestLedger ledger;
    AccountBackend backend;
    FakeClock clock;
    SequentialIds ids;
    std::shared_ptr<MemorySecureStoreBackend> memory = std::make_shared<MemorySecureStoreBackend>();
    std::shared_ptr<SecureStore> store = std::make_shared<SecureStore>(memory);
    GuestModeService guest { store, ledger.handle(), clock, ids };
    SettingsService settings { store, [this]() -> BackendClient & { return backend; }, clock };
    std::shared_ptr<FakeSignOutSync> sync = std::make_shared<FakeSignOutSync>();
    AnalyticsService analytics;
    std::unique_ptr<AuthController> auth;
};

} // namespace kp::test
