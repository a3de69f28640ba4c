#pragma once

// The creation steps of the ledger's and the customers' shared state holders, TransactionNotifier
// and CustomerNotifier, in the app's holder registry. Both work on the open gate's database
// through the process-wide repositories.

namespace kp {

class StateHolders;

/// Replaces the stand-ins of TransactionNotifier and CustomerNotifier with the real holders.
void registerLedgerStateHolders(StateHolders &holders);

} // namespace kp
