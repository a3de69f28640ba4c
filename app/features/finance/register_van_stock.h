#pragma once

// The van's stock as the counter needs it. A field member with an open van day sells from the
// van: the sale is written without moving the shop's stock and its goods leave the van in the
// same transaction, so a sale is never taken from both. Finance sits below field sales, so the
// counter reaches the van through this interface; the field code implements it and the shell
// hands it over. None means the program keeps no van stock: every sale is from the shop.

#include "features/ledger/sale_line_input.h"

#include "database/sqlite_connection.h"

#include <QString>
#include <QVector>

#include <memory>

namespace kp {

class RegisterVanStock
{
public:
    virtual ~RegisterVanStock() = default;

    /// The process-wide van stock; none until the shell sets one.
    static std::shared_ptr<RegisterVanStock> instance();
    static void setInstance(std::shared_ptr<RegisterVanStock> vanStock);

    /// Whether the user has an open van day in the business.
    virtual bool hasOpenVanDay(
        db::SqliteConnection &c, const QString &businessId, const QString &userId)
        = 0;
    /// Runs inside the sale's transaction and raises on failure, so the sale rolls back with
    /// it: the sale's lines leave the user's open van day.
    virtual void deductForSale(db::SqliteConnection &c, const QString &businessId,
        const QString &saleId, const QVector<SaleLineInput> &lines, const QString &userId)
        = 0;
};

} // namespace kp
