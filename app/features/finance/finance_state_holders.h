#pragma once

// The creation step of the app's one FinanceProvider in the holder registry: it works on the
// open gate's database with the system clock and ids.

namespace kp {

class StateHolders;

/// Replaces the stand-in of FinanceProvider with the real holder.
void registerFinanceStateHolders(StateHolders &holders);

} // namespace kp
