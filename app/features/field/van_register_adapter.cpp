/*
 * Passes the counter's and the cancellation's van stock calls on to the field feature's own
 * functions, on the caller's connection, so the work stays in the caller's transaction.
 */
#include "features/field/van_register_adapter.h"

#include "features/field/van_sale_deduction.h"
#include "features/field/van_stock_writer.h"

namespace kp {

// Clock and id source are held by reference and must outlive the adapter; the same goes for the
// cancel adapter below.
VanRegisterAdapter::VanRegisterAdapter(Clock &clock, IdSource &ids)
    : m_clock(clock)
    , m_ids(ids)
{ }

bool VanRegisterAdapter::hasOpenVanDay(
    db::SqliteConnection &c, const QString &businessId, const QString &userId)
{
    return VanStockWriter(c, m_clock, m_ids).findOpenDay(businessId, userId).has_value();
}

void VanRegisterAdapter::deductForSale(db::SqliteConnection &c, const QString &businessId,
    const QString &saleId, const QVector<SaleLineInput> &lines, const QString &userId)
{
    deductForCashSaleIn(c, businessId, saleId, lines, userId, m_clock, m_ids);
}

VanSaleCancelAdapter::VanSaleCancelAdapter(Clock &clock, IdSource &ids)
    : m_clock(clock)
    , m_ids(ids)
{ }

void VanSaleCancelAdapter::returnCancelledSale(
    db::SqliteConnection &c, const db::Sale &sale, const std::optional<QString> &userId)
{
    returnCancelledSaleIn(c, sale, userId, m_clock, m_ids);
}

} // namespace kp
