#pragma once

// The one balance rule of the supplier ledger, read in SQL over the live `supplier_payments`
// rows of a business, so the figures stay right however long the ledger grows:
//   debts(S)   = Σ amount of S's "debt" entries      (goods taken on credit)
//   paid(S)    = Σ amount of S's "payment" entries   (money paid)
//   balance(S) = debts(S) − paid(S); above zero the shop owes the supplier.
// Entries of any other type count nowhere. The total is the sum of every supplier's balance,
// deleted suppliers included: deleting a supplier keeps what was written to it.
//
//   auto figures = SupplierLedgerReader::figures(c, businessId);
//   figures.total;                         // what the shop owes all its suppliers
//   figures.bySupplier.value(id).balance();

#include "database/rows/records.h"
#include "database/sqlite_connection.h"

#include <QHash>
#include <QString>
#include <QVector>

namespace kp {

/// One supplier's two sums, each rounded to the kuruş.
struct SupplierFigures
{
    double debts = 0;
    double paid = 0;
    /// debts − paid, rounded to the kuruş.
    double balance() const;
    bool operator==(const SupplierFigures &) const = default;
};

struct SupplierLedgerFigures
{
    QHash<QString, SupplierFigures> bySupplier;
    /// Σ balance over every supplier id the ledger names.
    double total = 0;
};

class SupplierLedgerReader
{
public:
    /// The figures of every supplier of the business, in one grouped query.
    static SupplierLedgerFigures figures(db::SqliteConnection &c, const QString &businessId);
    /// The live entries of one supplier of the business, newest payment_date first, from
    /// offset, at most limit.
    static QVector<db::SupplierPayment> entries(db::SqliteConnection &c, const QString &businessId,
        const QString &supplierId, int offset, int limit);
};

} // namespace kp
