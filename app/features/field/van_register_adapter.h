#pragma once

// The van stock as the counter reaches it: a counter sale of a member with an open van day
// leaves the van (deductForCashSaleIn) in the sale's own transaction. The shell hands it to
// the finance feature, which sits below field sales.

#include "core/clock.h"
#include "features/finance/register_van_stock.h"
#include "features/ledger/sale_van_stock.h"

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

/// The van stock as a cancellation reaches it: a cancelled or deleted sale's goods go back into
/// the van they left (returnCancelledSaleIn), in the cancellation's transaction. The shell
/// hands it to the ledger, which sits below field sales.
class VanSaleCancelAdapter : public SaleVanStock
{
public:
    explicit VanSaleCancelAdapter(
        Clock &clock = Clock::system(), IdSource &ids = IdSource::system());

    void returnCancelledSale(db::SqliteConnection &c, const db::Sale &sale,
        const std::optional<QString> &userId) override;

private:
    Clock &m_clock;
    IdSource &m_ids;
};

} // namespace kp
