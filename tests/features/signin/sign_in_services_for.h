#pragma once

// The sign-in holders' services over a test's own objects, and a window that is always in
// front and draws every frame at once, shared by the holder tests and the gateway tests.

#include "features/auth/sign_in_helpers.h"
#include "features/auth/sign_in_screen_state.h"

namespace kp::test {

class FrontWindow : public AppForeground
{
public:
    bool isForeground() const override { return true; }
    void requestFrame() override { emit frameDrawn(); }
};

struct SignInParts
{
    AuthController &auth;
    BusinessService &businesses;
    GuestModeService &guest;
    Preferences &preferences;
    AppForeground &window;
    BackendClient &backend;
    Clock *clock = nullptr;
    AnalyticsService *analytics = nullptr;
};

inline SignInServices signInServicesOver(SignInParts p)
{
    SignInServices s;
    s.auth = [a = &p.auth]() -> AuthController & { return *a; };
    s.businesses = [b = &p.businesses]() -> BusinessService & { return *b; };
    s.guestMode = [g = &p.guest]() -> GuestModeService & { return *g; };
    s.preferences = [q = &p.preferences]() -> Preferences & { return *q; };
    s.foreground = [w = &p.window]() -> AppForeground & { return *w; };
    s.backend = [c = &p.backend]() -> BackendClient & { return *c; };
    if (p.clock)
        s.clock = p.clock;
    s.analytics = p.analytics;
    return s;
}

} // namespace kp::test
