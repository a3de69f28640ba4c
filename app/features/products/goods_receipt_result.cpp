/*
 * Turns the facts of a booked receipt into the texts and offered steps of its result sheet,
 * leaving a text empty where its fact is absent.
 */
#include "features/products/goods_receipt_result.h"

#include "core/number_format.h"
#include "core/translation_service.h"

namespace kp {

StockEntryResultView stockEntryResultView(const StockEntryOutcome &outcome)
{
    StockEntryResultView view;
    view.title = countText(QStringLiteral("{0} kalem stoka eklendi"), outcome.itemCount);
    view.productName = outcome.productName.value_or(QString());
    if (outcome.newStock)
        view.newStockText = formatQuantity(*outcome.newStock) + QLatin1Char(' ')
            + translate(outcome.unit.value_or(QString()));
    if (view.productName.isEmpty())
        view.itemCountText = QString::number(outcome.itemCount);
    view.supplierName = outcome.supplierName.value_or(QString());
    if (outcome.supplierDebt)
        view.debtText = formatMoney(*outcome.supplierDebt, outcome.currency);
    // Needs both: a product id without a name offers no product step.
    view.offersProduct = !view.productName.isEmpty() && outcome.hasProductId;
    // Presence decides, not the amount: a debt of 0 still offers the supplier.
    view.offersSupplier = outcome.supplierDebt.has_value();
    return view;
}

} // namespace kp
