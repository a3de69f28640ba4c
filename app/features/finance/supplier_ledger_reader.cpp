/*
 * Sums the supplier ledger in SQL and derives balances from the rounded sums, so the total equals
 * the sum of the individual balances. A supplier without live entries has no group and is absent
 * from the hash.
 */
#include "features/finance/supplier_ledger_reader.h"

#include "core/money.h"

#include "database/record_statements.h"

namespace kp {

double SupplierFigures::balance() const
{
    // Debts of 100.10 and payments of 30.05 give 70.05; rounding again removes the binary
    // remainder of the subtraction.
    return roundToKurus(debts - paid);
}

SupplierLedgerFigures SupplierLedgerReader::figures(
    db::SqliteConnection &c, const QString &businessId)
{
    // SQLite's TOTAL gives 0.0 where SUM could give NULL.
    const auto rows = c.query(
        QStringLiteral("SELECT supplier_id, "
                       "TOTAL(CASE WHEN entry_type = 'debt' THEN amount ELSE 0 END), "
                       "TOTAL(CASE WHEN entry_type = 'payment' THEN amount ELSE 0 END) "
                       "FROM supplier_payments WHERE business_id = ? AND deleted_at IS NULL "
                       "GROUP BY supplier_id"),
        { businessId });
    SupplierLedgerFigures out;
    double total = 0;
    for (const auto &row : rows) {
        const SupplierFigures f { roundToKurus(row.at(1).toDouble()),
            roundToKurus(row.at(2).toDouble()) };
        out.bySupplier.insert(row.at(0).toString(), f);
        total += f.balance();
    }
    out.total = roundToKurus(total);
    return out;
}

QVector<db::SupplierPayment> SupplierLedgerReader::entries(db::SqliteConnection &c,
    const QString &businessId, const QString &supplierId, int offset, int limit)
{
    // The rowid breaks ties between equal payment dates, which keeps the order fixed from page to
    // page. Limit and offset are bound last because their placeholders come after the condition's.
    return db::selectRecords<db::SupplierPayment>(c,
        QStringLiteral("business_id = ? AND supplier_id = ? AND deleted_at IS NULL"),
        { businessId, supplierId, limit, offset },
        QStringLiteral("payment_date DESC, rowid DESC LIMIT ? OFFSET ?"));
}

} // namespace kp
