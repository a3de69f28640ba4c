/*
 * Copies a ledger row into the value that QML reads, with empty text for an absent customer or
 * note.
 */
#include "features/ledger/sale_view.h"

namespace kp {

SaleView SaleView::of(const db::Sale &s)
{
    // The values are matched by position, so their order must follow the member declarations; two
    // swapped texts would still compile.
    return { s.id, s.customerId.value_or(QString()), s.saleNumber, s.saleType, s.paymentMethod,
        s.totalAmount, s.paidAmount, s.notes.value_or(QString()), s.saleDate, s.status };
}

} // namespace kp
