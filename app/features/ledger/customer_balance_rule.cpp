#include "features/ledger/customer_balance_rule.h"

#include "database/sqlite_connection.h"

namespace kp {

void recomputeCustomerBalance(db::SqliteConnection &c, const QString &customerId)
{
    // kurus() rounds by the one kuruş rule (SQLite's ROUND would decide ties on the binary
    // value); a customer without live sales keeps exactly the opening balance.
    c.execute(QStringLiteral(
                  "UPDATE customers SET balance = kurus(opening_balance + COALESCE(("
                  "SELECT SUM(CASE sale_type WHEN 'credit' THEN total_amount "
                  "WHEN 'payment' THEN -total_amount ELSE 0 END) FROM sales "
                  "WHERE customer_id = ? AND deleted_at IS NULL AND status <> 'cancelled'), 0)) "
                  "WHERE id = ?"),
        { customerId, customerId });
}

} // namespace kp
