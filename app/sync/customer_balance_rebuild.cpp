/*
 * Applies the ledger's balance rule for sync, as an awaited database job for one customer or
 * directly on the caller's connection for a business.
 */
#include "sync/customer_balance_rebuild.h"

#include "database/helpers/table_helpers.h"
#include "features/ledger/customer_balance_rule.h"

namespace kp::sync {

QCoro::Task<Result<>> recomputeCustomerBalance(db::DatabaseHandle database, QString customerId)
{
    auto rebuilding = database.job(
        [customerId](db::SqliteConnection &c) { kp::recomputeCustomerBalance(c, customerId); });
    co_return co_await rebuilding;
}

int rebuildActiveCustomerBalances(db::SqliteConnection &c, const QString &businessId)
{
    int rebuilt = 0;
    for (const db::Customer &customer : db::activeCustomersOfBusiness(c, businessId)) {
        // Without the kp:: qualifier, lookup would stop at the coroutine above, which takes a
        // handle, not a connection.
        kp::recomputeCustomerBalance(c, customer.id);
        ++rebuilt;
    }
    return rebuilt;
}

} // namespace kp::sync
