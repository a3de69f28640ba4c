#pragma once

// The sign-in screens' holders over fakes: an auth backend that keeps accounts in memory and
// answers the phone reset function as scripted, a business context on an in-memory ledger, a
// guest-mode service, memory preferences, a window always in front and a fake clock.

#include "core/analytics_service.h"
#include "core/preferences.h"
#include "features/auth/auth_controller.h"
#include "features/auth/guest_mode_service.h"
#include "features/auth/sign_in_helpers.h"
#include "features/auth/sign_in_screen_state.h"
#include "features/auth_ops/fake_auth_backend.h"
#include "features/business/business_fixture.h"
#include "features/signin/sign_in_services_for.h"

#include <QJsonObject>

#include <qcoro/qcorosignal.h>

#include <optional>

namespace kp::test {

/// The auth fake, with the phone reset function answering what the test scripted; a silent
/// function never answers.
class ResetFunctionBackend : public FakeAuthBackend
{
    Q_OBJECT
public:
    struct Call
    {
        QString name;
        QJsonValue body;
        qint64 timeoutMs = 0;
    };
    QList<Call> calls;
    std::optional<FunctionResponse> reply;
    bool silent = false;

    QCoro::Task<Result<FunctionResponse>> invokeFunction(
        QString name, QJsonValue body, qint64 timeoutMs) override
    {
        calls.append({ name, body, timeoutMs });
        if (silent) {
            auto never = qCoro(this, &ResetFunctionBackend::released);
            co_await never;
        }
        if (!reply)
            co_return Failure(AppFailure(QStringLiteral("no answer"), QStringLiteral("no_answer")));
        co_return Success(*reply);
    }
Q_SIGNALS:
    void released();
};

struct SignInWorld : BusinessWorld
{
    ResetFunctionBackend auth;
    GuestModeService guest { secureStore, ledger.handle(), clock, ids };
    AnalyticsService analytics;
    MemoryPreferences preferences;
    FrontWindow window;
    std::unique_ptr<AuthController> controller;

    SignInWorld()
    {
        AuthController::Collaborators c;
        c.backend = [this]() -> BackendClient & { return auth; };
        c.guestMode = [this]() -> GuestModeService & { return guest; };
        c.clock = &clock;
        c.analytics = &analytics;
        c.secureStore = secureStore;
        controller = std::make_unique<AuthController>(c);
    }

    SignInServices services()
    {
        return signInServicesOver(
            { *controller, *service, guest, preferences, window, auth, &clock, &analytics });
    }
    template <typename T> std::unique_ptr<T> holder()
    {
        auto h = std::make_unique<T>();
        h->setServices(services());
        return h;
    }
};

} // namespace kp::test
