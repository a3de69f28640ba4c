#pragma once

// The products quick entry's product picker finds for the typed text.

#include "database/rows/product.h"

#include "ui/row_list_model.h"

#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace kp {

/// One found product and its price as shown.
struct ProductMatchRow
{
    db::Product product;
    /// The sale price in the business's money.
    QString priceText;
};

// moc is shown the QObject base the template adds nothing to, so the QML tools see the
// inherited list properties (see ui/row_list_model.h).
#ifdef Q_MOC_RUN
class ProductMatchListModel : public kp::CountedListModel
#else
class ProductMatchListModel : public RowListModel<ProductMatchRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ProductSearchState")

public:
    enum Role {
        IdRole = Qt::UserRole, ///< the product's id
        NameRole, ///< the product's name
        SalePriceRole, ///< the sale price
        UnitRole, ///< the product's unit
        PriceTextRole, ///< the sale price in money
    };
    Q_ENUM(Role)

    using RowListModel::RowListModel;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

} // namespace kp
