#pragma once

// The van stock as the counter reaches it: a counter sale of a member with an open van day
// leaves the van (deductForCashSaleIn) in the sale's own transaction. The shell hands it to
// the finance feature, which sits below field sales.

#include "core/clock.h"
#include "features/finance/register_van_stock.h"

namespace kp {

class VanRegisterAdapter : public RegisterVanStock
{
public:
    explicit VanRegisterAdapter(Clock &clock = Clock::system(), IdSource &ids = IdSource::system());

    bool hasOpenVanDay(
        db::SqliteConnection &c, const QString &businessId, const QString &userId) override;
    void deductForSale(db::SqliteConnection &c, const QString &businessId, const QString &saleId,
        const QVector<SaleLineInput> &lines, const QString &userId) override;

private:
    Clock &m_clock;
    IdSource &m_ids;
};

} // namespace kp
