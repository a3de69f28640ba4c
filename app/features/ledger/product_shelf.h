#pragma once

// The products a credit form offers: searched over the whole business in the database, so a
// repeat of an old sale and a scanned barcode find products beyond the first page of a list.

#include "core/result.h"
#include "database/rows/product.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <qcoro/qcorotask.h>

namespace kp {

class ProductShelf
{
public:
    virtual ~ProductShelf() = default;
    /// Active products whose name, barcode or SKU contains the text (case folded the Turkish
    /// way), in name order; every product when the text is empty. Failure:
    /// "get_products_failed".
    virtual QCoro::Task<Result<QVector<db::Product>>> search(
        QString businessId, QString text, int limit)
        = 0;
    /// The active products with these ids (any order).
    virtual QCoro::Task<Result<QVector<db::Product>>> byIds(QString businessId, QStringList ids)
        = 0;
    /// The active product whose barcode is exactly the code, or none.
    virtual QCoro::Task<Result<std::optional<db::Product>>> byBarcode(
        QString businessId, QString code)
        = 0;
    /// Whether the business has at least one active product.
    virtual QCoro::Task<Result<bool>> hasProducts(QString businessId) = 0;
};

} // namespace kp
