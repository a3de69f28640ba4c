#pragma once

// Hands the access gate of a member's device what it calls outside the business feature: the
// backend's membership test, the local membership rows, the team standing, realtime sync and
// the guarded sign-out.

namespace kp {

/// Installs the app's hooks for every gate made afterwards, and lets every realtime change of
/// the team table re-check the gates (once the sync engine runs).
void installMembershipGateHooks();

} // namespace kp
