#pragma once

// The walk's small ledger: one record of every kind the ledger keeps, written into the shop the
// program made at its first start, through the ledger's own writers where a rule decides what
// is written (sales, payments, balances) and as plain rows elsewhere.

#include <QString>
#include <QStringList>

namespace kp::walk {

/// The ids of one set of records, for the routes that open a record.
struct WalkRecords
{
    QString businessId;
    QString userId;
    QString customerId;
    QString customerName;
    QString productId;
    QString productBarcode;
    QString creditSaleId;
    QString paymentSaleId;
    QString cashSaleId;
    QString orderId;
    QString supplierId;
    QString noteId;
    /// Every credit sale and payment of the customer, oldest first.
    QStringList ledgerRows;
};

/// Writes one set of records into the open ledger's first business; `extraRows` more credit
/// sales and payments (alternating) for the customer. Throws when the ledger is not open.
WalkRecords writeWalkRecords(int extraRows = 0);

/// Whether every record of the set is still there and live (a walk may delete or cancel).
bool walkRecordsLive(const WalkRecords &records);

} // namespace kp::walk
