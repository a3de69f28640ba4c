#pragma once

// The van's stock as a cancellation needs it. A sale made from a field member's van took its
// goods out of the van, never out of the shop, so its cancellation gives nothing back to the
// shop: the goods go back into the van instead, in the cancellation's own transaction. Field
// sales sit above the ledger, so the ledger reaches the van through this interface; the field
// code implements it and the shell hands it over. None means the program keeps no van stock.

#include "database/rows/records.h"
#include "database/sqlite_connection.h"

#include <QString>

#include <memory>
#include <optional>

namespace kp {

class SaleVanStock
{
public:
    virtual ~SaleVanStock() = default;

    /// The process-wide van stock; none until the shell sets one.
    static std::shared_ptr<SaleVanStock> instance();
    static void setInstance(std::shared_ptr<SaleVanStock> vanStock);

    /// Runs inside the cancellation's transaction and raises on failure, so the cancellation
    /// rolls back with it: what the sale took out of a van goes back into it. `userId` is the
    /// signed-in user, none when nobody is signed in.
    virtual void returnCancelledSale(
        db::SqliteConnection &c, const db::Sale &sale, const std::optional<QString> &userId)
        = 0;
};

} // namespace kp
