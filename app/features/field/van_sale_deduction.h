#pragma once

// Goods handed over from the van leave the van's stock in the same transaction as the sale that
// records them, so a delivery and its van deduction commit or roll back together. The writers
// here run on a connection inside a transaction the caller holds (an order delivery, a cash
// sale) and raise on failure, like the ledger's own writers (ledger_writer.h):
//
//   inTransaction(c, [&] {
//       writeDelivery(c, ...);
//       deductForSaleIn(c, businessId, orderId, lines, userId, clock, ids);
//   });
//
// A member without an open van day sells from the shop: nothing is deducted and the sale still
// goes through. One order is deducted at most once, so a delivery retried after a lost answer
// does not take the goods out of the van twice.

#include "core/clock.h"
#include "features/ledger/sale_line_input.h"

#include "database/rows/records.h"
#include "database/sqlite_connection.h"

#include <QString>
#include <QVector>

#include <optional>

namespace kp {

/// One delivered order line: the quantity handed over, in the line's unit.
struct VanSaleLine
{
    /// The product, or empty for a line known only by name (the order item's name is used).
    QString productId;
    /// Lines of 0 or less are skipped (an item not delivered at all).
    double quantity = 0;
    /// The unit of the quantity; converted into the product's unit on writing.
    QString unit;
    /// The order item the line delivers; names a line without product.
    QString orderItemId;
};

/// Writes "sale" movements on the user's open van day for the delivered lines; writes nothing
/// when no van day is open or when this order was deducted already; raises on failure.
void deductForSaleIn(db::SqliteConnection &c, const QString &businessId, const QString &orderId,
    const QVector<VanSaleLine> &lines, const QString &userId, Clock &clock, IdSource &ids);

/// A counter sale made from the van: writes "sale" movements for its lines on the user's open
/// van day, noted with the sale's number ("Nakit satış NAK-…", "Veresiye satış VRS-…" for a
/// sale on credit). Writes nothing without an open van
/// day or when this sale was deducted already; lines of 0 or less are skipped. The sale must be
/// a live sale of the business, written before this call.
///
/// Both raise AppFailure "Araç stoğu güncellenemedi: {0}" with the reason (a product not of the
/// business, a unit that does not convert, a missing sale or order item, a database error).
void deductForCashSaleIn(db::SqliteConnection &c, const QString &businessId, const QString &saleId,
    const QVector<SaleLineInput> &lines, const QString &userId, Clock &clock, IdSource &ids);

/// A cancelled or deleted sale's goods back into the van, inside the cancellation's
/// transaction: one "return" row, noted "Satış iptali <sale number>", for every live "sale"
/// row the sale took out of a van day that is still open (a counter sale's rows by their note,
/// a delivered order's by the order the sale closed), with the product, name, unit and
/// quantity the sale row stored, so the evening count expects the goods again. A day closed
/// since keeps the count it was closed with: the goods of its cancelled sales are back in the
/// shop, whose stock a van load and a van sale never lowered, so nothing is written for them.
/// The rows are the signed-in user's (`userId`), the van's member's when nobody is signed in.
/// Writes nothing for a sale that took nothing from a van or whose goods were put back
/// already; raises "Araç stoğu güncellenemedi: {0}" with the reason, as the deductions do.
void returnCancelledSaleIn(db::SqliteConnection &c, const db::Sale &sale,
    const std::optional<QString> &userId, Clock &clock, IdSource &ids);

} // namespace kp
