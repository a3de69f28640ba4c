/*
 * Fills the access gate's table of callbacks with the app's own services and passes realtime table
 * changes on to the gates. The callbacks look up their shared holders when called, not at
 * installation.
 */
#include "shell/membership_gate_hooks.h"

#include "core/state_holders.h"
#include "features/auth/auth_controller.h"
#include "features/business/membership_gate.h"
#include "features/business/team_join.h"
#include "features/business/team_service.h"
#include "sync/realtime_sync_service.h"

#include <memory>

namespace kp {

void installMembershipGateHooks()
{
    // The two membership callbacks share this service by copying the pointer, which keeps it alive
    // after this function returns.
    auto join = std::make_shared<TeamJoinService>();
    MembershipGate::Hooks hooks;
    hooks.checkMembership = [join](QString businessId, QString userId) {
        return join->checkMembership(std::move(businessId), std::move(userId));
    };
    hooks.deleteLocalMembership = [join](QString businessId, QString userId) {
        return join->deleteLocalMembership(std::move(businessId), std::move(userId));
    };
    hooks.resetTeam = [] { StateHolders::instance().get<TeamService>().reset(); };
    hooks.pauseRealtime = [] {
        if (auto *live = sync::RealtimeSyncService::instance())
            live->pause();
    };
    hooks.resumeRealtime = [] {
        if (auto *live = sync::RealtimeSyncService::instance())
            live->resume();
    };
    // An empty optional means the sign-out went through; otherwise the result is the controller's
    // error text, read after the wait.
    hooks.signOut = []() -> QCoro::Task<std::optional<QString>> {
        AuthController &auth = StateHolders::instance().get<AuthController>();
        QCoro::Task<bool> signingOut = auth.signOutGuarded(false);
        const bool signedOut = co_await signingOut;
        if (signedOut)
            co_return std::nullopt;
        co_return StateHolders::instance().get<AuthController>().errorMessage();
    };
    MembershipGate::installAppHooks(std::move(hooks));

    // A repeated installation replaces the hooks but must not connect twice. Without a sync
    // service the flag stays false, so a later call can still connect.
    static bool following = false;
    auto *live = sync::RealtimeSyncService::instance();
    if (live && !following) {
        following = true;
        QObject::connect(
            live, &sync::RealtimeSyncService::changeEvents, [](const sync::RealtimeChangeEvent &e) {
                MembershipGate::announceTableChange(e.table);
            });
    }
}

} // namespace kp
