#pragma once

// The live items of the sale a detail screen holds, in the order they were written.

#include "database/rows/sale_item.h"

#include "ui/row_list_model.h"

#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace kp {

// moc is shown the QObject base the template adds nothing to, so the QML tools see the
// inherited list properties (see ui/row_list_model.h).
#ifdef Q_MOC_RUN
class SaleItemListModel : public kp::CountedListModel
#else
class SaleItemListModel : public RowListModel<db::SaleItem>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by TransactionNotifier")

public:
    enum Role {
        IdRole = Qt::UserRole, ///< the item's id
        ProductIdRole, ///< the product's id; empty for a free line
        ProductNameRole, ///< the product's name as written at the time of sale
        QuantityRole, ///< in the item's unit
        UnitRole, ///< "adet", "kg", …
        UnitPriceRole, ///< the price of one unit
        TotalAmountRole, ///< the line's amount, rounded to the kuruş
        NotesRole, ///< the item's note; empty without one
    };
    Q_ENUM(Role)

    using RowListModel::RowListModel;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// The items of a newly held sale, or none (resets the view).
    void setRows(QVector<db::SaleItem> rows);
};

} // namespace kp
