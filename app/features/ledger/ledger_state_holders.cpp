/*
 * Registers, under their names, the factories that build the customer and transaction notifiers
 * over their process-wide repositories; a notifier is created only when its factory is run.
 */
#include "features/ledger/ledger_state_holders.h"

#include "core/state_holders.h"
#include "features/customers/customer_notifier.h"
#include "features/ledger/transaction_notifier.h"

namespace kp {

void registerLedgerStateHolders(StateHolders &holders)
{
    holders.setFactory(QStringLiteral("CustomerNotifier"),
        [](StateHolders &) { return new CustomerNotifier(CustomerRepository::instance()); });
    holders.setFactory(QStringLiteral("TransactionNotifier"),
        [](StateHolders &) { return new TransactionNotifier(TransactionRepository::instance()); });
}

} // namespace kp
