#pragma once

// The creation steps of the products subsystem's two shared state holders, ProductProvider and
// StockProvider, in the app's holder registry. Both work on the open gate's database.

namespace kp {

class StateHolders;

/// Replaces the stand-ins of ProductProvider and StockProvider with the real holders.
void registerProductStateHolders(StateHolders &holders);

} // namespace kp
