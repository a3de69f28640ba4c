#pragma once

// The suppliers a goods receipt names: the business's live suppliers by name, and a new one
// saved from the receipt screen.

#include "core/clock.h"
#include "core/result.h"
#include "database/database_handle.h"

#include <qcoro/qcorotask.h>

namespace kp {

class GoodsReceiptRepository
{
public:
    explicit GoodsReceiptRepository(db::DatabaseHandle database = {},
        Clock &clock = Clock::system(), IdSource &ids = IdSource::system());

    /// The business's live suppliers by name. Failure "get_suppliers_failed".
    QCoro::Task<Result<QVector<db::Supplier>>> getSuppliers(QString businessId);
    /// Saves a supplier of the business under this name; its new id. Failure
    /// "insert_supplier_failed".
    QCoro::Task<Result<QString>> insertSupplier(QString businessId, QString userId, QString name);

private:
    db::DatabaseHandle m_database;
    Clock &m_clock;
    IdSource &m_ids;
};

} // namespace kp
